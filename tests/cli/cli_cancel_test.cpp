// Ctrl-C is the wizard's Cancel: a transfer in progress is abandoned with the abort marker, the
// port is let go and the program ends with 130; a receiver that never answers does not hold it.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <thread>

#include "tests/cli/cli_fixture.h"

namespace stb::cli::test {
namespace {

using namespace std::chrono_literals;

TEST_F(CliTest, CtrlCDuringTransferSendsTheAbortMarker) {
  const std::string image = m_dir.Write("image.bin", SmallImage(60000));
  sim::SimConfig config = Receiver();
  config.paced = true;  // a transfer of some seconds, to be interrupted
  sim::SimReceiver receiver(std::move(config));

  CStbflashProcess run(
      {"upgrade", kTestTiming, "--port", receiver.DevicePath(), "--type", "allcode", image},
      Folder());
  ASSERT_TRUE(receiver.Log().WaitForEvent("frame 2 ok", 20s));
  run.Signal(SIGINT);
  const Finished finished = run.Wait(10s);
  EXPECT_EQ(finished.exitCode, 130) << finished.err;
  EXPECT_TRUE(receiver.Log().WaitForEvent("abort", 2s));
  EXPECT_EQ(receiver.Counters().aborts, 1u);
  EXPECT_EQ(receiver.Counters().burns, 0u);
  // The marker is the last thing the receiver got: the port was let go right after it.
  const sim::Bytes got = receiver.Log().ReceivedBytes();
  ASSERT_GE(got.size(), 8u);
  EXPECT_EQ(std::string(got.end() - 8, got.end()), "NEGS_MUK");

  // The line and the receiver are fine for the next run.
  const Finished dump =
      Run({"dump", kTestTiming, "--port", receiver.DevicePath(), m_dir.Path("d.bin")});
  EXPECT_EQ(dump.exitCode, 0) << dump.err;
}

TEST_F(CliTest, CtrlCWhileWaitingForASilentReceiverEndsAtOnce) {
  sim::SimConfig config = Receiver();
  config.faults.silent = true;
  sim::SimReceiver receiver(std::move(config));
  for (int signal : {SIGINT, SIGTERM}) {
    CStbflashProcess run({"dump", "--port", receiver.DevicePath(), m_dir.Path("d.bin")}, Folder());
    std::this_thread::sleep_for(1500ms);  // default timing: the handshake is being retried
    run.Signal(signal);
    run.Signal(signal);  // a second Ctrl-C during the cancel changes nothing
    const auto start = std::chrono::steady_clock::now();
    const Finished finished = run.Wait(10s);
    EXPECT_EQ(finished.exitCode, 128 + signal) << finished.err;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    EXPECT_FALSE(std::filesystem::exists(m_dir.Path("d.bin")));
  }
}

}  // namespace
}  // namespace stb::cli::test
