// Every program of the package tells the version of its build: the project's version and, built
// from a git checkout, the commit of the sources (a program built before the last commit would
// name an older one).
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace stb::cli::test {
namespace {

using stb::test::ChildOutput;
using stb::test::ChildProcess;
using stb::test::ChildStreams;
using stb::test::Redirect;

struct Output {
  int exitCode = -1;
  std::string out;
};

Output RunProgram(const std::vector<std::string>& argv) {
  ChildProcess child(argv, ChildStreams{Redirect::Null(), Redirect::ToPipe(), Redirect::Null()});
  Output output;
  output.out = child.ReadToEnd(ChildOutput::Stdout, std::chrono::seconds(20));
  output.exitCode = child.Wait().code;
  return output;
}

// The commit the sources are at, as git abbreviates it to 12 digits; empty outside git.
std::string SourceCommit() {
  const Output head =
      RunProgram({"/usr/bin/env", "git", "-C", STB_SOURCE_DIR, "rev-parse", "--short=12", "HEAD"});
  if (head.exitCode != 0 || head.out.size() < 12) return {};
  return head.out.substr(0, head.out.find('\n'));
}

TEST(ProgramVersion, EveryProgramTellsTheVersionAndCommitOfItsBuild) {
  std::vector<std::pair<std::string, std::string>> programs = {
      {"stbflash", STBFLASH_PATH}, {"stbsim", STBSIM_PATH}, {"stbmkimage", STBMKIMAGE_PATH}};
#ifdef STBFLASH_WIZARD_PATH
  programs.emplace_back("stbflash-wizard", STBFLASH_WIZARD_PATH);
#endif
  const std::string commit = SourceCommit();
  for (const auto& [name, path] : programs) {
    SCOPED_TRACE(name);
    const Output version = RunProgram({path, "--version"});
    EXPECT_EQ(version.exitCode, 0);
    std::smatch parts;
    ASSERT_TRUE(std::regex_match(
        version.out, parts, std::regex(name + " ([0-9.]+)( \\(commit ([0-9a-f]+)(-dirty)?\\))?\n")))
        << version.out;
    EXPECT_EQ(parts[1], STB_PROJECT_VERSION);
    if (!commit.empty()) {
      EXPECT_EQ(parts[3], commit) << "built from the sources as they are now";
    }
  }
}

}  // namespace
}  // namespace stb::cli::test
