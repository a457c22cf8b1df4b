// The simulated receiver's end of a pseudo-terminal: the master, read and written without
// blocking, a pipe that wakes its poll(), and what the host reads for each byte as the host's input
// settings make it (a damaged byte marked, a good 0xFF doubled...).
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "sim/pseudo_terminal_posix.h"
#include "sim/sim_line_end.h"

namespace stb::sim {
namespace {

class PseudoTerminalEnd final : public ISimLineEnd {
 public:
  PseudoTerminalEnd() {
    if (pipe(m_wake) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
    for (const int fd : m_wake) {
      fcntl(fd, F_SETFD, FD_CLOEXEC);
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
  }
  ~PseudoTerminalEnd() override {
    close(m_wake[0]);
    close(m_wake[1]);
  }

  const std::string& Device() const override { return m_pty.DevicePath(); }

  bool TakeFromHost(Bytes& into, std::string& failure) override {
    std::uint8_t buffer[4096];
    for (;;) {
      const ssize_t n = read(m_pty.Master(), buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
      if (n <= 0) {
        failure = n == 0 ? "the pseudo-terminal closed" : std::strerror(errno);
        return false;
      }
      into.insert(into.end(), buffer, buffer + n);
    }
  }

  void ToHost(std::span<const LineByte> bytes) override {
    if (bytes.empty()) return;
    const HostInput input = m_pty.CurrentHostInput();
    for (const LineByte& out : bytes) input.Deliver(out.byte, out.damaged, m_written);
  }

  bool Flush(std::string& failure) override {
    if (m_written.empty()) return true;
    const ssize_t n = write(m_pty.Master(), m_written.data(), m_written.size());
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return true;
      failure = std::strerror(errno);
      return false;
    }
    m_written.erase(m_written.begin(), m_written.begin() + n);
    return true;
  }

  bool Backlogged() const override { return !m_written.empty(); }

  bool Wait(std::optional<Nanos> deadline, std::string& failure) override {
    pollfd fds[2] = {{m_pty.Master(), static_cast<short>(POLLIN | (Backlogged() ? POLLOUT : 0)), 0},
                     {m_wake[0], POLLIN, 0}};
    int timeoutMs = -1;
    if (deadline) {
      const Nanos left = *deadline - MonotonicNow();
      timeoutMs = left <= 0 ? 0 : static_cast<int>((left + 999'999) / 1'000'000);
    }
    if (poll(fds, 2, timeoutMs) > 0 && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 &&
        (fds[0].revents & (POLLIN | POLLOUT)) == 0) {
      // Cannot happen while the held slave is open; never spin on it if it does.
      failure = "the pseudo-terminal hung up";
      return false;
    }
    if ((fds[1].revents & POLLIN) != 0) {
      char drained[64];
      while (read(m_wake[0], drained, sizeof drained) > 0) {
      }
    }
    return true;
  }

  void Wake() override {
    const char wake = 1;
    (void)!write(m_wake[1], &wake, 1);
  }

 private:
  PseudoTerminal m_pty;
  int m_wake[2] = {-1, -1};
  Bytes m_written;  // what the host reads for bytes already passed on, not yet written
};

}  // namespace

std::unique_ptr<ISimLineEnd> MakePseudoTerminalEnd() {
  return std::make_unique<PseudoTerminalEnd>();
}

}  // namespace stb::sim
