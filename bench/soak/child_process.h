// A program run as a child process, with its output in files and a hard time-out: the soak's way
// of running stbsim and stbflash exactly as a user would, each in a process of its own.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace stb::soak {

class CChildProcess {
 public:
  // Starts args[0] with stdin from /dev/null (or a pipe kept open, to be closed by CloseInput),
  // stdout to outPath and stderr to errPath. Throws std::runtime_error when it cannot start.
  CChildProcess(const std::vector<std::string>& args, const std::string& outPath,
                const std::string& errPath, bool pipeInput = false);
  ~CChildProcess();  // kills a child still running
  CChildProcess(const CChildProcess&) = delete;
  CChildProcess& operator=(const CChildProcess&) = delete;

  struct Ended {
    bool timedOut = false;  // killed after the time-out
    bool exited = false;    // else it died of a signal
    int code = -1;          // exit code or signal number
  };
  // Waits for the end; kills the child (SIGKILL) when it outlives the time-out.
  Ended Wait(std::chrono::milliseconds timeout);
  void Signal(int signal) const;

 private:
  pid_t m_pid = -1;
  int m_input = -1;
};

// The first line a child wrote to path, once there is one, within the time-out; empty otherwise.
std::string FirstLine(const std::string& path, std::chrono::milliseconds timeout);

}  // namespace stb::soak
