// stbflash at a terminal: the live bar of a running phase is redrawn in place as the phase goes
// on, at most ten times a second, against a receiver whose every byte takes its wire time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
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

// What a terminal shows for the bytes written to it: text, line ends, and the few sequences the
// live bars use (cursor up, erase to the end of the line or of the screen).
std::vector<std::string> Screen(const std::string& bytes) {
  std::vector<std::string> lines(1);
  std::size_t row = 0;
  std::size_t column = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\r') {
      column = 0;
    } else if (c == '\n') {
      if (++row == lines.size()) lines.emplace_back();
    } else if (c == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      std::size_t end = i + 2;
      while (end < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[end]))) ++end;
      if (end == bytes.size()) break;
      const int count = end > i + 2 ? std::atoi(bytes.c_str() + i + 2) : 1;
      if (bytes[end] == 'A') row -= std::min<std::size_t>(row, static_cast<std::size_t>(count));
      if (bytes[end] == 'J' || bytes[end] == 'K') {
        if (lines[row].size() > column) lines[row].resize(column);
        if (bytes[end] == 'J') lines.resize(row + 1);
      }
      i = end;
    } else {
      std::string& line = lines[row];
      if (line.size() <= column) line.resize(column + 1, ' ');
      line[column++] = c;
    }
  }
  return lines;
}

// Ctrl-C at a terminal shows "^C" where the cursor is: after the live bars, at the start of the
// line below them. The next redraw must clear that whole line and the bars from their first
// column, or the start of the bar ("lo" of "loading") stays on the screen.
TEST_F(CliTest, ARedrawClearsTheBarsWhereverTheTerminalLeftTheCursor) {
  const std::string image = m_dir.Write("image.bin", SmallImage(12000));
  sim::SimConfig config = Receiver();
  config.paced = true;
  sim::SimReceiver receiver(std::move(config));
  CStbflashProcess process(
      {"upgrade", kTestTiming, "--port", receiver.DevicePath(), "--type", "allcode", image},
      Folder(), Output::Terminal);
  const Finished run = process.Wait(std::chrono::seconds(60));
  ASSERT_EQ(run.exitCode, 0) << run.err << run.out;

  // The moment before the bar gives way to its closing line, which stays on the screen.
  const std::size_t closing = run.out.find("loading: 100%");
  ASSERT_NE(closing, std::string::npos) << run.out;
  const std::size_t clear = run.out.rfind("\x1b[", closing);
  ASSERT_NE(clear, std::string::npos);
  const std::size_t afterBar = run.out.rfind("\r\n", clear);
  ASSERT_NE(afterBar, std::string::npos);
  std::string interrupted = run.out;
  interrupted.insert(afterBar + 2, "^C");
  EXPECT_EQ(Screen(interrupted), Screen(run.out)) << run.out;
}

}  // namespace
}  // namespace stb::cli::test
