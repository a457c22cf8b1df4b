// Calls from the worker thread into the window system, run on the user-interface thread while the
// worker waits for them, as window calls across threads behave on Windows.
//
// The gate keeps its own queue and only asks the event loop to serve it, so the user-interface
// thread can also serve the worker directly while it waits for a worker to end. Release() ends all
// waiting for good: a waiting call and every later call return at once without running. That is
// what keeps Cancel free of deadlocks: before the user-interface thread waits for the worker, the
// worker is never left waiting for the user-interface thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "base/wizard_view.h"

namespace stb::wizard {

// The event loop of the user-interface thread.
class IGuiLoop {
 public:
  virtual ~IGuiLoop() = default;
  // Runs task later on the user-interface thread, from its event loop; never inline.
  virtual void Queue(std::function<void()> task) = 0;
  virtual bool OnGuiThread() const = 0;

  // The wizard's own window messages (WM_START_WORKER ... WM_BURN_DONE, both parameters 0). A
  // window system with real windows carries them as real messages to the window named, whose
  // procedure then runs the handler; the defaults run it as a queued task, or at once when sent.
  //
  // From any thread: deliver runs later on the user-interface thread, in order with Queue.
  virtual void PostWindowMessage(Window, unsigned, std::function<void()> deliver) {
    Queue(std::move(deliver));
  }
  // On the user-interface thread: handle runs now, before this returns its result.
  virtual int SendWindowMessage(Window, unsigned, const std::function<int()>& handle) {
    return handle();
  }
};

class CGuiCallGate {
 public:
  explicit CGuiCallGate(IGuiLoop& loop);
  ~CGuiCallGate();  // releases
  CGuiCallGate(const CGuiCallGate&) = delete;
  CGuiCallGate& operator=(const CGuiCallGate&) = delete;

  // From a thread other than the user-interface thread: runs call there and waits for its result.
  // Nothing when the gate was released before the call finished. The call must own what it uses
  // (capture by value): once released, the caller may be gone while a started call still runs.
  std::optional<int> Call(std::function<int()> call);

  // On the user-interface thread: runs the queued calls in order.
  void ServePending();
  // On the user-interface thread: serves calls as they come until done() holds. done() is checked
  // at least every few milliseconds, so it may watch something that nobody signals.
  void ServeUntil(const std::function<bool()>& done);

  void Release();
  bool Released() const;

 private:
  struct Shared;
  IGuiLoop& m_loop;
  std::shared_ptr<Shared> m_shared;
};

}  // namespace stb::wizard
