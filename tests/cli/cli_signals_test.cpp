// What each signal does in each phase of an upgrade: the read-back stops at once and leaves the
// receiver in its boot monitor; while the receiver writes its flash, a first Ctrl-C waits for the
// end and says how to stop waiting, a second one or SIGTERM stops waiting; and a burn that makes no
// progress ends by itself with a reason.
#include <gtest/gtest.h>

#include <signal.h>

#include <optional>

#include "tests/cli/cli_fixture.h"

namespace stb::cli::test {
namespace {

using namespace std::chrono_literals;

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

bool Logged(const sim::SimReceiver& receiver, const std::string& event) {
  for (const std::string& e : receiver.Log().Events())
    if (e == event) return true;
  return false;
}

constexpr char kWaitsForBurn[] = "Ctrl-C again stops waiting";

TEST_F(CliTest, SignalsWhileTheReceiverWritesItsFlash) {
  const std::string image = m_dir.Write("image.bin", SmallImage());
  struct Case {
    std::string name;
    unsigned stallRepeats;  // 'B' records repeated 50 ms apart before the burn goes on; 0: never
    std::vector<std::string> options;
    std::vector<int> signals;  // sent once the burn has stalled, each after the previous one's word
    int exitCode;
    std::vector<std::string> err;
    unsigned burns;    // completed by the receiver
    unsigned reboots;  // asked of it
    bool readBack;     // the flash was asked for after the burn
  };
  const std::vector<Case> cases = {
      {"a first Ctrl-C waits for the end, then the receiver is handed over",
       100,
       {},
       {SIGINT},
       130,
       {kWaitsForBurn},
       1,
       1,
       false},
      {"a stop that waited reads nothing back and does not reboot",
       100,
       {"--verify=full"},
       {SIGINT},
       130,
       {kWaitsForBurn, "stopped once the flash was written: not read back"},
       1,
       0,
       false},
      {"a second Ctrl-C stops waiting",
       0,
       {},
       {SIGINT, SIGINT},
       130,
       {kWaitsForBurn, "stopped waiting for the flash writing",
        "the state of its flash is unknown"},
       0,
       0,
       false},
      {"SIGTERM stops waiting at once",
       0,
       {"--verify=full"},
       {SIGTERM},
       143,
       {"stopped waiting for the flash writing"},
       0,
       0,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::SimConfig config = Receiver();
    config.faults.burnStall = sim::BurnStall{64, 50, c.stallRepeats};
    sim::SimReceiver receiver(std::move(config));
    std::vector<std::string> args = {"upgrade", kTestTiming, "--port", receiver.DevicePath(),
                                     "--type",  "allcode"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(image);
    CStbflashProcess run(args, Folder());
    ASSERT_TRUE(receiver.Log().WaitForEvent("burn stalled at 64 KiB", 30s));
    for (std::size_t i = 0; i < c.signals.size(); ++i) {
      run.Signal(c.signals[i]);
      if (i + 1 < c.signals.size()) {
        ASSERT_TRUE(run.WaitForError(kWaitsForBurn, 10s));
        EXPECT_FALSE(run.Ended()) << "the first Ctrl-C waits for the receiver";
      }
    }
    const Finished finished = run.Wait(20s);
    EXPECT_EQ(finished.exitCode, c.exitCode) << finished.err;
    for (const std::string& part : c.err) EXPECT_TRUE(Has(finished.err, part)) << part;
    const std::string by = c.signals.back() == SIGTERM ? "SIGTERM" : "Ctrl-C";
    EXPECT_TRUE(Has(finished.err, "upgrade stopped by " + by + " during writing flash"))
        << finished.err;
    // The burn's end, when it came, is logged before the host could answer it.
    EXPECT_EQ(receiver.Counters().burns, c.burns);
    EXPECT_EQ(receiver.Counters().reboots, c.reboots);
    EXPECT_EQ(receiver.Counters().aborts, 0u) << "nothing is sent into a burn";
    EXPECT_EQ(Logged(receiver, "command dump"), c.readBack);
  }
}

TEST_F(CliTest, CtrlCDuringTheReadBackStopsAtOnceWithoutReboot) {
  const std::string image = m_dir.Write("image.bin", SmallImage());
  // Flash full of data, paced: reading its 128 KiB back takes about 13 s (blank blocks would
  // come back as short markers).
  sim::SimConfig config = Receiver(sim::Bytes(kFlashSize, 0x5A));
  config.paced = true;
  sim::SimReceiver receiver(std::move(config));
  CStbflashProcess run({"upgrade", kTestTiming, "--port", receiver.DevicePath(), "--type",
                        "allcode", "--verify=full", image},
                       Folder());
  ASSERT_TRUE(receiver.Log().WaitForEvent("burn done", 60s));
  ASSERT_TRUE(receiver.Log().WaitForEvent("dump block 4", 30s));
  const auto start = std::chrono::steady_clock::now();
  run.Signal(SIGINT);
  const Finished finished = run.Wait(20s);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << "the read-back is not waited for";
  EXPECT_EQ(finished.exitCode, 130) << finished.err;
  EXPECT_TRUE(Has(finished.err, "read-back stopped")) << finished.err;
  EXPECT_TRUE(Has(finished.err, "left in its boot monitor, not rebooted")) << finished.err;
  EXPECT_FALSE(Has(finished.err, kWaitsForBurn)) << finished.err;
  EXPECT_FALSE(Has(finished.err, "Verification failed")) << "the stop is no failed comparison";
  EXPECT_EQ(receiver.Counters().burns, 1u);
  EXPECT_EQ(receiver.Counters().reboots, 0u);
  EXPECT_FALSE(receiver.Log().WaitForEvent("dump done", 0ms));
}

TEST_F(CliTest, ABurnThatMakesNoProgressEndsWithAReason) {
  const std::string image = m_dir.Write("image.bin", SmallImage());
  sim::SimConfig config = Receiver();
  config.flashType = 1;                                 // 512 KiB of flash, as the receiver says
  config.faults.burnStall = sim::BurnStall{64, 50, 0};  // 'B' records for ever, never further
  sim::SimReceiver receiver(std::move(config));
  // 1 us polls: the window is 2000000 polls plus 6 a byte of the flash, about 5.1 s.
  const Finished finished = Run(
      {"upgrade", "--timing=1000/50", "--port", receiver.DevicePath(), "--type", "allcode", image});
  EXPECT_EQ(finished.exitCode, 1) << finished.err;
  EXPECT_TRUE(Has(finished.err,
                  "writing flash: expected 'F' or a 'B' record with a higher count "
                  "within 5.1 s, but no progress came for"))
      << finished.err;
  EXPECT_TRUE(Has(finished.err, "the highest count was 64 KiB")) << finished.err;
  EXPECT_EQ(receiver.Counters().reboots, 0u);
}

}  // namespace
}  // namespace stb::cli::test
