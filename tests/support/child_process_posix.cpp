#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"

extern char** environ;

namespace stb::test {

namespace {

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Sets up one standard stream of the child. For a pipe, returns the parent's end and adds the
// child's end to childEnds, which the parent closes once the child has started.
int Arrange(posix_spawn_file_actions_t& actions, int fd, const Redirect& redirect,
            std::vector<int>& childEnds) {
  const bool input = fd == STDIN_FILENO;
  switch (redirect.kind) {
    case Redirect::Kind::Inherit:
      return -1;
    case Redirect::Kind::Null:
      posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", input ? O_RDONLY : O_WRONLY, 0);
      return -1;
    case Redirect::Kind::File:
      posix_spawn_file_actions_addopen(&actions, fd, redirect.path.c_str(),
                                       input ? O_RDONLY : O_WRONLY | O_CREAT | O_TRUNC, 0644);
      return -1;
    case Redirect::Kind::Pipe:
      break;
  }
  int ends[2];
  // Close-on-exec: neither end leaks into this child's other streams or into other children.
  if (::pipe2(ends, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category());
  const int childEnd = input ? ends[0] : ends[1];
  childEnds.push_back(childEnd);
  posix_spawn_file_actions_adddup2(&actions, childEnd, fd);
  return input ? ends[1] : ends[0];
}

ChildExit ExitOf(int status, const rusage& usage) {
  ChildExit exit;
  if (WIFEXITED(status)) exit.code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) exit.signal = WTERMSIG(status);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  exit.cpu = std::chrono::duration<double>(seconds(usage.ru_utime) + seconds(usage.ru_stime));
  return exit;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const ChildStreams& streams) {
  if (argv.empty()) throw std::invalid_argument("a child process needs a program");
  std::vector<std::string> copy = argv;
  std::vector<char*> pointers;
  for (std::string& a : copy) pointers.push_back(a.data());
  pointers.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  std::vector<int> childEnds;
  int started = EINVAL;
  try {
    m_stdin = Arrange(actions, STDIN_FILENO, streams.in, childEnds);
    m_stdout = Arrange(actions, STDOUT_FILENO, streams.out, childEnds);
    m_stderr = Arrange(actions, STDERR_FILENO, streams.err, childEnds);
    started = ::posix_spawn(&m_pid, pointers[0], &actions, nullptr, pointers.data(), environ);
  } catch (const std::system_error& error) {
    started = error.code().value();
  }
  posix_spawn_file_actions_destroy(&actions);
  // The child holds its ends now; ours would keep its output from ever ending.
  for (int& end : childEnds) CloseFd(end);
  if (started != 0) {
    m_pid = -1;
    CloseFd(m_stdin);
    CloseFd(m_stdout);
    CloseFd(m_stderr);
    throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(started));
  }
}

ChildProcess::~ChildProcess() {
  if (Running()) Kill();
  CloseFd(m_stdin);
  CloseFd(m_stdout);
  CloseFd(m_stderr);
}

void ChildProcess::Signal(int signal) const {
  if (Running()) ::kill(m_pid, signal);
}

void ChildProcess::CloseStdin() { CloseFd(m_stdin); }

void ChildProcess::CloseOutput(ChildOutput which) {
  CloseFd(which == ChildOutput::Stdout ? m_stdout : m_stderr);
}

std::string ChildProcess::ReadLine(ChildOutput from, std::chrono::milliseconds timeout) {
  return Read(from, timeout, true);
}

std::string ChildProcess::ReadToEnd(ChildOutput from, std::chrono::milliseconds timeout) {
  return Read(from, timeout, false);
}

std::string ChildProcess::Read(ChildOutput from, std::chrono::milliseconds timeout, bool oneLine) {
  const int fd = from == ChildOutput::Stdout ? m_stdout : m_stderr;
  std::string text;
  if (fd < 0) return text;
  for (;;) {
    pollfd ready{fd, POLLIN, 0};
    const int n = ::poll(&ready, 1, static_cast<int>(timeout.count()));
    if (n < 0 && errno == EINTR) continue;
    char c = 0;
    // One byte at a time: what follows the line stays in the pipe for the next read.
    if (n <= 0 || ::read(fd, &c, 1) != 1) break;
    if (oneLine && c == '\n') break;
    text.push_back(c);
  }
  return text;
}

std::optional<ChildExit> ChildProcess::WaitFor(std::chrono::milliseconds timeout) {
  if (!Running()) return m_exit;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    rusage usage{};
    const pid_t done = ::wait4(m_pid, &status, WNOHANG, &usage);
    if (done == m_pid) {
      m_pid = -1;
      m_exit = ExitOf(status, usage);
      return m_exit;
    }
    if (done < 0 && errno != EINTR) {  // not our child any more: nothing to wait for
      m_pid = -1;
      return m_exit;
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

ChildExit ChildProcess::Wait() {
  while (Running()) {
    int status = 0;
    rusage usage{};
    const pid_t done = ::wait4(m_pid, &status, 0, &usage);
    if (done == m_pid) {
      m_exit = ExitOf(status, usage);
      m_pid = -1;
    } else if (done < 0 && errno != EINTR) {
      m_pid = -1;
    }
  }
  return m_exit;
}

ChildExit ChildProcess::Kill() {
  Signal(SIGKILL);
  return Wait();
}

}  // namespace stb::test
