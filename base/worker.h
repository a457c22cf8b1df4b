// The worker thread of one upgrade or dump run. A worker is never suspended or abandoned: it ends
// by returning from its function, and whoever owns it joins it.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace stb {

class CWorker {
 public:
  // Starts a thread running body at once.
  explicit CWorker(std::function<int()> body);
  // Joins the thread. The owner must first have made it end (stop request, port closed).
  ~CWorker();
  CWorker(const CWorker&) = delete;
  CWorker& operator=(const CWorker&) = delete;

  // True until body has returned.
  bool Running() const { return m_running.load(std::memory_order_acquire); }
  bool IsCurrentThread() const { return std::this_thread::get_id() == m_thread.get_id(); }
  int Result() const { return m_result.load(std::memory_order_acquire); }
  void Join();

 private:
  std::atomic<bool> m_running{true};
  std::atomic<int> m_result{0};
  std::thread m_thread;
};

}  // namespace stb
