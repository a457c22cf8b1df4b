// Files by name, with names held as UTF-8 everywhere in the program. Windows takes file names in
// UTF-16 (its narrow calls use the local code page, where most non-Latin names are lost), so the
// opening itself is per platform: native_file_posix.cpp and native_file_win32.cpp. So is what the
// system tells about a file (which file a name is, of what kind), and how a finished replacement
// takes the place of the file it replaces.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace stb {

enum class FileMode {
  Read,       // binary, existing file
  CreateNew,  // binary, writing, readable and writable by this user alone; fails when the name
              // exists (never reuses another's file, never follows a link planted there)
  WriteText,  // text, writing, replaces what is there
};

// Null when the file can not be opened; errno says why.
std::FILE* OpenFile(const std::string& utf8Path, FileMode mode);

// Which file a name is: every name of one file (a second path, a symbolic or a hard link) gives
// the same. POSIX: device and inode; Windows: volume serial number and file index.
struct FileId {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  friend bool operator==(const FileId&, const FileId&) = default;
};

// What the system tells about an existing file, its links followed.
struct FileFacts {
  FileId id;
  bool regular = false;    // a plain file: not a folder, a device, a pipe or a socket
  bool directory = false;  // a folder
  std::uint64_t size = 0;  // bytes, for a regular file
};

// Nothing when the name leads to no file (or the system will not say).
std::optional<FileFacts> LookAtFile(const std::string& utf8Path);

// The name a path finally leads to, its symbolic links followed (a relative link from the link's
// own folder), so that a file written there replaces the link's target and keeps the link. A link
// that leads to no file gives the name it leads to; a path that is no link gives itself. Empty
// when the links go round in a circle.
std::string FollowLinks(const std::string& utf8Path);

// Writes what the stream holds and has the system put it on the disk before the file is renamed:
// a replacement is then whole or not there, even after a power cut.
bool SyncFile(std::FILE* file);

// Puts a finished temporary file, closed, in the place of target (a regular file or no file; the
// caller has followed its links), keeping what the user set on the file it replaces: on POSIX its
// mode, and its owner and group as far as this process may set them; on Windows its attributes.
// A new target gets the mode any new file of this process gets. False when nothing was replaced.
bool PutInPlace(const std::string& tempPath, const std::string& target);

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
