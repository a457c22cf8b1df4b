// What the command line needs from the operating system beyond standard C++: whether a stream is a
// terminal and how wide it is, and one place where the main thread sleeps until something happens
// (a message from a worker, a signal, a line typed at the terminal, or a time-out). The POSIX
// version is console_posix.cpp.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace stb::cli {

enum class StdStream { In, Out, Err };

bool IsTerminal(StdStream stream);
// Columns of the terminal on standard output; 80 when unknown.
int TerminalColumns();

// The main thread's wait. Ctrl-C (SIGINT) and SIGTERM are turned into events here: the handler
// only records the signal and wakes the waiter, and the main thread decides what to do. SIGPIPE is
// ignored so a closed output pipe shows as a failed write instead of killing the program halfway
// through a flash. One instance at a time; it restores the previous handlers when destroyed.
class CConsoleEvents {
 public:
  CConsoleEvents();
  ~CConsoleEvents();
  CConsoleEvents(const CConsoleEvents&) = delete;
  CConsoleEvents& operator=(const CConsoleEvents&) = delete;

  // Any thread: ends the current or next Wait().
  void Wake();

  struct Woken {
    int signal = 0;           // the last signal received since the previous Wait, 0 for none
    bool inputReady = false;  // standard input has a line, or has ended
  };
  // Sleeps until Wake(), a signal, input (only when watchInput) or the time-out (none: no limit).
  Woken Wait(std::optional<std::chrono::milliseconds> timeout, bool watchInput);

  // After Wait() said inputReady: the next line typed, without its line end; nothing when the
  // input has ended (or failed). Reads only what is there, so it never blocks.
  std::optional<std::string> TakeInputLine(bool& ended);

 private:
  std::string m_pendingInput;
};

}  // namespace stb::cli
