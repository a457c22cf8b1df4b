// An auto-reset event: Set() releases one Wait(), and the event is non-signalled again after it.
// Waits end early when the run is stopped, so no thread waits for a wizard that has gone.
#pragma once

#include <condition_variable>
#include <mutex>

#include "base/run_control.h"

namespace stb {

class CEvent {
 public:
  void Set();
  void Reset();
  // Waits without a time limit until the event is set (true) or the run is stopped (false).
  bool Wait(const RunControl& run);
  // Wakes waiters so they can see a stop request.
  void Interrupt();

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_signalled = false;
};

}  // namespace stb
