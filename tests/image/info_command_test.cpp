// stbflash info, run as the technician runs it: exit code, standard output and error stream.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "image/image_builder.h"
#include "image/image_file.h"
#include "image/upgrade_types.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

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

Outcome RunStbflash(const test::TempFolder& dir, const std::vector<std::string>& args) {
  const std::string out = dir.Path("stdout.txt");
  const std::string err = dir.Path("stderr.txt");
  std::vector<std::string> argv{STBFLASH_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  test::ChildProcess program(
      argv, {test::Redirect::Null(), test::Redirect::ToFile(out), test::Redirect::ToFile(err)});
  const std::optional<test::ChildExit> exit = program.WaitFor(std::chrono::seconds(30));
  EXPECT_TRUE(exit && exit->signal == 0) << "stbflash did not exit by itself";
  return {exit ? exit->code : -1, ReadAll(out), ReadAll(err)};
}

TEST(InfoCommand, ListsBlocksAndUpgradeTypes) {
  test::TempFolder dir;
  const std::string path =
      dir.Write("image.bin", CImageBuilder()
                                 .Block(0x00FF0001u, "loader")
                                 .BlockOfSize(0x05FA0001u, "serial", 16)
                                 .BlockOfSize(ComplementId(1, 1), "maincode", 100)
                                 .Build());
  const Outcome run = RunStbflash(dir, {"info", path});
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
  test::TempFolder dir;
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
    const Outcome run = RunStbflash(dir, {"info", c.path});
    EXPECT_EQ(run.exitCode, 1) << c.path;
    EXPECT_EQ(run.err, c.message) << c.path;
    EXPECT_EQ(run.out, "") << c.path;
  }
}

TEST(InfoCommand, WrongCommandLinesExitTwo) {
  test::TempFolder dir;
  const std::string image = dir.Write("image.bin", CImageBuilder().Block(1, "x").Build());
  const std::vector<std::vector<std::string>> commandLines = {
      {}, {"info"}, {"info", image, image}, {"frobnicate"}, {"info", "--bogus", image}};
  for (const auto& args : commandLines) {
    SCOPED_TRACE(testing::PrintToString(args));
    const Outcome run = RunStbflash(dir, args);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err, "");
  }
  EXPECT_EQ(RunStbflash(dir, {"--help"}).exitCode, 0);
}

// The sample image of the demo: valid, and one of its blocks held back from the list.
TEST(SampleImage, IsValidAndHoldsOneBlockBack) {
  test::TempFolder dir;
  const std::string path = dir.Path("sample.bin");
  test::ChildProcess maker({STBMKIMAGE_PATH, path},
                           {test::Redirect::Null(), test::Redirect::Null()});
  const std::optional<test::ChildExit> made = maker.WaitFor(std::chrono::seconds(30));
  ASSERT_TRUE(made.has_value());
  ASSERT_EQ(made->code, 0);
  const int n = ValidateImage(path, kMaxImageNext);
  ASSERT_GE(n, 3);
  std::array<ImageBlock, kMaxImageBlocks> table{};
  LoadImageBlocks(path, n, table);
  // Every block but one, and "allcode + bootloader".
  EXPECT_EQ(BuildUpgradeTypes(table, n).size(), static_cast<std::size_t>(n));
}

}  // namespace
}  // namespace stb
