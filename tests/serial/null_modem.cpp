// null_modem: two pseudo-terminals joined like two serial ports by a null-modem cable, for testing
// a serial backend that runs elsewhere (the Windows build under wine, whose COM5 and COM6 are
// mapped to the two devices). Prints the two devices on its first line, then carries every byte
// written to one device to the other, both ways, until it is ended by SIGTERM or SIGINT.
//
// It keeps each device open itself, raw, so that the line stays up between the openings of the
// program under test (a pseudo-terminal whose last user closes it hangs up its other end).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace {

struct End {
  int master = -1;
  int slave = -1;
  std::string device;
};

bool OpenEnd(End& end) {
  end.master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (end.master < 0 || ::grantpt(end.master) != 0 || ::unlockpt(end.master) != 0) return false;
  char device[128];
  if (::ptsname_r(end.master, device, sizeof device) != 0) return false;
  end.device = device;
  end.slave = ::open(device, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (end.slave < 0) return false;
  termios tio{};
  if (::tcgetattr(end.slave, &tio) != 0) return false;
  ::cfmakeraw(&tio);
  return ::tcsetattr(end.slave, TCSANOW, &tio) == 0;
}

// Writes all of bytes to fd; false when the other side is gone for good.
bool WriteAll(int fd, const char* bytes, ssize_t count) {
  while (count > 0) {
    const ssize_t n = ::write(fd, bytes, static_cast<std::size_t>(count));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd out{fd, POLLOUT, 0};
      ::poll(&out, 1, 100);
      continue;
    }
    if (n <= 0) return false;
    bytes += n;
    count -= n;
  }
  return true;
}

volatile sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

}  // namespace

int main() {
  End ends[2];
  if (!OpenEnd(ends[0]) || !OpenEnd(ends[1])) {
    std::perror("null_modem: no pseudo-terminal");
    return 1;
  }
  std::printf("%s %s\n", ends[0].device.c_str(), ends[1].device.c_str());
  std::fflush(stdout);

  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);

  while (g_stop == 0) {
    pollfd fds[2] = {{ends[0].master, POLLIN, 0}, {ends[1].master, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return 1;
    }
    for (int i = 0; i < 2; ++i) {
      if ((fds[i].revents & POLLIN) == 0) continue;
      char bytes[4096];
      const ssize_t n = ::read(ends[i].master, bytes, sizeof bytes);
      if (n > 0 && !WriteAll(ends[1 - i].master, bytes, n)) return 1;
    }
  }
  return 0;
}
