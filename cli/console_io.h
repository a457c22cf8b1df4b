// What the command line needs from the operating system beyond standard C++: its arguments and
// console as UTF-8, whether a stream is a terminal and how wide it is, and one place where the main
// thread sleeps until something happens (a message from a worker, a signal, a line typed at the
// terminal, or a time-out). console_posix.cpp and console_win32.cpp are its two sides.
#pragma once

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace stb::cli {

// The program's arguments, without the program's name, as UTF-8. (Windows hands main() its
// arguments in the local code page, where most non-Latin file names are lost; there the UTF-16
// command line is read instead.)
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// For as long as it lives, the console shows the program's UTF-8 output as such and, where it can,
// understands the cursor escapes of the live progress bars; it is left as it was found. Create one
// at the start of main().
class CConsoleSetup {
 public:
  CConsoleSetup();
  ~CConsoleSetup();
  CConsoleSetup(const CConsoleSetup&) = delete;
  CConsoleSetup& operator=(const CConsoleSetup&) = delete;
};

enum class StdStream { In, Out, Err };

// Writes UTF-8 text to a stream. A Windows console gets it as UTF-16, so that every character
// shows whatever the console's code page and C runtime; everything else gets the bytes.
void WriteText(std::FILE* stream, std::string_view text);

// For Out: a terminal on which lines can be redrawn in place (the live progress bars).
bool IsTerminal(StdStream stream);
// Columns of the terminal on standard output; 80 when unknown.
int TerminalColumns();

// The main thread's wait. Ctrl-C (SIGINT) and SIGTERM are turned into events here: the handler
// only records the signal and wakes the waiter, and the main thread decides what to do. SIGPIPE is
// ignored so a closed output pipe shows as a failed write instead of killing the program halfway
// through a flash. On Windows, Ctrl-C and Ctrl-Break arrive as SIGINT, closing the console window
// (or logging off, shutting down) as SIGTERM; for a closing window Windows ends the process once
// its handler returns, so the handler holds the process until this object is destroyed (at most
// about 5 s, which Windows allows), after the stations have closed their ports. One instance at a
// time; it restores the previous handlers when destroyed.
class CConsoleEvents {
 public:
  CConsoleEvents();
  ~CConsoleEvents();
  CConsoleEvents(const CConsoleEvents&) = delete;
  CConsoleEvents& operator=(const CConsoleEvents&) = delete;

  // Any thread: ends the current or next Wait().
  void Wake();

  struct Woken {
    std::vector<int> signals;  // the signals received since the previous Wait, in order
    bool inputReady = false;   // standard input has a line, or has ended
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
