// A file opened by path: the image file (read) and the dump file (written). Paths are UTF-8.
//
// A file opened for replacement writes into a temporary file beside the target and only Commit()
// renames it over the target, so a failed dump never destroys what the user had. Close() on such a
// file without Commit() removes the temporary file and leaves the target as it was.
#pragma once

#include <climits>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace stb {

class CFile {
 public:
  CFile() = default;
  ~CFile();
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;

  bool OpenRead(const std::string& path);
  // Creates a temporary file beside path; fails when the folder can't be written.
  bool OpenReplace(const std::string& path);

  bool IsOpen() const { return m_file != nullptr; }
  const std::string& Path() const { return m_path; }          // the target
  const std::string& TempPath() const { return m_tempPath; }  // empty unless replacing

  std::optional<std::uint64_t> Length();
  bool Seek(std::uint64_t offset);
  std::size_t Read(void* buffer, std::size_t count);
  std::size_t Write(const void* buffer, std::size_t count);

  // Flushes the temporary file, closes it and renames it over the target. False (and the
  // temporary file removed) when any of that fails.
  bool Commit();
  // Closes; a replacement that was not committed is discarded.
  void Close();

 private:
  std::FILE* m_file = nullptr;
  std::string m_path;
  std::string m_tempPath;
  bool m_writeFailed = false;
};

}  // namespace stb
