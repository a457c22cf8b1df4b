// stbflash info, run as the technician runs it: exit code, standard output and error stream.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "image/image_builder.h"
#include "image/image_file.h"
#include "image/upgrade_types.h"
#include "tests/image/temp_dir.h"

namespace stb {
namespace {

struct Outcome {
  int exitCode;
  std::string out;
  std::string err;
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

Outcome RunStbflash(const test::TempDir& dir, const std::string& args) {
  const std::string out = dir.Path("stdout.txt");
  const std::string err = dir.Path("stderr.txt");
  const std::string command =
      std::string("'") + STBFLASH_PATH + "' " + args + " >'" + out + "' 2>'" + err + "' </dev/null";
  const int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status)) << command;
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadAll(out), ReadAll(err)};
}

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

TEST(InfoCommand, ListsBlocksAndUpgradeTypes) {
  test::TempDir dir;
  const std::string path =
      dir.Write("image.bin", CImageBuilder()
                                 .Block(0x00FF0001u, "loader")
                                 .BlockOfSize(0x05FA0001u, "serial", 16)
                                 .BlockOfSize(ComplementId(1, 1), "maincode", 100)
                                 .Build());
  const Outcome run = RunStbflash(dir, "info " + Quoted(path));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, path +
                         ": 3 blocks\n"
                         "\n"
                         "block  id          length      next        offset      name\n"
                         "    0  0x00FF0001  256         0x00000080  0x00000080  allcode\n"
                         "    1  0x05FA0001  128         0x00000090  0x00000080  serial\n"
                         "    2  0x01FE0001  212         0x00000000  0x00000110  maincode\n"
                         "\n"
                         "type   block  name\n"
                         "    0      0  allcode\n"
                         "    1      2  maincode\n"
                         "    2      3  allcode + bootloader\n");
}

TEST(InfoCommand, RefusedImagesExitOneWithTheMessage) {
  test::TempDir dir;
  const auto bad = CImageBuilder().Block(0x00FF0001u, "loader").WrongCrc().Build();
  struct Case {
    std::string path;
    std::string message;
  };
  const std::vector<Case> cases = {
      {dir.Write("bad.bin", bad), "File format illegal, please check it!\n"},
      {dir.Write("empty.bin", {}), "File format illegal, please check it!\n"},
      {dir.Path("missing.bin"), "Can not open file!\n"},
  };
  for (const Case& c : cases) {
    const Outcome run = RunStbflash(dir, "info " + Quoted(c.path));
    EXPECT_EQ(run.exitCode, 1) << c.path;
    EXPECT_EQ(run.err, c.message) << c.path;
    EXPECT_EQ(run.out, "") << c.path;
  }
}

TEST(InfoCommand, WrongCommandLinesExitTwo) {
  test::TempDir dir;
  const std::string image = Quoted(dir.Write("image.bin", CImageBuilder().Block(1, "x").Build()));
  for (const std::string& args :
       {std::string(""), std::string("info"), "info " + image + " " + image,
        std::string("frobnicate"), "info --bogus " + image}) {
    const Outcome run = RunStbflash(dir, args);
    EXPECT_EQ(run.exitCode, 2) << args;
    EXPECT_NE(run.err, "") << args;
  }
  EXPECT_EQ(RunStbflash(dir, "--help").exitCode, 0);
}

// The sample image of the demo: valid, and one of its blocks held back from the list.
TEST(SampleImage, IsValidAndHoldsOneBlockBack) {
  test::TempDir dir;
  const std::string path = dir.Path("sample.bin");
  const std::string command = std::string("'") + STBMKIMAGE_PATH + "' '" + path + "' >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const int n = ValidateImage(path, kMaxImageNext);
  ASSERT_GE(n, 3);
  std::array<ImageBlock, kMaxImageBlocks> table{};
  LoadImageBlocks(path, n, table);
  // Every block but one, and "allcode + bootloader".
  EXPECT_EQ(BuildUpgradeTypes(table, n).size(), static_cast<std::size_t>(n));
}

}  // namespace
}  // namespace stb
