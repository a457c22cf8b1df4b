// A file opened by path: the image file (read) and the dump file (written). Paths are UTF-8.
//
// A file opened for replacement writes into a temporary file beside the target and only Commit()
// renames it over the target, so a failed dump never destroys what the user had. Close() on such a
// file without Commit() removes the temporary file and leaves the target as it was. The temporary
// file is this user's alone while it is written (a flash may hold keys); the file it replaces
// passes on its mode and owner, and a symbolic link is written through, to the file it leads to.
#pragma once

#include <climits>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace stb {

class CFile {
 public:
  CFile() = default;
  ~CFile();
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;

  bool OpenRead(const std::string& path);
  // Creates a temporary file beside the file path leads to (its links followed); fails when the
  // folder can't be written, or when path leads to something other than a regular file (a folder,
  // a device, a pipe), which a file must never take the place of.
  bool OpenReplace(const std::string& path);

  bool IsOpen() const { return m_file != nullptr; }
  const std::string& Path() const { return m_path; }          // as given
  const std::string& TempPath() const { return m_tempPath; }  // empty unless replacing

  std::optional<std::uint64_t> Length();
  bool Seek(std::uint64_t offset);
  std::size_t Read(void* buffer, std::size_t count);
  std::size_t Write(const void* buffer, std::size_t count);

  // Flushes the temporary file to the disk, closes it and puts it in the target's place (see
  // PutInPlace). False (and the temporary file removed) when any of that fails.
  bool Commit();
  // Closes; a replacement that was not committed is discarded.
  void Close();

 private:
  std::FILE* m_file = nullptr;
  std::string m_path;
  std::string m_target;  // where a replacement goes: m_path with its links followed
  std::string m_tempPath;
  bool m_writeFailed = false;
};

// A new, empty file in the system's temporary folder, readable and writable by this user alone,
// named after tag and a random number; its path, or empty when none could be made. The caller
// removes it.
std::string MakePrivateTempFile(std::string_view tag);

}  // namespace stb
