// stbflash upgrade, dump and verify against a simulated receiver: what a run leaves on the
// receiver, and the exit code and message for each way a run can go wrong.
#include <gtest/gtest.h>

#include <functional>

#include "image/image_builder.h"
#include "tests/cli/cli_fixture.h"

namespace stb::cli::test {
namespace {

TEST_F(CliTest, UpgradeThenDumpHoldsWhatWasSent) {
  const std::string image = m_dir.Write("image.bin", SmallImage());
  sim::SimReceiver receiver(Receiver());
  const std::string port = receiver.DevicePath();

  const Finished upgrade =
      Run({"upgrade", kTestTiming, "--port", port, "--type", "allcode", image});
  ASSERT_EQ(upgrade.exitCode, 0) << upgrade.err;
  EXPECT_EQ(upgrade.err, "");
  EXPECT_NE(upgrade.out.find("upgraded receiver 1"), std::string::npos) << upgrade.out;
  EXPECT_EQ(receiver.Counters().burns, 1u);
  EXPECT_EQ(receiver.Counters().reboots, 1u);

  const std::string dump = m_dir.Path("dump.bin");
  const Finished read = Run({"dump", kTestTiming, "--port", port, dump});
  ASSERT_EQ(read.exitCode, 0) << read.err;
  EXPECT_EQ(ReadFile(dump), receiver.Flash());

  const Finished verify = Run({"verify", image, dump});
  EXPECT_EQ(verify.exitCode, 0) << verify.out;
  // A dump of an erased receiver does not hold the image.
  const std::string erased = m_dir.Write("erased.bin", std::vector<std::uint8_t>(kFlashSize, 0xFF));
  EXPECT_EQ(Run({"verify", image, erased}).exitCode, 1);
}

TEST_F(CliTest, ExitCodeAndMessageForEachFailure) {
  const std::string image = m_dir.Write("image.bin", SmallImage());
  const std::string illegal =
      m_dir.Write("illegal.bin", CImageBuilder().Block(0x00FF0001u, "loader").WrongCrc().Build());
  struct Case {
    std::string name;
    std::function<void(sim::SimConfig&)> receiver;
    std::vector<std::string> args;  // "PORT" stands for the receiver's device
    int exitCode;
    std::string message;  // expected at the start of the error stream
  };
  const std::vector<Case> cases = {
      {"illegal image",
       nullptr,
       {"upgrade", "--port", "PORT", "--type", "allcode", illegal},
       2,
       "Error: File format illegal, please check it!\n"},
      {"missing image",
       nullptr,
       {"upgrade", "--port", "PORT", "--type", "allcode", m_dir.Path("none.bin")},
       2,
       "Warning: Can not open file!\n"},
      {"unknown type",
       nullptr,
       {"upgrade", "--port", "PORT", "--type", "kernel", image},
       2,
       "stbflash: the image offers no upgrade type \"kernel\""},
      {"port not there",
       nullptr,
       {"upgrade", "--port", "/dev/no-such-tty", "--type", "allcode", image},
       2,
       "Error: Can not open serial port!\n"},
      {"port position not there",
       nullptr,
       {"dump", "--port", "999", m_dir.Path("d.bin")},
       2,
       "stbflash: no port at position 999"},
      {"no port", nullptr, {"dump", m_dir.Path("d.bin")}, 2, "stbflash: --port is required"},
      {"burn error",
       [](sim::SimConfig& c) {
         c.faults.burnError = sim::BurnError{4, "00A1B2"};
       },
       {"upgrade", "--port", "PORT", "--type", "allcode", image},
       1,
       "Error: Burn Flash error, error address:00A1B2\n"},
      {"unknown flash type",
       [](sim::SimConfig& c) { c.faults.reportedFlashType = 0; },
       {"upgrade", "--port", "PORT", "--type", "allcode", image},
       1,
       "Error: STB flash type unknown\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::SimConfig config = Receiver();
    if (c.receiver) c.receiver(config);
    sim::SimReceiver receiver(std::move(config));
    const Finished run = Run(AgainstReceiver(c.args, receiver.DevicePath(), kTestTiming));
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_EQ(run.err.rfind(c.message, 0), 0u) << run.err;
  }
}

TEST_F(CliTest, RepeatChecksTheImageAgainBeforeEachReceiver) {
  const std::string image = m_dir.Write("image.bin", SmallImage());
  sim::SimReceiver receiver(Receiver());
  // Pauses a fifth of the default ones: a second between two receivers.
  CStbflashProcess run({"upgrade", "--timing=10000/5", "--port", receiver.DevicePath(), "--type",
                        "allcode", "--repeat", image},
                       Folder());
  ASSERT_TRUE(receiver.Log().WaitForEvent("burn done", std::chrono::seconds(30)));
  const unsigned framesOfOneRun = receiver.Counters().framesAccepted;
  // Rebuilt between two receivers: the next one gets none of it.
  m_dir.Write("image.bin", SmallImage(9000));

  const Finished finished = run.Wait(std::chrono::seconds(30));
  EXPECT_EQ(finished.exitCode, 1) << finished.err;
  EXPECT_EQ(finished.err.rfind("Error: Image file changed, please choose it again!\n", 0), 0u)
      << finished.err;
  EXPECT_NE(finished.out.find("upgraded receiver 1"), std::string::npos) << finished.out;
  EXPECT_EQ(receiver.Counters().burns, 1u);
  EXPECT_EQ(receiver.Counters().framesAccepted, framesOfOneRun);
}

TEST_F(CliTest, AFailedTransferStepLeavesTheReceiverListening) {
  const std::string image = m_dir.Write("image.bin", SmallImage());
  sim::SimConfig config = Receiver();
  config.faults.frameFaults = {{2, sim::FrameFaultKind::NakTwice, 'X'}};
  sim::SimReceiver receiver(std::move(config));
  const Finished upgrade =
      Run({"upgrade", kTestTiming, "--port", receiver.DevicePath(), "--type", "allcode", image});
  EXPECT_EQ(upgrade.exitCode, 1) << upgrade.err;
  // The receiver had been told to expect the block; the failed step told it to drop it.
  ASSERT_TRUE(receiver.Log().WaitForEvent("abort", std::chrono::seconds(5)));
  EXPECT_EQ(receiver.Counters().aborts, 1u);
  const sim::Bytes got = receiver.Log().ReceivedBytes();
  ASSERT_GE(got.size(), 8u);
  EXPECT_EQ(std::string(got.end() - 8, got.end()), "NEGS_MUK");

  const Finished dump =
      Run({"dump", kTestTiming, "--port", receiver.DevicePath(), m_dir.Path("d.bin")});
  EXPECT_EQ(dump.exitCode, 0) << dump.err;
}

TEST_F(CliTest, PortThatCanNotBeOpenedSaysWhy) {
  const std::string image = m_dir.Write("image.bin", SmallImage());
  const Finished run =
      Run({"upgrade", kTestTiming, "--port", "/dev/no-such-tty", "--type", "allcode", image});
  EXPECT_EQ(run.exitCode, 2);
  const std::string first = "Error: Can not open serial port!\n";
  ASSERT_EQ(run.err.rfind(first, 0), 0u) << run.err;
  const std::string reason = run.err.substr(first.size());
  EXPECT_GT(reason.size(), 1u) << "the reason belongs on the next line";
  EXPECT_EQ(reason.back(), '\n');
}

}  // namespace
}  // namespace stb::cli::test
