// Windows takes file names in UTF-16: the wide calls of the C runtime, which also know exclusive
// creation (the runtime every Windows has does not know fopen's "x").
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include "base/native_file.h"
#include "base/utf16_win32.h"

namespace stb {

std::FILE* OpenFile(const std::string& utf8Path, FileMode mode) {
  const std::wstring path = WideFromUtf8(utf8Path);
  if (path.empty()) return nullptr;
  switch (mode) {
    case FileMode::Read:
      return ::_wfopen(path.c_str(), L"rb");
    case FileMode::CreateNew: {
      const int fd =
          ::_wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
      if (fd < 0) return nullptr;
      std::FILE* file = ::_fdopen(fd, "wb");
      if (file == nullptr) ::_close(fd);
      return file;
    }
    case FileMode::WriteText:
      return ::_wfopen(path.c_str(), L"w");
  }
  return nullptr;
}

}  // namespace stb
