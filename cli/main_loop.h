// The main thread's queue: what the workers hand over to it (posted window messages, the end of a
// run, a question for the terminal). Workers push and return at once; the main thread takes the
// events in order and handles them, as the wizard's window thread does with posted messages.
#pragma once

#include <deque>
#include <mutex>
#include <vector>

#include "cli/console_io.h"

namespace stb::cli {

struct StationEvent {
  enum class Kind {
    Posted,    // a window message from the worker (WM_TRANSFER_DONE, WM_BURN_DONE)
    RunEnded,  // the worker's run is over and it is returning
    Question,  // the worker waits for a yes/no answer typed at the terminal
  };
  int station = 0;
  Kind kind = Kind::Posted;
  unsigned message = 0;  // Posted: the message
  bool ok = false;       // RunEnded: a complete dump, or an upgrade handed over for its reboot
};

class CMainLoop {
 public:
  explicit CMainLoop(CConsoleEvents& events) : m_events(events) {}

  // Any thread.
  void Push(StationEvent event);
  // Main thread: everything queued so far, oldest first.
  std::vector<StationEvent> TakeAll();

  CConsoleEvents& Events() { return m_events; }

 private:
  CConsoleEvents& m_events;
  std::mutex m_mutex;
  std::deque<StationEvent> m_queue;
};

}  // namespace stb::cli
