#include "base/version.h"

namespace stb {

std::string VersionLine(std::string_view program) {
  std::string line = std::string(program) + " " + ProjectVersion();
  const std::string_view commit = BuildCommit();
  if (!commit.empty()) line += " (commit " + std::string(commit) + ")";
  return line;
}

}  // namespace stb
