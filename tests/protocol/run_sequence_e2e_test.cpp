// The sequence of a run as a front end takes it, against the simulated receiver: what its observer
// hears, phase by phase; the burn released by the front end and the reboot after it; and Cancel,
// which lets a handshake finish, aborts a transfer with one marker and a dump with none.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

#include "base/texts.h"
#include "base/ui_ids.h"
#include "protocol/dump.h"
#include "run/run_sequence.h"
#include "tests/protocol/sim_bench.h"

namespace stb::test {
namespace {

using namespace std::chrono_literals;

// What the observer hears, a line per call: "start loading", "progress loading 40", "end loading",
// "failed loading", "ended ok", "ended failed".
class RecordingObserver final : public IRunObserver {
 public:
  void OnPhaseStart(RunPhase phase) override { Record("start " + Name(phase)); }
  void OnPhaseProgress(RunPhase phase, int percent) override {
    Record("progress " + Name(phase) + " " + std::to_string(percent));
  }
  void OnPhaseEnd(RunPhase phase) override { Record("end " + Name(phase)); }
  void OnPhaseFailed(RunPhase phase) override { Record("failed " + Name(phase)); }
  void OnRunEnded(bool ok) override { Record(ok ? "ended ok" : "ended failed"); }

  std::vector<std::string> Lines() const {
    std::lock_guard lock(m_mutex);
    return m_lines;
  }
  // The lines without the progress ones.
  std::vector<std::string> Steps() const {
    std::vector<std::string> steps = Lines();
    std::erase_if(steps, [](const std::string& l) { return l.rfind("progress ", 0) == 0; });
    return steps;
  }
  bool WaitFor(const std::string& line) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, 30s, [&] {
      return std::find(m_lines.begin(), m_lines.end(), line) != m_lines.end();
    });
  }

 private:
  static std::string Name(RunPhase phase) { return std::string(PhaseName(phase)); }
  void Record(std::string line) {
    {
      std::lock_guard lock(m_mutex);
      m_lines.push_back(std::move(line));
    }
    m_changed.notify_all();
  }

  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<std::string> m_lines;
};

sim::SimConfig Receiver() {
  sim::SimConfig config;
  config.flashType = 5;
  config.flashSize = 64 * 1024;
  config.flash = SampleImage(100);
  return config;
}

std::size_t Markers(const Bytes& bytes) {
  std::size_t found = 0;
  const std::string_view marker = wire::kAbortMarker;
  for (auto at = bytes.begin();
       (at = std::search(at, bytes.end(), marker.begin(), marker.end())) != bytes.end(); ++at)
    ++found;
  return found;
}

