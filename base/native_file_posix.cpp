// POSIX takes file names as bytes: UTF-8 names pass through unchanged.
#include "base/native_file.h"

namespace stb {

std::FILE* OpenFile(const std::string& utf8Path, FileMode mode) {
  switch (mode) {
    case FileMode::Read:
      return std::fopen(utf8Path.c_str(), "rb");
    case FileMode::CreateNew:
      return std::fopen(utf8Path.c_str(), "wbx");
    case FileMode::WriteText:
      return std::fopen(utf8Path.c_str(), "w");
  }
  return nullptr;
}

}  // namespace stb
