#include "wizard/logic/gui_call_gate.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

namespace stb::wizard {

namespace {

struct PendingCall {
  explicit PendingCall(std::function<int()> f) : call(std::move(f)) {}
  std::function<int()> call;
  bool done = false;
  int result = 0;
};

// How often ServeUntil looks at its condition when no call arrives.
constexpr auto kServeRecheck = std::chrono::milliseconds(2);

}  // namespace

struct CGuiCallGate::Shared {
  std::mutex mutex;
  std::condition_variable finished;  // a call finished, or the gate was released
  std::condition_variable queued;    // a call was queued, or the gate was released
  std::deque<std::shared_ptr<PendingCall>> queue;
  bool released = false;

  void Serve() {
    for (;;) {
      std::shared_ptr<PendingCall> next;
      {
        std::lock_guard lock(mutex);
        if (released || queue.empty()) return;
        next = std::move(queue.front());
        queue.pop_front();
      }
      // Unlocked: the call may run a nested event loop (a message box) that serves again.
      const int result = next->call();
      {
        std::lock_guard lock(mutex);
        next->result = result;
        next->done = true;
      }
      finished.notify_all();
    }
  }
};

CGuiCallGate::CGuiCallGate(IGuiLoop& loop) : m_loop(loop), m_shared(std::make_shared<Shared>()) {}

CGuiCallGate::~CGuiCallGate() { Release(); }

std::optional<int> CGuiCallGate::Call(std::function<int()> call) {
  auto pending = std::make_shared<PendingCall>(std::move(call));
  {
    std::lock_guard lock(m_shared->mutex);
    if (m_shared->released) return std::nullopt;
    m_shared->queue.push_back(pending);
  }
  m_shared->queued.notify_all();
  m_loop.Queue([weak = std::weak_ptr<Shared>(m_shared)] {
    if (auto shared = weak.lock()) shared->Serve();
  });
  std::unique_lock lock(m_shared->mutex);
  m_shared->finished.wait(lock, [&] { return pending->done || m_shared->released; });
  if (!pending->done) return std::nullopt;
  return pending->result;
}

void CGuiCallGate::ServePending() { m_shared->Serve(); }

void CGuiCallGate::ServeUntil(const std::function<bool()>& done) {
  while (!done()) {
    m_shared->Serve();
    std::unique_lock lock(m_shared->mutex);
    // Once released the queue stays empty, so this still waits rather than spins.
    m_shared->queued.wait_for(lock, kServeRecheck, [&] { return !m_shared->queue.empty(); });
  }
}

void CGuiCallGate::Release() {
  {
    std::lock_guard lock(m_shared->mutex);
    m_shared->released = true;
    m_shared->queue.clear();
  }
  m_shared->finished.notify_all();
  m_shared->queued.notify_all();
}

bool CGuiCallGate::Released() const {
  std::lock_guard lock(m_shared->mutex);
  return m_shared->released;
}

}  // namespace stb::wizard
