// Ctrl-C is the wizard's Cancel: a transfer in progress is abandoned with the abort marker, the
// port is let go and the program ends with 130; a receiver that never answers does not hold it.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <thread>

#include "base/texts.h"
#include "tests/cli/cli_fixture.h"
#include "tests/support/child_process.h"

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

// A stop says on the error stream what it stopped and in which phase; the page's text for a
// failed transfer is not shown, as nothing failed.
TEST_F(CliTest, AStopSaysWhatItStoppedAndWhere) {
  const std::string image = m_dir.Write("image.bin", SmallImage(60000));
  sim::Bytes flash(40 * 1024);
  for (std::size_t i = 0; i < flash.size(); ++i) flash[i] = static_cast<std::uint8_t>(i % 253);
  struct Case {
    std::vector<std::string> args;  // "PORT" stands for the receiver
    bool silent;                    // the receiver never answers: the port check goes on
    std::string waitFor;            // the output line the signal follows
    int signal;
    std::string says;
  };
  const std::vector<Case> cases = {
      {{"upgrade", "--port", "PORT", "--type", "allcode", image},
       true,
       "port check: ",
       SIGINT,
       "stbflash: upgrade stopped by Ctrl-C during port check\n"},
      {{"upgrade", "--port", "PORT", "--type", "allcode", image},
       false,
       "loading 10%",
       SIGINT,
       "stbflash: upgrade stopped by Ctrl-C during loading\n"},
      {{"dump", "--port", "PORT", m_dir.Path("d.bin")},
       false,
       "unloading 10%",
       SIGTERM,
       "stbflash: dump stopped by SIGTERM during unloading\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    sim::SimConfig config = Receiver(flash);
    config.paced = true;
    config.faults.silent = c.silent;
    sim::SimReceiver receiver(std::move(config));
    std::vector<std::string> args = AgainstReceiver(c.args, receiver.DevicePath(), kTestTiming);
    args.insert(args.begin(), STBFLASH_PATH);
    stb::test::ChildStreams streams;
    streams.out = stb::test::Redirect::ToPipe();
    streams.err = stb::test::Redirect::ToFile(m_dir.Path("err.txt"));
    stb::test::ChildProcess child(args, streams);
    std::string out;
    for (std::string line;
         (line = child.ReadLine(stb::test::ChildOutput::Stdout, 20s)).find(c.waitFor) ==
         std::string::npos;) {
      ASSERT_FALSE(line.empty()) << out;
      out += line + "\n";
    }
    child.Signal(c.signal);
    out += child.ReadToEnd(stb::test::ChildOutput::Stdout, 20s);
    const auto ended = child.WaitFor(20s);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->code, 128 + c.signal);
    const std::vector<std::uint8_t> errBytes = ReadFile(m_dir.Path("err.txt"));
    const std::string err(errBytes.begin(), errBytes.end());
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
    const std::string_view failed = text::kTransferFailed.substr(0, 20);
    EXPECT_EQ(out.find(failed), std::string::npos) << out;
    EXPECT_EQ(err.find(failed), std::string::npos) << err;
  }
}

}  // namespace
}  // namespace stb::cli::test
