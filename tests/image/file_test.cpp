// Files by name: a replacement reaches its target only when committed, an existing target is
// replaced whole, and names outside ASCII work (on Windows they cross the system as UTF-16).
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/file.h"
#include "base/native_file.h"
#include "tests/support/temp_folder.h"

namespace stb {
namespace {

std::string Contents(const std::string& utf8Path) {
  CFile file;
  if (!file.OpenRead(utf8Path)) return "<can not open>";
  std::string bytes(64, '\0');
  bytes.resize(file.Read(bytes.data(), bytes.size()));
  return bytes;
}

// A file of the test's folder by its UTF-8 name (the folder's own name is ASCII).
std::string In(const test::TempFolder& dir, const std::string& utf8Name) {
  return Utf8FromPath(dir.Root() / PathFromUtf8(utf8Name));
}

void Replace(const std::string& path, const std::string& bytes, bool commit) {
  CFile file;
  ASSERT_TRUE(file.OpenReplace(path)) << path;
  EXPECT_NE(file.TempPath(), path);
  EXPECT_EQ(file.Write(bytes.data(), bytes.size()), bytes.size());
  if (commit) {
    EXPECT_TRUE(file.Commit());
  }
}

TEST(File, ReplacementReachesTheTargetOnlyWhenCommittedAndReplacesItWhole) {
  test::TempFolder dir{"stbflash-file"};
  for (const std::string name : {"dump.bin", "дамп прошивки ü.bin"}) {
    SCOPED_TRACE(name);
    const std::string path = In(dir, name);
    Replace(path, "first, longer content", /*commit=*/true);
    EXPECT_EQ(Contents(path), "first, longer content");
    Replace(path, "abandoned", /*commit=*/false);
    EXPECT_EQ(Contents(path), "first, longer content") << "a replacement not committed";
    Replace(path, "second", /*commit=*/true);
    EXPECT_EQ(Contents(path), "second") << "an existing file is replaced whole";
  }
  // Each name once, spelled as given; no temporary file left.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Root()))
    names.push_back(Utf8FromPath(entry.path().filename()));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"dump.bin", "дамп прошивки ü.bin"}));
}

TEST(File, NothingIsOpenedOrCreatedWhereItCanNotBe) {
  test::TempFolder dir{"stbflash-file"};
  CFile file;
  EXPECT_FALSE(file.OpenRead(In(dir, "missing ї.bin")));
  EXPECT_FALSE(file.OpenReplace(Utf8FromPath(dir.Root())));  // a folder
  EXPECT_FALSE(file.OpenReplace(In(dir, "no such folder/dump.bin")));
  EXPECT_FALSE(file.IsOpen());
}

// Every name of one file is that file: another spelling of its path, a hard link.
TEST(File, EveryNameOfOneFileIsTheSameFile) {
  test::TempFolder dir{"stbflash-file"};
  const std::string path = In(dir, "образ.bin");
  Replace(path, "image", /*commit=*/true);
  Replace(In(dir, "other.bin"), "other", /*commit=*/true);
  std::filesystem::create_directory(dir.Root() / "sub");
  std::filesystem::create_hard_link(PathFromUtf8(path), dir.Root() / "hard.bin");

  const std::optional<FileFacts> facts = LookAtFile(path);
  ASSERT_TRUE(facts);
  EXPECT_TRUE(facts->regular);
  EXPECT_FALSE(facts->directory);
  EXPECT_EQ(facts->size, 5u);
  for (const std::string& name : {In(dir, "sub/../образ.bin"), In(dir, "hard.bin")}) {
    const std::optional<FileFacts> same = LookAtFile(name);
    ASSERT_TRUE(same) << name;
    EXPECT_EQ(same->id, facts->id) << name;
  }
  const std::optional<FileFacts> other = LookAtFile(In(dir, "other.bin"));
  ASSERT_TRUE(other);
  EXPECT_NE(other->id, facts->id);

  const std::optional<FileFacts> folder = LookAtFile(Utf8FromPath(dir.Root()));
  ASSERT_TRUE(folder);
  EXPECT_TRUE(folder->directory);
  EXPECT_FALSE(folder->regular);
  EXPECT_FALSE(LookAtFile(In(dir, "missing.bin")));
}

TEST(File, PrivateTemporaryFilesAreNewEachTime) {
  const std::string first = MakePrivateTempFile("stbflash-test-private");
  const std::string second = MakePrivateTempFile("stbflash-test-private");
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  EXPECT_NE(first, second);
  EXPECT_EQ(Contents(first), "");
  std::filesystem::remove(PathFromUtf8(first));
  std::filesystem::remove(PathFromUtf8(second));
}

}  // namespace
}  // namespace stb
