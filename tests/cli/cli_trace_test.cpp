// --trace: every byte both ways, timestamped, marked by direction, in the documented format.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "tests/cli/cli_fixture.h"

namespace stb::cli::test {
namespace {

TEST_F(CliTest, TraceHoldsEveryByteInBothDirections) {
  sim::SimReceiver receiver(Receiver());
  const std::string trace = m_dir.Path("trace.txt");
  const Finished run = Run({"dump", kTestTiming, "--quiet", "--trace", trace, "--port",
                            receiver.DevicePath(), m_dir.Path("d.bin")});
  ASSERT_EQ(run.exitCode, 0) << run.err;

  std::ifstream in(trace);
  std::string line;
  ASSERT_TRUE(std::getline(in, line));
  EXPECT_EQ(line, "# stbflash wire trace");
  const std::regex format(R"( *(\d+\.\d{6}) (\S+) ([<>])((?: [0-9A-F]{2}){1,16}))");
  std::string sent, received;
  double lastTime = 0.0;
  int lines = 0;
  while (std::getline(in, line)) {
    if (line.rfind("#", 0) == 0) continue;
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, format)) << line;
    EXPECT_EQ(m[2].str(), receiver.DevicePath());
    const double time = std::stod(m[1].str());
    EXPECT_GE(time, lastTime) << line;
    lastTime = time;
    std::istringstream hex(m[4].str());
    unsigned byte = 0;
    while (hex >> std::hex >> byte)
      (m[3].str() == ">" ? sent : received) += static_cast<char>(byte);
    ++lines;
  }
  EXPECT_GT(lines, 0);
  // What the receiver got and sent, byte for byte, in order.
  const sim::Bytes got = receiver.Log().ReceivedBytes();
  const sim::Bytes gave = receiver.Log().SentBytes();
  EXPECT_EQ(sent, std::string(got.begin(), got.end()));
  EXPECT_EQ(received, std::string(gave.begin(), gave.end()));
  EXPECT_EQ(sent.rfind("comtest", 0), 0u);
}

}  // namespace
}  // namespace stb::cli::test
