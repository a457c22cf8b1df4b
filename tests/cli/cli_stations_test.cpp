// Several --port options: one station per port at once, each with its own file and result, and an
// overall exit code that is 0 only when all succeeded.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/cli/cli_fixture.h"

namespace stb::cli::test {
namespace {

TEST_F(CliTest, TwoReceiversDumpedAtOnce) {
  sim::SimReceiver first(Receiver(sim::Bytes(5000, 0x11)));
  sim::SimReceiver second(Receiver(sim::Bytes(7000, 0x22)));
  const Finished run = Run({"dump", kTestTiming, "--port", first.DevicePath(), "--port",
                            second.DevicePath(), m_dir.Path("flash.bin")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const auto fileOf = [&](const sim::SimReceiver& r) {
    return m_dir.Path("flash-" + std::filesystem::path(r.DevicePath()).filename().string() +
                      ".bin");
  };
  EXPECT_EQ(ReadFile(fileOf(first)), first.Flash());
  EXPECT_EQ(ReadFile(fileOf(second)), second.Flash());
  // Each station's lines carry its port.
  EXPECT_NE(run.out.find(first.DevicePath() + ": dump written to"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(second.DevicePath() + ": dump written to"), std::string::npos) << run.out;
}

TEST_F(CliTest, OneStationFailingGivesTheWorstExitCodeAndSparesTheOther) {
  const std::string image = m_dir.Write("image.bin", SmallImage());
  sim::SimReceiver good(Receiver());
  sim::SimConfig failing = Receiver();
  failing.faults.burnError = sim::BurnError{4, "00A1B2"};
  sim::SimReceiver bad(std::move(failing));
  const Finished run =
      Run({"upgrade", kTestTiming, "--port", good.DevicePath(), "--port", bad.DevicePath(),
           "--port", "/dev/no-such-tty", "--type", "allcode", image});
  EXPECT_EQ(run.exitCode, 2) << run.err;  // the port that can't be opened is the worst
  EXPECT_EQ(good.Counters().burns, 1u);
  EXPECT_NE(run.err.find(bad.DevicePath() + ": Error: Burn Flash error, error address:00A1B2"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("/dev/no-such-tty: Error: Can not open serial port!"), std::string::npos)
      << run.err;
}

}  // namespace
}  // namespace stb::cli::test
