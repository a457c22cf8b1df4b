// The worker's calls into the window system: they run on the user-interface thread while the
// worker waits, and a release ends every wait, so Cancel can never deadlock.
#include "wizard/logic/gui_call_gate.h"

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/wizard/fake_gui_loop.h"

namespace stb::wizard {
namespace {

using namespace std::chrono_literals;
using test::FakeGuiLoop;

TEST(GuiCallGate, WorkerCallsRunOnTheGuiThreadInOrderAndReturnTheirResults) {
  FakeGuiLoop loop;
  CGuiCallGate gate(loop);
  std::vector<int> order;  // written on the GUI thread only
  std::vector<std::optional<int>> results;
  std::thread worker([&] {
    for (int i = 0; i < 20; ++i)
      results.push_back(gate.Call([&, i] {
        EXPECT_TRUE(loop.OnGuiThread());
        order.push_back(i);
        return i * 10;
      }));
  });
  worker.join();
  ASSERT_EQ(results.size(), 20u);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(results[i], i * 10);
  std::vector<int> expected;
  for (int i = 0; i < 20; ++i) expected.push_back(i);
  loop.RunOnGui([&] { EXPECT_EQ(order, expected); });
}

TEST(GuiCallGate, ReleaseEndsTheWaitOfACallTheGuiThreadHasNotRun) {
  FakeGuiLoop loop;
  CGuiCallGate gate(loop);
  // The GUI thread is busy (as in a long handler) until the test lets it go.
  std::promise<void> letGo;
  loop.Queue([f = letGo.get_future().share()] { f.wait(); });
  std::atomic<bool> ran{false};
  auto answer = std::async(std::launch::async, [&] {
    return gate.Call([&] {
      ran = true;
      return 1;
    });
  });
  EXPECT_EQ(answer.wait_for(50ms), std::future_status::timeout);  // really waiting
  gate.Release();
  ASSERT_EQ(answer.wait_for(5s), std::future_status::ready);
  EXPECT_FALSE(answer.get().has_value());
  letGo.set_value();
  loop.RunOnGui([] {});  // the queued wake-up has been handled
  EXPECT_FALSE(ran);
  // Later calls return at once without running.
  EXPECT_FALSE(gate.Call([&] {
                     ran = true;
                     return 1;
                   })
                   .has_value());
  EXPECT_FALSE(ran);
}

TEST(GuiCallGate, ReleaseFreesAWorkerWhoseCallIsStillRunning) {
  // A worker's message box stays open on the GUI thread while the wizard is cancelled: the worker
  // goes on at once; the box call finishes later without touching the worker.
  FakeGuiLoop loop;
  CGuiCallGate gate(loop);
  std::promise<void> started;
  std::promise<void> closeBox;
  auto answer = std::async(std::launch::async, [&, close = closeBox.get_future().share()] {
    return gate.Call([&started, close] {
      started.set_value();
      close.wait();
      return 6;
    });
  });
  started.get_future().wait();
  gate.Release();
  ASSERT_EQ(answer.wait_for(5s), std::future_status::ready);
  EXPECT_FALSE(answer.get().has_value());
  closeBox.set_value();
  loop.RunOnGui([] {});
}

TEST(GuiCallGate, GuiThreadWaitingForTheWorkerServesItsCalls) {
  // The user-interface thread waits for a worker that still needs it: it serves the worker's
  // calls itself while the event loop is not running.
  FakeGuiLoop loop;
  CGuiCallGate gate(loop);
  std::atomic<bool> workerDone{false};
  int served = 0;
  const bool returned = loop.RunOnGui([&] {
    std::thread worker([&] {
      for (int i = 0; i < 5; ++i)
        gate.Call([&] {
          ++served;
          return 0;
        });
      workerDone = true;
    });
    gate.ServeUntil([&] { return workerDone.load(); });
    worker.join();
    return true;
  });
  EXPECT_TRUE(returned);
  EXPECT_EQ(served, 5);
}

}  // namespace
}  // namespace stb::wizard
