// stbflash info, run as the technician runs it: exit code, standard output and error stream.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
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

// A shell command run in a folder of its own (stbmkimage writes where it runs), its output and
// errors kept in files in logs.
Outcome RunInFolder(const test::TempFolder& folder, const test::TempFolder& logs,
                    const std::string& command) {
  const std::string out = logs.Path("stdout.txt");
  const std::string err = logs.Path("stderr.txt");
  const std::string line =
      "cd '" + folder.Path("") + "' && (" + command + ") >'" + out + "' 2>'" + err + "' </dev/null";
  const int status = std::system(line.c_str());
  EXPECT_TRUE(WIFEXITED(status)) << line;
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadAll(out), ReadAll(err)};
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

// stbmkimage takes its arguments as a program does: options are options, never file names, and
// a bad command line writes nothing.
TEST(SampleImage, ArgumentsAreOptionsOrTheOutput) {
  struct Case {
    std::string args;
    int exitCode;
    std::string out;                 // the start of the output stream
    std::string err;                 // the start of the error stream
    std::vector<std::string> files;  // what the run leaves in its folder
  };
  const std::string usage = "usage: stbmkimage ";
  const std::vector<Case> cases = {
      {"--help", 0, usage, "", {}},
      {"-h", 0, usage, "", {}},
      {"", 2, "", "stbmkimage: OUTPUT is missing\n" + usage, {}},
      {"--bogus", 2, "", "stbmkimage: unknown option --bogus\n" + usage, {}},
      {"--bogus sample.bin", 2, "", "stbmkimage: unknown option --bogus\n", {}},
      {"a.bin b.bin", 2, "", "stbmkimage: one OUTPUT only, not also b.bin\n", {}},
      {"sample.bin", 0, "stbmkimage: wrote the sample image sample.bin\n", "", {"sample.bin"}},
      {"-- -sample.bin", 0, "stbmkimage: wrote", "", {"-sample.bin"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    test::TempFolder dir;   // where it runs
    test::TempFolder logs;  // its output and errors
    const Outcome run = RunInFolder(dir, logs, std::string("'") + STBMKIMAGE_PATH + "' " + c.args);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.out.rfind(c.out, 0), 0u) << run.out;
    EXPECT_EQ(run.err.rfind(c.err, 0), 0u) << run.err;
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path("")))
      files.push_back(entry.path().filename().string());
    EXPECT_EQ(files, c.files);
    for (const std::string& file : c.files) {
      EXPECT_GE(ValidateImage(dir.Path(file), kMaxImageNext), 3) << file;
    }
  }
}

}  // namespace
}  // namespace stb
