// POSIX side of the console: terminal checks, and the self-pipe that turns signals and wake-ups
// into something poll() can wait on.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "cli/console_io.h"

namespace stb::cli {
namespace {

// Written by the signal handler, so plain ints: the handler may touch nothing else.
int g_pipeRead = -1;
int g_pipeWrite = -1;

constexpr char kWakeByte = 0;

void OnSignal(int signal) {
  const int saved = errno;
  const char byte = static_cast<char>(signal);
  (void)!write(g_pipeWrite, &byte, 1);  // a full pipe already holds a wake-up
  errno = saved;
}

int FdOf(StdStream stream) {
  switch (stream) {
    case StdStream::In:
      return STDIN_FILENO;
    case StdStream::Out:
      return STDOUT_FILENO;
    case StdStream::Err:
      return STDERR_FILENO;
  }
  return -1;
}

struct sigaction g_previousInt {};
struct sigaction g_previousTerm {};
struct sigaction g_previousHup {};
struct sigaction g_previousPipe {};

}  // namespace

// POSIX arguments are bytes, UTF-8 on every system this runs on; terminals take UTF-8 as it is.
std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  return arguments;
}

CConsoleSetup::CConsoleSetup() = default;
CConsoleSetup::~CConsoleSetup() = default;

void WriteText(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
}

bool IsTerminal(StdStream stream) { return isatty(FdOf(stream)) == 1; }

int TerminalColumns() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

CConsoleEvents::CConsoleEvents() {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("cannot create the wake-up pipe");
  for (int fd : fds) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  g_pipeRead = fds[0];
  g_pipeWrite = fds[1];

  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, &g_previousInt);
  sigaction(SIGTERM, &action, &g_previousTerm);
  // A closed terminal ends the run as SIGTERM does: ports let go, temporary files removed.
  sigaction(SIGHUP, &action, &g_previousHup);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &g_previousPipe);
}

CConsoleEvents::~CConsoleEvents() {
  sigaction(SIGINT, &g_previousInt, nullptr);
  sigaction(SIGTERM, &g_previousTerm, nullptr);
  sigaction(SIGHUP, &g_previousHup, nullptr);
  sigaction(SIGPIPE, &g_previousPipe, nullptr);
  close(g_pipeRead);
  close(g_pipeWrite);
  g_pipeRead = g_pipeWrite = -1;
}

void CConsoleEvents::Wake() {
  const char byte = kWakeByte;
  (void)!write(g_pipeWrite, &byte, 1);
}

CConsoleEvents::Woken CConsoleEvents::Wait(std::optional<std::chrono::milliseconds> timeout,
                                           bool watchInput) {
  pollfd fds[2] = {{g_pipeRead, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
  const int waitMs = timeout ? static_cast<int>(timeout->count()) : -1;
  Woken woken;
  int ready = poll(fds, watchInput ? 2 : 1, waitMs);
  if (ready < 0) return woken;  // EINTR: the handler has written to the pipe; seen next time
  if (fds[0].revents != 0) {
    char bytes[64];
    ssize_t n;
    while ((n = read(g_pipeRead, bytes, sizeof bytes)) > 0) {
      for (ssize_t i = 0; i < n; ++i)
        if (bytes[i] != kWakeByte) woken.signal = bytes[i];
    }
  }
  woken.inputReady = watchInput && fds[1].revents != 0;
  return woken;
}

std::optional<std::string> CConsoleEvents::TakeInputLine(bool& ended) {
  ended = false;
  char bytes[256];
  const ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
  if (n <= 0) {
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return std::nullopt;
    ended = true;
    return std::nullopt;
  }
  m_pendingInput.append(bytes, static_cast<std::size_t>(n));
  const std::size_t end = m_pendingInput.find('\n');
  if (end == std::string::npos) return std::nullopt;
  std::string line = m_pendingInput.substr(0, end);
  m_pendingInput.erase(0, end + 1);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace stb::cli
