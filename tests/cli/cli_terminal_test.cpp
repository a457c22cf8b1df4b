// stbflash at a terminal: the live bar of a running phase is redrawn in place as the phase goes
// on, at most ten times a second, against a receiver whose every byte takes its wire time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/cli/cli_fixture.h"

namespace stb::cli::test {
namespace {

struct BarDraw {
  int percent = 0;
  std::string line;
};

// The lines of the screen that start with text, in order. A line starts after a line end, or
// after the sequence that erases the live bars before they are drawn again ("ESC [ J").
std::vector<std::string> LinesStartingWith(const std::string& screen, const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = screen.find(text); at != std::string::npos;
       at = screen.find(text, at + 1)) {
    if (at > 0 && screen[at - 1] != '\n' && screen[at - 1] != 'J') continue;
    const std::size_t end = screen.find('\r', at);  // the terminal ends lines with "\r\n"
    if (end != std::string::npos) lines.push_back(screen.substr(at, end - at));
  }
  return lines;
}

// Every drawing of the phase's live bar, "PHASE [###---] N%  ...", in the order drawn.
std::vector<BarDraw> BarDraws(const std::string& screen, const std::string& phase) {
  std::vector<BarDraw> draws;
  for (const std::string& line : LinesStartingWith(screen, phase + " [")) {
    const std::size_t close = line.find("] ");
    if (close != std::string::npos) draws.push_back({std::atoi(line.c_str() + close + 2), line});
  }
  return draws;
}

// The seconds the phase took, from its closing line "PHASE: 100%  ...  S.S s".
double PhaseSeconds(const std::string& screen, const std::string& phase) {
  const std::vector<std::string> closing = LinesStartingWith(screen, phase + ": 100%");
  if (closing.size() != 1 || closing[0].size() < 2) return -1.0;
  const std::string& line = closing[0];
  const std::size_t number = line.rfind(' ', line.size() - 3);
  return std::atof(line.c_str() + number + 1);
}

TEST_F(CliTest, LiveBarMovesOnATerminalAtMostTenTimesASecond) {
  const std::string image = m_dir.Write("image.bin", SmallImage(12000));
  // A dump reads only the blocks that are not blank.
  std::vector<std::uint8_t> written(20 * 1024);
  for (std::size_t i = 0; i < written.size(); ++i) written[i] = static_cast<std::uint8_t>(i % 251);
  struct Case {
    std::string phase;
    std::vector<std::uint8_t> flash;
    std::vector<std::string> args;  // the port goes after the command
  };
  const std::vector<Case> cases = {
      {"loading", {}, {"upgrade", "--type", "allcode", image}},
      {"unloading", written, {"dump", m_dir.Path("dump.bin")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.phase);
    sim::SimConfig config = Receiver(c.flash);
    config.paced = true;  // every byte takes its time on the line: the phase lasts seconds
    sim::SimReceiver receiver(std::move(config));
    std::vector<std::string> args = c.args;
    args.insert(args.begin() + 1, {kTestTiming, "--port", receiver.DevicePath()});

    CStbflashProcess process(args, Folder(), Output::Terminal);
    const Finished run = process.Wait(std::chrono::seconds(60));
    ASSERT_EQ(run.exitCode, 0) << run.err << run.out;

    const std::vector<BarDraw> draws = BarDraws(run.out, c.phase);
    const double seconds = PhaseSeconds(run.out, c.phase);
    ASSERT_GT(seconds, 1.0) << run.out;
    // It moves: the percent never goes back, and the bar shows the phase between its ends.
    int between = 0;
    for (std::size_t i = 0; i < draws.size(); ++i) {
      if (i > 0) {
        EXPECT_GE(draws[i].percent, draws[i - 1].percent) << draws[i].line;
      }
      if (draws[i].percent > 0 && draws[i].percent < 100) ++between;
    }
    EXPECT_GE(between, 3) << run.out;
    // At most ten a second: the first drawing, then one per 100 ms (and 0.1 s for the rounding).
    EXPECT_LE(static_cast<double>(draws.size()), 2.0 + 10.0 * seconds) << run.out;
    ASSERT_FALSE(draws.empty());
    EXPECT_EQ(draws.back().line.find(" 0 B "), std::string::npos) << "bytes are counted";
  }
}

}  // namespace
}  // namespace stb::cli::test
