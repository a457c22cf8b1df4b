// What a receiver that follows the protocol may do its own way, each made from stbsim's options:
// the shapes of the burn report and its pauses, the order of the dump's blocks, a short last
// block, a pause between a block's header and its data, and a block list renewed only at reboot.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "flash_chain.h"
#include "host_line.h"
#include "sim/sim_receiver.h"
#include "sim/stbsim_options.h"

namespace stb::sim::test {
namespace {

// A receiver with a 64 KiB flash of data, as stbsim makes it from these options.
SimConfig FromOptions(std::vector<std::string> args) {
  args.insert(args.end(), {"--flash-type", "1", "--flash-size", "65536"});
  int exitCode = 0;
  const std::optional<ProgramOptions> options = ParseOptions(args, exitCode);
  EXPECT_TRUE(options.has_value()) << exitCode;
  SimConfig config = options ? options->config : SimConfig{};
  config.flash = Pattern(65536, 9);
  return config;
}

TEST(SimStyle, TheBurnReportTakesTheShapeTheOptionsGiveIt) {
  struct Case {
    std::vector<std::string> options;
    std::string report;  // after the 'O' that takes "burn"
  };
  const Case cases[] = {
      {{}, "B0064KBF"},
      {{"--burn-count", "blanks"}, "B  64KBF"},
      {{"--burn-count", "sign"}, "B+064KBF"},
      {{"--burn-count", "left"}, "B64  KBF"},
      {{"--burn-after", "\\r\\n"}, "B0064KB\r\nF\r\n"},
      {{"--burn-before", ".\\x7F"},
       ".\x7F"
       "B0064KB.\x7F"
       "F"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    SimReceiver sim(FromOptions(c.options));
    HostLine host(sim.DevicePath());
    ASSERT_EQ(host.Command("burn"), 'O');
    EXPECT_EQ(host.ReadText(c.report.size()), c.report);
    EXPECT_TRUE(host.Quiet());
  }
}

TEST(SimStyle, PausesComeWhereTheOptionsPutThem) {
  using Clock = std::chrono::steady_clock;
  {
    SimReceiver sim(FromOptions({"--burn-pause", "300"}));
    HostLine host(sim.DevicePath());
    ASSERT_EQ(host.Command("burn"), 'O');
    EXPECT_TRUE(host.Quiet(std::chrono::milliseconds(150))) << "the record waits for its pause";
    EXPECT_EQ(host.ReadText(8), "B0064KBF");
  }
  SimReceiver sim(FromOptions({"--dump-header-pause", "300"}));
  HostLine host(sim.DevicePath());
  ASSERT_EQ(host.SendEchoed("dump\r"), "dump\r");
  ASSERT_EQ(host.Read(4).size(), 4u);
  host.Write("H");
  EXPECT_EQ(host.Read(8).size(), 8u) << "the header at once";
  const auto start = Clock::now();
  EXPECT_EQ(host.Read(1028).size(), 1028u);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(250)) << "then the data, after it";
}

// The order of the blocks asked for one after the other, each acknowledged as sent.
std::vector<std::uint32_t> DumpOrder(HostLine& host, std::uint32_t& total) {
  EXPECT_EQ(host.SendEchoed("dump\r"), "dump\r");
  total = ReadBe32(host.Read(4), 0);
  std::vector<std::uint32_t> order;
  for (int i = 0; i < 70; ++i) {
    host.Write("H");
    const Bytes header = host.Read(8, std::chrono::milliseconds(500));
    if (header.size() < 8) break;
    const std::uint32_t address = ReadBe32(header, 0);
    const std::uint32_t length = ReadBe32(header, 4);
    EXPECT_EQ(host.Read(length + 4).size(), length + 4);
    order.push_back(address * 10000 + length);
    host.Write(DumpAck('O', address));
  }
  return order;
}

TEST(SimStyle, TheDumpCoversItsTotalInTheOrderGiven) {
  std::uint32_t total = 0;
  {
    SimReceiver sim(FromOptions({"--dump-total", "3000", "--dump-order", "2,0,0"}));
    HostLine host(sim.DevicePath());
    // The last block short; a repeat is a block sent again.
    EXPECT_EQ(DumpOrder(host, total),
              (std::vector<std::uint32_t>{2 * 10000 + 952, 1024, 1024, 1 * 10000 + 1024}));
    EXPECT_EQ(total, 3000u);
  }
  SimReceiver sim(FromOptions({"--dump-total", "4096", "--dump-order", "3-1"}));
  HostLine host(sim.DevicePath());
  EXPECT_EQ(DumpOrder(host, total), (std::vector<std::uint32_t>{31024, 21024, 11024, 1024}));
}

TEST(SimStyle, OptionsThatDoNotParseAreRefused) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--burn-after", "\\q"},
                                               {"--burn-before", "\\x4"},
                                               {"--dump-order", "1,,2"},
                                               {"--dump-order", "a-3"},
                                               {"--burn-count", "roman"}}) {
    SCOPED_TRACE(args[1]);
    int exitCode = 0;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(ParseOptions(args, exitCode).has_value());
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_NE(exitCode, 0);
  }
  EXPECT_EQ(UnescapeBytes("a\\\\b\\r\\n\\t\\x00\\xfF"), std::string("a\\b\r\n\t\0\xFF", 8));
  EXPECT_EQ(ParseBlockList("5,3-1,7-7"), (std::vector<std::uint32_t>{5, 3, 2, 1, 7}));
}

// The list of "version" is what the flash held at start or at the last reboot.
TEST(SimStyle, AListRenewedOnlyAtRebootShowsTheOldBlocksUntilThen) {
  const Bytes before = ChainFlash({{0x00FF0001u, "old", 400, 0, 1}}, 65536);
  SimConfig config = FromOptions({"--list-at-reboot"});
  config.flash = before;
  SimReceiver sim(config);
  HostLine host(sim.DevicePath());
  const auto listedLength = [&] {
    EXPECT_EQ(host.SendEchoed("version\r"), "version\r");
    const Bytes reply = host.Read(2 + 2 + 128 + 4);
    return reply.size() >= 12 ? ReadBe32(reply, 2 + 2 + 4) : 0u;
  };
  ASSERT_EQ(listedLength(), 512u);
  // A new block of another length sent and burnt.
  const Bytes block = BlockBytes({0x00FF0001u, "new", 800, 0, 2});
  ASSERT_EQ(host.Command("address 0"), 'O');
  ASSERT_EQ(host.Command("transfer " + std::to_string(block.size())), 'O');
  ASSERT_EQ(host.SendFrames(block), "O");
  ASSERT_EQ(host.Command("burn"), 'O');
  EXPECT_EQ(host.ReadText(8), "B0064KBF");
  EXPECT_EQ(listedLength(), 512u) << "still the list it started with";
  ASSERT_EQ(host.SendEchoed("reboot\r"), "reboot\r");
  EXPECT_EQ(listedLength(), 912u);
}

}  // namespace
}  // namespace stb::sim::test
