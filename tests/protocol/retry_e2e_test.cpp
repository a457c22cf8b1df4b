// A run that the line failed, started again: never a frame sent again into the transfer whose
// answer was lost, and a receiver left ready for whatever run comes next.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "base/ui_ids.h"
#include "base/worker.h"
#include "run/run_sequence.h"
#include "tests/protocol/sim_bench.h"

namespace stb::test {
namespace {

using namespace std::chrono_literals;

// Polls of 1 us: a lost answer is given up on after half a second.
constexpr Timing kShortWaits{std::chrono::microseconds(1), 100};

sim::SimConfig Receiver() {
  sim::SimConfig config;
  config.flashType = 5;
  config.flashSize = 64 * 1024;
  config.flash = SampleImage(100);
  return config;
}

sim::BitFlip Lost(std::string after, unsigned byte) {
  sim::BitFlip flip;
  flip.after = std::move(after);
  flip.byte = byte;
  flip.drop = true;
  return flip;
}

// The flash a clean upgrade of this type leaves.
Bytes CleanUpgrade(int type) {
  SimBench bench(Receiver(), kShortWaits);
  bench.LoadImage(SampleImage(7));
  EXPECT_EQ(bench.ChooseType(type), 1);
  bench.Upgrade();
  EXPECT_EQ(bench.receiver.Counters().burns, 1u);
  return bench.receiver.Flash();
}

TEST(Retry, ALostFrameAnswerNeverBringsTheFrameAgainIntoItsTransfer) {
  struct Case {
    std::string name;
    bool wholeFile;
    sim::BitFlip lost;  // the 'O' of one frame
  };
  const std::vector<Case> cases = {
      {"the first frame of the first block", false, Lost("transfer", 1)},
      {"the third frame of the whole file", true, Lost("transferraw", 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::SimConfig config = Receiver();
    config.faults.flip = c.lost;
    SimBench bench(config, kShortWaits);
    bench.LoadImage(SampleImage(7));
    const int type = c.wholeFile ? static_cast<int>(bench.sheet.m_typeList.size()) - 1 : 0;
    ASSERT_EQ(bench.ChooseType(type), 1);
    bench.sheet.m_retries = 3;
    bench.Upgrade();

    const std::vector<std::string> events = bench.MonitorEvents();
    const auto lost = std::find_if(events.begin(), events.end(), [](const std::string& e) {
      return e.rfind("fault to host", 0) == 0 && e.find("4F lost") != std::string::npos;
    });
    ASSERT_NE(lost, events.end());
    // The receiver stored the frame; the host heard nothing. What reaches the receiver next is
    // the marker that drops the whole transfer, not the frame again.
    const auto next = std::find_if(lost, events.end(), [](const std::string& e) {
      return e.rfind("frame ", 0) == 0 || e == "abort";
    });
    ASSERT_NE(next, events.end());
    EXPECT_EQ(*next, "abort");
    EXPECT_EQ(bench.receiver.Counters().aborts, 1u);
    EXPECT_EQ(bench.receiver.Counters().framesRejected, 0u);
    // The second attempt sent everything from "address" on, and its burn wrote the image whole.
    EXPECT_EQ(CountOf(bench.Commands(), "address 0"), 2u);
    EXPECT_EQ(bench.receiver.Counters().burns, 1u);
    EXPECT_EQ(bench.receiver.Flash(), CleanUpgrade(type));
  }
}

// The wizard keeps its single attempt; after the line failed a run on page 2, Back and Next start
// the next one at once: the receiver is not left with half a command line that would spoil its
// handshake and its "version".
TEST(Retry, AfterALineFailureTheNextRunStartsAtOnce) {
  struct Case {
    std::string name;
    std::function<void(sim::SimConfig&)> fault;
  };
  const std::vector<Case> cases = {
      {"an echo of \"address\" wrong",
       [](sim::SimConfig& c) {
         c.faults.wrongEcho = sim::WrongEcho{"address", 2};
       }},
      {"the answer to \"address\" lost",
       [](sim::SimConfig& c) { c.faults.flip = Lost("address", 0); }},
      {"a frame's answer lost", [](sim::SimConfig& c) { c.faults.flip = Lost("transfer", 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::SimConfig config = Receiver();
    c.fault(config);
    SimBench bench(config, kShortWaits);
    bench.LoadImage(SampleImage(7));
    ASSERT_EQ(bench.ChooseType(0), 1);
    CRunSequence run(bench.sheet, bench.view);

    run.Start();
    ASSERT_TRUE(WaitUntil(
        [&] { return bench.sheet.m_pWorker && !bench.sheet.m_pWorker->Running(); }, 30000));
    EXPECT_EQ(bench.receiver.Counters().burns, 0u) << "the first run failed";
    const std::size_t firstRun = bench.MonitorEvents().size();

    run.Start();  // Back, Next
    ASSERT_TRUE(bench.view.WaitForPost(Window::Page3, WM_BURN_DONE, 30000));
    run.EndWorker();
    const std::vector<std::string> all = bench.MonitorEvents();
    const std::vector<std::string> second(all.begin() + static_cast<std::ptrdiff_t>(firstRun),
                                          all.end());
    EXPECT_EQ(
        std::count_if(second.begin(), second.end(),
                      [](const std::string& e) { return e.rfind("comtest pattern", 0) == 0; }),
        1)
        << "one handshake";
    EXPECT_EQ(CountOf(second, "command version"), 1u);
    EXPECT_EQ(std::count_if(second.begin(), second.end(),
                            [](const std::string& e) { return e.rfind("ignored", 0) == 0; }),
              0);
    EXPECT_EQ(bench.receiver.Counters().burns, 1u);
  }
}

}  // namespace
}  // namespace stb::test
