// Windows takes file names in UTF-16: the wide calls of the C runtime, which also know exclusive
// creation (the runtime every Windows has does not know fopen's "x"), and of the system for what
// it tells about a file and for putting a replacement in place.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include "base/native_file.h"
#include "base/utf16_win32.h"

namespace stb {
namespace {

// A handle that asks for no access to the file's data: enough to ask about the file, and it opens
// folders too. Closed when it goes.
class CQueryHandle {
 public:
  explicit CQueryHandle(const std::wstring& path)
      : m_handle(::CreateFileW(path.c_str(), 0,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)) {}
  ~CQueryHandle() {
    if (Valid()) ::CloseHandle(m_handle);
  }
  CQueryHandle(const CQueryHandle&) = delete;
  CQueryHandle& operator=(const CQueryHandle&) = delete;

  bool Valid() const { return m_handle != INVALID_HANDLE_VALUE; }
  HANDLE Get() const { return m_handle; }

 private:
  HANDLE m_handle;
};

}  // namespace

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

std::optional<FileFacts> LookAtFile(const std::string& utf8Path) {
  const CQueryHandle handle(WideFromUtf8(utf8Path));
  if (!handle.Valid()) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle.Get(), &info)) return std::nullopt;
  FileFacts facts;
  facts.id = {info.dwVolumeSerialNumber,
              (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
  facts.directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  facts.regular = !facts.directory && ::GetFileType(handle.Get()) == FILE_TYPE_DISK;
  if (facts.regular) facts.size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  return facts;
}

// The system names the file a handle holds with every link on the way resolved. A name that is no
// link stays as it was given.
std::string FollowLinks(const std::string& utf8Path) {
  const std::wstring path = WideFromUtf8(utf8Path);
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
    return utf8Path;
  const CQueryHandle handle(path);
  if (!handle.Valid()) return utf8Path;
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetFinalPathNameByHandleW(handle.Get(), name.data(), static_cast<DWORD>(name.size()), 0);
    if (length == 0) return utf8Path;
    if (length < name.size()) {
      name.resize(length);
      break;
    }
    name.resize(length);
  }
  return Utf8FromWide(name);
}

bool SyncFile(std::FILE* file) {
  if (std::fflush(file) != 0) return false;
  return ::_commit(::_fileno(file)) == 0;
}

namespace {

// The whole path of a file: ReplaceFile finds the folder of a file from its name, which some
// implementations do wrongly for a relative name.
std::wstring FullPath(const std::wstring& path) {
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return path;
    if (length < full.size()) {
      full.resize(length);
      return full;
    }
    full.resize(length);
  }
}

}  // namespace

// ReplaceFile keeps the replaced file's attributes, security and creation time; a new target
// takes the place by a rename in the same folder.
bool PutInPlace(const std::string& tempPath, const std::string& target) {
  const std::wstring temp = FullPath(WideFromUtf8(tempPath));
  const std::wstring to = FullPath(WideFromUtf8(target));
  if (::GetFileAttributesW(to.c_str()) != INVALID_FILE_ATTRIBUTES) {
    const std::optional<FileFacts> facts = LookAtFile(target);
    if (!facts || !facts->regular) return false;
    return ::ReplaceFileW(to.c_str(), temp.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                          nullptr, nullptr) != 0;
  }
  return ::MoveFileExW(temp.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
}

}  // namespace stb
