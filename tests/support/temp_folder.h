// A folder of its own in the system's temporary folder, for one test or one benchmark run, removed
// with everything in it when the helper goes. The folder is made new (its name carries the tag, the
// process and a number, and a name already taken is skipped), so tests that run side by side
// (ctest -j) or twice in one process never share a folder or find another's files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace stb::test {

class TempFolder {
 public:
  // Throws std::runtime_error when no folder can be made.
  explicit TempFolder(std::string_view tag = "stbflash-test");
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Root() const { return m_root; }
  // The path of a file in the folder (not made); Path("") is the folder with a trailing separator.
  std::string Path(std::string_view file) const;

  // Writes bytes to a file in the folder, replacing it, and returns its path; throws
  // std::runtime_error when the file cannot be written.
  std::string Write(std::string_view file, const std::vector<std::uint8_t>& bytes) const;
  // The bytes of a file in the folder; empty when it is missing.
  std::vector<std::uint8_t> Read(std::string_view file) const;

 private:
  std::filesystem::path m_root;
};

}  // namespace stb::test