TEST(RunSequence, TheObserverHearsEachPhaseAndTheFrontEndRebootsTheReceiver) {
  for (const bool echoed : {true, false}) {
    SCOPED_TRACE(echoed ? "reboot echoed" : "reboot not echoed");
    sim::SimConfig config = Receiver();
    if (!echoed) config.faults.wrongEcho = sim::WrongEcho{"reboot", 0};
    SimBench bench(config);
    bench.view.releaseBurn = false;  // the sequence releases it
    bench.LoadImage(SampleImage(7));
    ASSERT_EQ(bench.ChooseType(0), 1);
    bench.sheet.m_verify = VerifyMode::Full;
    RecordingObserver observer;
    CRunSequence run(bench.sheet, bench.view, &observer);

    run.Start();
    ASSERT_TRUE(bench.view.WaitForPost(Window::Page2, WM_TRANSFER_DONE, 30000));
    EXPECT_EQ(run.RequestStop(), StopTiming::Now) << "nothing is being written yet";
    EXPECT_FALSE(run.StopPending());
    run.ReleaseBurn();
    ASSERT_TRUE(observer.WaitFor("ended ok"));
    ASSERT_TRUE(bench.view.WaitForPost(Window::Page3, WM_BURN_DONE, 1000));
    // Burnt and read back: a stop is kept until the receiver is handed over.
    EXPECT_EQ(run.Point(), StopPoint::HandOver);
    EXPECT_EQ(run.RequestStop(), StopTiming::AfterBurn);
    EXPECT_TRUE(run.StopPending());

    const RebootResult reboot = run.RebootAfterBurn();
    EXPECT_EQ(reboot.receiver, 1);
    EXPECT_EQ(reboot.rebooted, echoed);
    EXPECT_EQ(bench.receiver.Counters().reboots, echoed ? 1u : 0u);
    EXPECT_EQ(reboot.pause.kind, RunPause::Kind::NextReceiver);
    EXPECT_EQ(reboot.pause.length, 5000ms / 100) << "the bench's pauses are a hundredth";
    EXPECT_EQ(run.RequestStop(), StopTiming::Now);
    EXPECT_TRUE(run.StopPending()) << "the front end ends instead of starting the next run";
    EXPECT_EQ(run.ReceiversDone(), 1);

    EXPECT_EQ(observer.Steps(),
              (std::vector<std::string>{"start image check", "end image check", "start port check",
                                        "end port check", "start receiver information",
                                        "end receiver information", "start loading", "end loading",
                                        "start writing flash", "end writing flash",
                                        "start verifying", "end verifying", "ended ok"}));
    // Each phase's progress lies between its start and its end, and a bar that ran through ends
    // full.
    std::string open;
    std::map<std::string, std::string> last;
    for (const std::string& line : observer.Lines()) {
      if (line.rfind("start ", 0) == 0) open = line.substr(6);
      if (line.rfind("end ", 0) == 0) open.clear();
      if (line.rfind("progress ", 0) != 0) continue;
      EXPECT_EQ(line.rfind("progress " + open + " ", 0), 0u) << line << " outside its phase";
      last[open] = line.substr(line.rfind(' ') + 1);
    }
    EXPECT_EQ(last, (std::map<std::string, std::string>{
                        {"loading", "100"}, {"writing flash", "100"}, {"verifying", "100"}}));
  }
}

