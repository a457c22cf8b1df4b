// Files by name, with names held as UTF-8 everywhere in the program. Windows takes file names in
// UTF-16 (its narrow calls use the local code page, where most non-Latin names are lost), so the
// opening itself is per platform: native_file_posix.cpp and native_file_win32.cpp.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace stb {

enum class FileMode {
  Read,       // binary, existing file
  CreateNew,  // binary, writing; fails when the name exists (never reuses another's file)
  WriteText,  // text, writing, replaces what is there
};

// Null when the file can not be opened; errno says why.
std::FILE* OpenFile(const std::string& utf8Path, FileMode mode);

// A path object from a UTF-8 name and back, without the local code page in between.
inline std::filesystem::path PathFromUtf8(std::string_view utf8Path) {
  return std::filesystem::path(
      std::u8string(reinterpret_cast<const char8_t*>(utf8Path.data()), utf8Path.size()));
}
inline std::string Utf8FromPath(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

}  // namespace stb
