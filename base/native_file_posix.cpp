// POSIX takes file names as bytes: UTF-8 names pass through unchanged.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "base/native_file.h"

namespace stb {
namespace {

// The mask of this process's new files, read once before main() runs, while no other thread can
// create a file in the instant umask() is changed and set back.
const mode_t g_umask = [] {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}();

constexpr int kMostLinks = 40;  // as the kernel follows at most

std::FILE* CreatePrivate(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) return nullptr;
  std::FILE* file = ::fdopen(fd, "wb");
  if (file == nullptr) {
    const int error = errno;
    ::close(fd);
    errno = error;
  }
  return file;
}

}  // namespace

std::FILE* OpenFile(const std::string& utf8Path, FileMode mode) {
  switch (mode) {
    case FileMode::Read:
      return std::fopen(utf8Path.c_str(), "rb");
    case FileMode::CreateNew:
      return CreatePrivate(utf8Path);
    case FileMode::WriteText:
      return std::fopen(utf8Path.c_str(), "w");
  }
  return nullptr;
}

std::optional<FileFacts> LookAtFile(const std::string& utf8Path) {
  struct stat info {};
  if (::stat(utf8Path.c_str(), &info) != 0) return std::nullopt;
  FileFacts facts;
  facts.id = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
  facts.regular = S_ISREG(info.st_mode);
  facts.directory = S_ISDIR(info.st_mode);
  if (facts.regular && info.st_size > 0) facts.size = static_cast<std::uint64_t>(info.st_size);
  return facts;
}

std::string FollowLinks(const std::string& utf8Path) {
  std::filesystem::path path(utf8Path);
  for (int hop = 0; hop <= kMostLinks; ++hop) {
    std::error_code error;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, error))) {
      return path.string();
    }
    const std::filesystem::path to = std::filesystem::read_symlink(path, error);
    if (error) return path.string();
    path = to.is_absolute() ? to : path.parent_path() / to;
  }
  return {};
}

bool SyncFile(std::FILE* file) {
  if (std::fflush(file) != 0) return false;
  return ::fsync(::fileno(file)) == 0;
}

bool PutInPlace(const std::string& tempPath, const std::string& target) {
  struct stat old {};
  mode_t mode = 0666 & ~g_umask;
  if (::stat(target.c_str(), &old) == 0) {
    if (!S_ISREG(old.st_mode)) return false;
    // The owner only the administrator may give; the group the owner may, when they belong to
    // it. Either may be refused: the file is then this user's, as any file they write. Before
    // the mode, as a change of owner clears the set-id bits.
    if (::chown(tempPath.c_str(), old.st_uid, old.st_gid) != 0)
      (void)!::chown(tempPath.c_str(), static_cast<uid_t>(-1), old.st_gid);
    mode = old.st_mode & 07777;
  }
  if (::chmod(tempPath.c_str(), mode) != 0) return false;
  return ::rename(tempPath.c_str(), target.c_str()) == 0;
}

}  // namespace stb
