// The worker on its own thread, driven as the wizard drives it: the abort of a transfer, receiver
// after receiver, and stopping a worker wherever it waits.
#include <gtest/gtest.h>

#include "base/texts.h"
#include "base/ui_ids.h"
#include "base/worker.h"
#include "image/image_builder.h"
#include "protocol/burn.h"
#include "protocol/dump.h"
#include "run/upgrade_worker.h"
#include "tests/protocol/sim_bench.h"

namespace stb::test {
namespace {

sim::SimConfig Receiver() {
  sim::SimConfig config;
  config.flashType = 5;
  config.flashSize = 64 * 1024;
  config.flash = SampleImage(100);
  return config;
}

bool WorkerEnded(const CUpgradeState& sheet) { return !sheet.m_pWorker->Running(); }

std::size_t PostsOf(const RecordingView& view, unsigned message) {
  std::size_t n = 0;
  for (const auto& post : view.Posts()) n += post.second == message;
  return n;
}

TEST(Abort, DuringATransferTheMarkerFollowsTheLastFrameAndTheWorkerFails) {
  sim::SimConfig config = Receiver();
  config.paced = true;  // about 0.1 s a frame: the abort lands in the middle of the transfer
  SimBench bench(config);
  bench.LoadImage(SampleImage(7));
  ASSERT_EQ(bench.ChooseType(0), 1);
  ASSERT_EQ(OnStartWorker(bench.sheet), 1);
  ASSERT_TRUE(bench.receiver.Log().WaitForEvent("frame 3 ok", std::chrono::seconds(30)));
  ASSERT_EQ(bench.sheet.m_Page2.m_bTransferring, 1);

  EXPECT_EQ(OnAbortTransfer(bench.sheet), 1);
  ASSERT_TRUE(WaitUntil([&] { return WorkerEnded(bench.sheet); }, 20000));
  ASSERT_TRUE(bench.receiver.Log().WaitForEvent("abort", std::chrono::seconds(5)));
  const Bytes host = bench.HostBytes();
  ASSERT_GE(host.size(), 8u);
  EXPECT_EQ(std::string(host.end() - 8, host.end()), wire::kAbortMarker)
      << "the marker is the last thing the receiver gets";
  EXPECT_EQ(bench.receiver.Counters().aborts, 1u);
  EXPECT_TRUE(bench.view.Visible(kIdcTransferFailed));
  EXPECT_TRUE(bench.view.Enabled(kBtnBack));
  EXPECT_FALSE(bench.sheet.m_Port.IsOpen());
  EXPECT_EQ(PostsOf(bench.view, WM_TRANSFER_DONE), 0u);
  for (const std::string& c : bench.Commands()) EXPECT_NE(c, "burn");
}

TEST(Abort, SendsNothingInDumpModeOrOnceTheWorkerHasEnded) {
  // A transfer step that failed has sent the marker itself and leaves the flag set; a later Cancel
  // still aborts, on a closed port, and adds nothing.
  {
    sim::SimConfig config = Receiver();
    config.faults.frameFaults = {{2, sim::FrameFaultKind::NakTwice, 'X'}};
    SimBench bench(config);
    bench.LoadImage(SampleImage(7));
    ASSERT_EQ(bench.ChooseType(0), 1);
    ASSERT_EQ(OnStartWorker(bench.sheet), 1);
    ASSERT_TRUE(WaitUntil([&] { return WorkerEnded(bench.sheet); }, 20000));
    ASSERT_EQ(bench.sheet.m_Page2.m_bTransferring, 1);
    EXPECT_EQ(OnAbortTransfer(bench.sheet), 1);
    // A byte afterwards: the receiver takes bytes in order, so a marker would be in before it.
    ASSERT_EQ(bench.sheet.m_Port.Open(bench.receiver.DevicePath(), 115200), 1);
    ASSERT_EQ(bench.sheet.m_Port.WriteBytes("z", 1), 1);
    ASSERT_TRUE(WaitUntil([&] { return bench.HostBytes().back() == 'z'; }, 5000));
    // The failed step's marker and the line end after it, then the byte: no second marker.
    const Bytes host = bench.HostBytes();
    ASSERT_GE(host.size(), 10u);
    EXPECT_EQ(std::string(host.end() - 10, host.end()), std::string(wire::kAbortMarker) + "\rz");
    EXPECT_EQ(bench.receiver.Counters().aborts, 1u);
  }
  // In dump mode the handler does nothing at all, and the dump goes on.
  {
    sim::SimConfig config = Receiver();
    config.paced = true;
    SimBench bench(config);
    bench.sheet.m_Page1.m_bUpgradeMode = 0;
    bench.sheet.m_Page1.m_bDumpMode = 1;
    bench.sheet.m_Page1.m_strPath = bench.Path("dump.bin");
    ASSERT_EQ(PrepareDumpFile(bench.sheet), 1);
    ASSERT_EQ(OnStartWorker(bench.sheet), 1);
    ASSERT_TRUE(bench.receiver.Log().WaitForEvent("dump ack O 2", std::chrono::seconds(20)));
    EXPECT_EQ(OnAbortTransfer(bench.sheet), 1);
    EXPECT_EQ(OnCancelDump(bench.sheet), 1);
    ASSERT_TRUE(WaitUntil([&] { return WorkerEnded(bench.sheet); }, 60000));
    EXPECT_EQ(bench.sheet.m_pWorker->Result(), 1);
    EXPECT_FALSE(Contains(bench.HostBytes(), wire::kAbortMarker));
    EXPECT_EQ(SimBench::ReadFile(bench.Path("dump.bin")), bench.receiver.Flash());
  }
}

TEST(Worker, ReceiverAfterReceiverEachRunTakesAndReleasesItsTables) {
  SimBench bench(Receiver());
  const Bytes image = SampleImage(7);
  bench.LoadImage(image);
  ASSERT_EQ(bench.ChooseType(0), 1);
  for (std::size_t run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    ASSERT_EQ(OnStartWorker(bench.sheet), 1);
    ASSERT_TRUE(WaitUntil([&] { return PostsOf(bench.view, WM_BURN_DONE) == run; }, 30000));
    ASSERT_TRUE(WaitUntil([&] { return WorkerEnded(bench.sheet); }, 5000));
    EXPECT_FALSE(bench.sheet.m_pStbBlocks);
    EXPECT_FALSE(bench.sheet.m_pPlan);
    // Page 3's part: reboot, then page 2 again (the next OnStartWorker).
    EXPECT_EQ(Reboot(bench.sheet), 1);
  }
  const auto commands = bench.Commands();
  EXPECT_EQ(CountOf(commands, "version"), 2u);
  EXPECT_EQ(CountOf(commands, "burn"), 2u);
  EXPECT_EQ(CountOf(commands, "reboot"), 2u);
  EXPECT_EQ(bench.receiver.Counters().burns, 2u);
  EXPECT_EQ(PostsOf(bench.view, WM_TRANSFER_DONE), 2u);
}

TEST(Worker, StopEndsAWorkerWhereverItWaits) {
  using Clock = std::chrono::steady_clock;
  // Waiting for a receiver that never answers the handshake.
  {
    sim::SimConfig config = Receiver();
    config.faults.silent = true;
    SimBench bench(config);
    bench.LoadImage(SampleImage(7));
    ASSERT_EQ(bench.ChooseType(0), 1);
    ASSERT_EQ(OnStartWorker(bench.sheet), 1);
    ASSERT_TRUE(WaitUntil([&] { return bench.view.Visible(kIdcPortCheck); }, 10000));
    const auto start = Clock::now();
    bench.sheet.StopWorker();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
    EXPECT_FALSE(bench.sheet.m_pWorker);
    EXPECT_FALSE(bench.sheet.m_Port.IsOpen());
  }
  // Waiting for page 3, which never comes.
  {
    SimBench bench(Receiver());
    bench.view.releaseBurn = false;
    bench.LoadImage(SampleImage(7));
    ASSERT_EQ(bench.ChooseType(0), 1);
    ASSERT_EQ(OnStartWorker(bench.sheet), 1);
    ASSERT_TRUE(bench.view.WaitForPost(Window::Page2, WM_TRANSFER_DONE, 30000));
    const auto start = Clock::now();
    bench.sheet.StopWorker();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
    for (const std::string& c : bench.Commands()) EXPECT_NE(c, "burn");
    EXPECT_FALSE(bench.sheet.m_pStbBlocks);
    EXPECT_FALSE(bench.sheet.m_pPlan);
  }
}

TEST(Worker, AStartWithNeitherModeStartsNothing) {
  CUpgradeState sheet;
  sheet.m_Page1.m_bUpgradeMode = 0;
  sheet.m_Page1.m_bDumpMode = 0;
  EXPECT_EQ(OnStartWorker(sheet), 1);
  EXPECT_FALSE(sheet.m_pWorker);
}

TEST(Worker, DestroyingTheStateEndsItsWorkerFirst) {
  RecordingView view;
  sim::SimConfig config = Receiver();
  config.faults.silent = true;
  sim::SimReceiver receiver(config);
  {
    CUpgradeState sheet;
    sheet.m_pView = &view;
    sheet.m_Run.SetTiming(kQuick);
    sheet.m_Page1.m_strPortDevice = receiver.DevicePath();
    sheet.m_Page1.m_bUpgradeMode = 0;
    sheet.m_Page1.m_bDumpMode = 1;
    sheet.m_Page1.m_strPath = "/dev/null";
    ASSERT_EQ(OnStartWorker(sheet), 1);
    ASSERT_TRUE(WaitUntil([&] { return view.Visible(kIdcPortCheck); }, 10000));
  }  // the worker is still in the connect loop here
  EXPECT_TRUE(view.Enabled(kBtnBack))
      << "the dump worker ran its failure path before the state went";
}

}  // namespace
}  // namespace stb::test
