// What a replacement keeps of the file it replaces on POSIX: its mode, its owner and group, the
// symbolic link that led to it; and what it never takes the place of. The temporary file is the
// user's alone while the flash is written into it.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "base/file.h"
#include "base/native_file.h"
#include "tests/support/temp_folder.h"

namespace stb {
namespace {

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

std::string Contents(const std::string& path) {
  CFile file;
  if (!file.OpenRead(path)) return "<can not open>";
  std::string bytes(64, '\0');
  bytes.resize(file.Read(bytes.data(), bytes.size()));
  return bytes;
}

// Writes text through a replacement of path; the temporary file's mode while it is written.
mode_t ReplaceWith(const std::string& path, const std::string& text) {
  CFile file;
  EXPECT_TRUE(file.OpenReplace(path)) << path;
  const mode_t tempMode = ModeOf(file.TempPath());
  EXPECT_EQ(file.Write(text.data(), text.size()), text.size());
  EXPECT_TRUE(file.Commit()) << path;
  return tempMode;
}

mode_t CurrentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

TEST(FilePosix, ReplacementKeepsTheModeAndIsPrivateWhileWritten) {
  test::TempFolder dir{"stbflash-file"};
  const std::string path = dir.Path("dump.bin");
  for (const mode_t mode : {0600, 0640, 0755, 0444}) {
    SCOPED_TRACE(mode);
    dir.Write("dump.bin", {1, 2, 3});
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    EXPECT_EQ(ReplaceWith(path, "new"), 0600u) << "the temporary file is the user's alone";
    EXPECT_EQ(ModeOf(path), mode);
    EXPECT_EQ(Contents(path), "new");
  }
  // A new file gets what any new file of this user gets.
  std::filesystem::remove(path);
  EXPECT_EQ(ReplaceWith(path, "fresh"), 0600u);
  EXPECT_EQ(ModeOf(path), 0666u & ~CurrentUmask());
}

TEST(FilePosix, ReplacementKeepsTheOwnerWhereThisProcessMaySetIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "only the administrator gives a file to another user";
  test::TempFolder dir{"stbflash-file"};
  const std::string path = dir.Write("dump.bin", {1});
  ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
  ReplaceWith(path, "new");
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 65534u);
  EXPECT_EQ(info.st_gid, 65534u);
}

TEST(FilePosix, ASymbolicLinkIsWrittenThroughToItsTarget) {
  test::TempFolder dir{"stbflash-file"};
  std::filesystem::create_directory(dir.Path("keep"));
  const std::string target = dir.Write("keep/flash.bin", {1, 2, 3});
  ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
  struct Case {
    std::string name;
    std::string link;
    std::string to;  // what the link holds
  };
  const Case cases[] = {
      {"absolute", dir.Path("abs.bin"), target},
      {"relative, from the link's folder", dir.Path("rel.bin"), "keep/flash.bin"},
      {"a link to a link", dir.Path("chain.bin"), "abs.bin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::create_symlink(c.to, c.link);
    ReplaceWith(c.link, c.name);
    EXPECT_TRUE(std::filesystem::is_symlink(c.link));
    EXPECT_EQ(Contents(target), c.name);
    EXPECT_EQ(ModeOf(target), 0600u);
  }
  // A link that leads to no file yet: the file is made where it leads.
  std::filesystem::create_symlink("keep/new.bin", dir.Path("dangling.bin"));
  ReplaceWith(dir.Path("dangling.bin"), "made");
  EXPECT_TRUE(std::filesystem::is_symlink(dir.Path("dangling.bin")));
  EXPECT_EQ(Contents(dir.Path("keep/new.bin")), "made");
  // Links that go round in a circle lead nowhere.
  std::filesystem::create_symlink("loop-b", dir.Path("loop-a"));
  std::filesystem::create_symlink("loop-a", dir.Path("loop-b"));
  CFile file;
  EXPECT_FALSE(file.OpenReplace(dir.Path("loop-a")));
}

TEST(FilePosix, NothingButARegularFileIsReplaced) {
  test::TempFolder dir{"stbflash-file"};
  ASSERT_EQ(::mkfifo(dir.Path("pipe").c_str(), 0600), 0);
  std::filesystem::create_symlink("pipe", dir.Path("to-pipe"));
  std::filesystem::create_symlink("/dev/null", dir.Path("to-null"));
  for (const std::string& path :
       {dir.Path("pipe"), dir.Path("to-pipe"), dir.Path("to-null"), std::string("/dev/null")}) {
    SCOPED_TRACE(path);
    CFile file;
    EXPECT_FALSE(file.OpenReplace(path));
  }
  EXPECT_FALSE(std::filesystem::exists("/dev/null.partial"));
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
  EXPECT_TRUE(std::filesystem::is_fifo(dir.Path("pipe")));
}

TEST(FilePosix, APrivateTemporaryFileIsTheUsersAlone) {
  const std::string path = MakePrivateTempFile("stbflash-test-private");
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(ModeOf(path), 0600u);
  EXPECT_EQ(std::filesystem::file_size(path), 0u);
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace stb
