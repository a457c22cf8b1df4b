#include "cli/input_file.h"

#include <algorithm>
#include <optional>

#include "base/native_file.h"
#include "image/image_block.h"
#include "protocol/receiver_info.h"

namespace stb::cli {

std::uint64_t LargestImageFile() {
  return std::uint64_t{kMaxImageBlocks} *
         std::max<std::uint64_t>(kMaxImageNext, LargestFlashSize());
}

std::uint64_t LargestDumpFile() { return LargestFlashSize(); }

std::string InputFileProblem(const std::string& what, const std::string& path,
                             std::uint64_t largest) {
  const std::optional<FileFacts> facts = LookAtFile(path);
  if (!facts) return {};
  const std::string named = what + " " + path;
  if (facts->directory) return named + " is a folder";
  if (!facts->regular) return named + " is not a regular file";
  if (facts->size > largest) {
    return named + " is larger (" + std::to_string(facts->size) +
           " bytes) than any a run can use (" + std::to_string(largest) + " bytes)";
  }
  return {};
}

}  // namespace stb::cli
