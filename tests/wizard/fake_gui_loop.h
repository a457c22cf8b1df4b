// A user-interface thread for tests of the page logic without a window system: one thread that
// runs queued tasks in order, as an event loop does.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "wizard/logic/gui_call_gate.h"

namespace stb::wizard::test {

class FakeGuiLoop final : public IGuiLoop {
 public:
  FakeGuiLoop() : m_thread([this] { Loop(); }) {}
  ~FakeGuiLoop() override {
    {
      std::lock_guard lock(m_mutex);
      m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
  }

  void Queue(std::function<void()> task) override {
    {
      std::lock_guard lock(m_mutex);
      m_tasks.push_back(std::move(task));
    }
    m_wake.notify_all();
  }
  bool OnGuiThread() const override { return std::this_thread::get_id() == m_thread.get_id(); }

  // Runs fn on the loop's thread and waits for its result.
  template <typename F>
  auto RunOnGui(F fn) {
    std::packaged_task<decltype(fn())()> task(std::move(fn));
    auto result = task.get_future();
    Queue([&task] { task(); });
    return result.get();
  }

 private:
  void Loop() {
    std::unique_lock lock(m_mutex);
    for (;;) {
      m_wake.wait(lock, [this] { return m_stop || !m_tasks.empty(); });
      if (m_tasks.empty()) return;
      auto task = std::move(m_tasks.front());
      m_tasks.pop_front();
      lock.unlock();
      task();
      lock.lock();
    }
  }

  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<std::function<void()>> m_tasks;
  bool m_stop = false;
  std::thread m_thread;  // last: starts once the members above exist
};

}  // namespace stb::wizard::test
