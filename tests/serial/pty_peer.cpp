#include "tests/serial/pty_peer.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <thread>

namespace stb::test {

PtyPeer::PtyPeer() {
  m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
    throw std::runtime_error("no pseudo-terminal");
  m_device = ::ptsname(m_master);
  if (::pipe(m_stop) != 0) throw std::runtime_error("no pipe");
}

PtyPeer::~PtyPeer() {
  Stop();
  ::close(m_stop[0]);
  ::close(m_stop[1]);
  if (m_master >= 0) ::close(m_master);
}

std::unique_ptr<ISerialBackend> PtyPeer::MakeBackend() const { return MakeSystemSerialBackend(); }

bool PtyPeer::HangUp() {
  Stop();
  if (m_master >= 0) ::close(m_master);
  m_master = -1;
  return true;
}

namespace {

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

std::string PtyPeer::Escaped(std::string_view bytes) const {
  if (!m_marking) return std::string(bytes);
  std::string read;
  for (const char c : bytes) {
    if (c == '\xFF') read += '\xFF';
    read += c;
  }
  return read;
}

void PtyPeer::Send(std::string_view bytes) {
  if (m_master < 0) return;  // hung up
  if (!WriteAll(m_master, Escaped(bytes)))
    throw std::runtime_error("write to the pseudo-terminal failed");
}

bool PtyPeer::SendDamaged(char byte) {
  if (m_master < 0) return true;  // hung up
  if (!m_marking) {
    termios tio{};
    // Set from the master, the settings are the device's (the port keeps this bit when it applies
    // its own on a pseudo-terminal).
    if (::tcgetattr(m_master, &tio) != 0) throw std::runtime_error("tcgetattr on the master");
    tio.c_lflag |= EXTPROC;
    if (::tcsetattr(m_master, TCSANOW, &tio) != 0) throw std::runtime_error("tcsetattr");
    m_marking = true;
  }
  if (!WriteAll(m_master, std::string{'\xFF', '\0', byte}))
    throw std::runtime_error("write to the pseudo-terminal failed");
  return true;
}

std::string PtyPeer::Take(std::size_t count, std::chrono::milliseconds timeout) {
  std::string got;
  if (m_master < 0) return got;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (got.size() < count) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd fd{m_master, POLLIN, 0};
    if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) break;
    if ((fd.revents & POLLIN) == 0) {  // the port side is not open (yet)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    char buffer[4096];
    const ssize_t n = ::read(m_master, buffer, std::min(sizeof buffer, count - got.size()));
    if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

void PtyPeer::Answer(Responder responder) {
  Stop();
  if (m_master < 0) return;
  m_responder = std::move(responder);
  m_thread = std::thread([this] { Run(); });
}

void PtyPeer::Stop() {
  if (!m_thread.joinable()) return;
  const char token = 1;
  (void)!::write(m_stop[1], &token, 1);
  m_thread.join();
  char drain;
  (void)!::read(m_stop[0], &drain, 1);
}

void PtyPeer::Run() {
  for (;;) {
    pollfd fds[2] = {{m_master, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    if ((fds[0].revents & POLLIN) == 0) {  // nobody on the port side: wait for it
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    char buffer[256];
    const ssize_t n = ::read(m_master, buffer, sizeof buffer);
    if (n <= 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    for (ssize_t i = 0; i < n; ++i) {
      {
        std::lock_guard lock(m_mutex);
        m_received.push_back(buffer[i]);
        m_times.push_back(std::chrono::steady_clock::now());
      }
      m_arrived.notify_all();
      const std::string reply = m_responder(buffer[i]);
      WriteAll(m_master, Escaped(reply));  // a port closed meanwhile just misses the answer
    }
  }
}

std::string PtyPeer::Received() const {
  std::lock_guard lock(m_mutex);
  return m_received;
}

std::vector<std::chrono::steady_clock::time_point> PtyPeer::ReceivedTimes() const {
  std::lock_guard lock(m_mutex);
  return m_times;
}

bool PtyPeer::WaitReceived(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(m_mutex);
  return m_arrived.wait_for(lock, timeout, [&] { return m_received.size() >= count; });
}

}  // namespace stb::test
