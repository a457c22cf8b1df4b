#include "cli/message_line.h"

namespace stb::cli {

std::string MessageBoxLine(BoxOwner owner, std::string_view caption, std::string_view text) {
  const std::string_view shown =
      owner == BoxOwner::Application || caption.empty() ? kProgramName : caption;
  return std::string(shown) + ": " + std::string(text);
}

std::string ProgramMessageLine(std::string_view text) {
  return MessageBoxLine(BoxOwner::Application, {}, text);
}

}  // namespace stb::cli
