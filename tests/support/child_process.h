// A program that a test or a benchmark runs as a user's shell would: a process of its own with its
// standard streams redirected, waited for with a time-out, and killed and reaped if it still runs
// when the helper goes, so that no test leaves a process behind.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace stb::test {

// Where one standard stream of the child goes.
struct Redirect {
  enum class Kind { Inherit, Null, File, Pipe };
  Kind kind = Kind::Inherit;
  std::string path;  // File: read for standard input; made or emptied for an output

  static Redirect Inherit() { return {}; }
  static Redirect Null() { return {Kind::Null, {}}; }
  static Redirect ToFile(std::string path) { return {Kind::File, std::move(path)}; }
  static Redirect ToPipe() { return {Kind::Pipe, {}}; }
};

// By default the child reads nothing (never a terminal) and writes where this process writes.
struct ChildStreams {
  Redirect in = Redirect::Null();
  Redirect out = Redirect::Inherit();
  Redirect err = Redirect::Inherit();
};

// How a child ended.
struct ChildExit {
  int code = -1;                        // its exit code; -1 when a signal ended it
  int signal = 0;                       // the signal that ended it; 0 when it exited
  std::chrono::duration<double> cpu{};  // the user and system time it used
};

enum class ChildOutput { Stdout, Stderr };

class ChildProcess {
 public:
  // Starts the program at argv[0] with the rest as its arguments. Throws std::runtime_error when
  // it cannot be started.
  explicit ChildProcess(const std::vector<std::string>& argv, const ChildStreams& streams = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Running() const { return m_pid > 0; }
  void Signal(int signal) const;
  // Ends a piped standard input: the child reads the end of it.
  void CloseStdin();
  // Stops reading a piped output: the child's next write to it fails (a closed pipe).
  void CloseOutput(ChildOutput which);

  // From a piped output: up to a line end (not kept) or the end of the stream, each byte awaited
  // at most timeout.
  std::string ReadLine(ChildOutput from, std::chrono::milliseconds timeout);
  // From a piped output: everything up to its end, each byte awaited at most timeout.
  std::string ReadToEnd(ChildOutput from, std::chrono::milliseconds timeout);

  // Waits for the end: at most timeout (nothing when the child still runs then), or for ever.
  std::optional<ChildExit> WaitFor(std::chrono::milliseconds timeout);
  ChildExit Wait();
  // Ends a child that still runs (SIGKILL) and waits for it.
  ChildExit Kill();

 private:
  std::string Read(ChildOutput from, std::chrono::milliseconds timeout, bool oneLine);

  int m_pid = -1;
  int m_stdin = -1;
  int m_stdout = -1;
  int m_stderr = -1;
  ChildExit m_exit;  // once it has ended
};

}  // namespace stb::test