TEST(RunSequence, CancelAbortsATransferWithOneMarkerAndADumpWithNone) {
  struct Case {
    std::string name;
    bool dump;
    std::function<void(sim::SimConfig&)> receiver;
    std::string reached;         // what the receiver logs once the run is where Cancel comes
    std::vector<unsigned> sent;  // the messages Cancel sends to the sheet
    std::size_t markers;
    std::string failed;  // the phase the run fails in
  };
  const std::vector<Case> cases = {
      {"during the handshake",
       false,
       [](sim::SimConfig& c) { c.faults.silent = true; },
       "",
       {},
       0,
       "port check"},
      {"during a transfer",
       false,
       [](sim::SimConfig& c) { c.paced = true; },
       "frame 3 ok",
       {WM_ABORT_TRANSFER},
       1,
       "loading"},
      {"during a dump",
       true,
       [](sim::SimConfig& c) { c.paced = true; },
       "dump ack O 2",
       {WM_CANCEL_DUMP},
       0,
       "unloading"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::SimConfig config = Receiver();
    c.receiver(config);
    SimBench bench(config);
    if (c.dump) {
      bench.sheet.m_Page1.m_bUpgradeMode = 0;
      bench.sheet.m_Page1.m_bDumpMode = 1;
      bench.sheet.m_Page1.m_strPath = bench.Path("dump.bin");
      ASSERT_EQ(PrepareDumpFile(bench.sheet), 1);
    } else {
      bench.LoadImage(SampleImage(7));
      ASSERT_EQ(bench.ChooseType(0), 1);
    }
    RecordingObserver observer;
    CRunSequence run(bench.sheet, bench.view, &observer);
    run.Start();
    if (c.reached.empty()) {
      // A handshake under way: its first character waits for an echo that never comes.
      ASSERT_TRUE(WaitUntil([&] { return !bench.HostBytes().empty(); }, 30000));
    } else {
      ASSERT_TRUE(bench.receiver.Log().WaitForEvent(c.reached, 30s));
    }
    ASSERT_EQ(run.RequestStop(), StopTiming::Now);

    std::vector<unsigned> sent;
    run.Cancel([&](unsigned message) {
      sent.push_back(message);
      return message == WM_ABORT_TRANSFER ? run.OnAbortTransfer() : run.OnCancelDump();
    });
    run.EndWorker();
    EXPECT_EQ(sent, c.sent);
    EXPECT_FALSE(bench.sheet.m_Port.IsOpen());
    EXPECT_FALSE(bench.sheet.m_pWorker);
    // The receiver takes the bytes in order: once it has seen the marker, nothing came after it.
    if (c.markers > 0) {
      ASSERT_TRUE(bench.receiver.Log().WaitForEvent("abort", 5s));
    }
    const Bytes host = bench.HostBytes();
    EXPECT_EQ(Markers(host), c.markers);
    if (c.markers > 0) {
      EXPECT_EQ(std::string(host.end() - 8, host.end()), wire::kAbortMarker)
          << "the marker is the last thing the receiver gets";
    }
    EXPECT_EQ(bench.receiver.Counters().aborts, c.markers);
    const std::vector<std::string> steps = observer.Steps();
    ASSERT_GE(steps.size(), 2u);
    EXPECT_EQ(steps[steps.size() - 2], "failed " + c.failed);
    EXPECT_EQ(steps.back(), "ended failed");
  }
}

// Where a stop finds the run decides when it takes effect: while the receiver writes, asking
// waits for the burn's end (and then reads nothing back), insisting stops waiting; the read-back
// stops at once.
TEST(RunSequence, AStopWaitsOnlyForTheReceiverWriting) {
  struct Case {
    std::string name;
    std::optional<sim::BurnStall> stall;
    bool paced;
    std::string reached;  // what the receiver logs once the run is where the stop comes
    StopPoint point;
    StopUrgency urgency;
    StopTiming timing;
    std::vector<std::string> endSteps;  // the last steps the observer hears
  };
  const std::vector<Case> cases = {
      {"asked while writing: the burn ends, nothing is read back",
       sim::BurnStall{32, 20, 150},
       false,
       "burn stalled at 64 KiB",
       StopPoint::Burning,
       StopUrgency::Ask,
       StopTiming::AfterBurn,
       {"start writing flash", "end writing flash", "ended failed"}},
      {"insisting while writing stops waiting",
       sim::BurnStall{32, 20, 0},
       false,
       "burn stalled at 64 KiB",
       StopPoint::Burning,
       StopUrgency::Insist,
       StopTiming::Now,
       {"start writing flash", "failed writing flash", "ended failed"}},
      {"during the read-back",
       std::nullopt,
       true,
       "dump block 8",
       StopPoint::ReadBack,
       StopUrgency::Ask,
       StopTiming::Now,
       {"end writing flash", "start verifying", "failed verifying", "ended failed"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::SimConfig config = Receiver();
    config.faults.burnStall = c.stall;
    config.paced = c.paced;
    // Paced, a flash of data takes seconds to read back (blank blocks come back as short markers).
    if (c.paced) config.flash = Bytes(config.flashSize, 0x5A);
    SimBench bench(config);
    bench.view.releaseBurn = false;
    bench.LoadImage(SampleImage(7));
    ASSERT_EQ(bench.ChooseType(0), 1);
    bench.sheet.m_verify = VerifyMode::Full;
    RecordingObserver observer;
    CRunSequence run(bench.sheet, bench.view, &observer);
    run.Start();
    ASSERT_TRUE(bench.view.WaitForPost(Window::Page2, WM_TRANSFER_DONE, 60000));
    run.ReleaseBurn();
    ASSERT_TRUE(bench.receiver.Log().WaitForEvent(c.reached, 60s));
    EXPECT_EQ(run.Point(), c.point);
    EXPECT_EQ(run.RequestStop(c.urgency), c.timing);
    if (c.timing == StopTiming::Now) {
      run.Cancel();
      run.EndWorker();
    }
    ASSERT_TRUE(observer.WaitFor("ended failed"));
    run.EndWorker();
    std::vector<std::string> steps = observer.Steps();
    ASSERT_GE(steps.size(), c.endSteps.size());
    steps.erase(steps.begin(), steps.end() - static_cast<std::ptrdiff_t>(c.endSteps.size()));
    EXPECT_EQ(steps, c.endSteps);
    EXPECT_EQ(bench.receiver.Counters().reboots, 0u);
    EXPECT_EQ(bench.receiver.Counters().aborts, 0u);
  }
}

}  // namespace
}  // namespace stb::test
