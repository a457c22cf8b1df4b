// The POSIX backend: a termios device opened non-blocking and exclusively, waits done by the kernel
// in (p)poll with a self-pipe beside the device so that Interrupt() wakes them. Received bytes come
// marked by the terminal layer (PARMRK) and are unmarked here, each damaged one reported in its
// place.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#ifdef __linux__
#include <sys/sysmacros.h>
#endif
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "serial/line_settings_posix.h"
#include "serial/marked_input.h"
#include "serial/port_access.h"
#include "serial/serial_backend.h"

namespace stb {

void MakeLineSettings(termios& tio, speed_t speed) {
  tio.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | ISTRIP | INLCR | IGNCR | ICRNL | IXON |
                                        IXOFF | IXANY | IGNPAR);
  tio.c_iflag |= INPCK | PARMRK;
  tio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  tio.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARODD | CSTOPB);
#ifdef CRTSCTS
  tio.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
#endif
#ifdef CMSPAR
  tio.c_cflag &= ~static_cast<tcflag_t>(CMSPAR);
#endif
  tio.c_cflag |= CS8 | PARENB | CLOCAL | CREAD;
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  cfsetispeed(&tio, speed);
  cfsetospeed(&tio, speed);
}

std::string LineSettingsProblem(const termios& wanted, const termios& actual, bool pseudoTerminal) {
  tcflag_t mask = CSIZE | CLOCAL | CREAD | CSTOPB;
#ifdef CRTSCTS
  mask |= CRTSCTS;
#endif
  const bool kept = (actual.c_cflag & mask) == (wanted.c_cflag & mask) &&
                    (actual.c_iflag & (IXON | IXOFF)) == 0 &&
                    (actual.c_lflag & (ICANON | ECHO)) == 0 && actual.c_cc[VMIN] == 0 &&
                    actual.c_cc[VTIME] == 0 && cfgetospeed(&actual) == cfgetospeed(&wanted);
  if (!kept) return "the device does not accept the line settings at this baud rate";
  // Without marks a damaged byte would be read as a good one (or as 0), unnoticed.
  const tcflag_t checks = INPCK | PARMRK;
  if ((actual.c_iflag & (checks | IGNPAR | ISTRIP)) != checks)
    return "the device does not report bytes received with parity errors";
  if (pseudoTerminal) return {};
  if ((actual.c_cflag & PARENB) == 0 || (actual.c_cflag & PARODD) != 0)
    return "the device does not support even parity, which the receiver's line needs (8 data "
           "bits, even parity, 1 stop bit)";
  return {};
}

namespace {

speed_t SpeedFor(int baud) {
  switch (baud) {
    case 1200:
      return B1200;
    case 2400:
      return B2400;
    case 4800:
      return B4800;
    case 9600:
      return B9600;
    case 19200:
      return B19200;
    case 38400:
      return B38400;
    case 57600:
      return B57600;
    case 115200:
      return B115200;
    case 230400:
      return B230400;
#ifdef B460800
    case 460800:
      return B460800;
#endif
#ifdef B921600
    case 921600:
      return B921600;
#endif
    default:
      return B0;
  }
}

OpenError KindOfOpenErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
    case ENOTDIR:
      return OpenError::NoSuchDevice;
    case EACCES:
    case EPERM:
    case EROFS:
      return OpenError::PermissionDenied;
    case EBUSY:
      return OpenError::Busy;
    case EISDIR:
    case ENOTTY:
      return OpenError::NotASerialPort;
    default:
      return OpenError::Other;
  }
}

// device: what a refused access names its hint after, from the device's own group and mode (the
// same hint `stbflash ports` gives).
OpenOutcome Failure(OpenError kind, int error, const std::string& device) {
  OpenOutcome outcome{kind, {}};
  if (kind == OpenError::PermissionDenied) {
    outcome.detail = AccessHintFor(device);
  } else if (kind == OpenError::Other && error != 0) {
    outcome.detail = std::strerror(error);
  }
  return outcome;
}

// A pseudo-terminal carries no parity bit (its driver drops PARENB); the simulated receiver runs on
// one and marks damaged bytes itself. Linux numbers their devices: 136-143 for the Unix 98 slaves,
// 3 for the old BSD ones.
bool IsPseudoTerminal(int fd) {
#ifdef __linux__
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode)) return false;
  const unsigned kind = major(info.st_rdev);
  return (kind >= 136 && kind <= 143) || kind == 3;
#else
  (void)fd;
  return false;
#endif
}

// Waits for events on up to two descriptors until the deadline; the count of ready descriptors,
// 0 on time-out, -1 on failure.
int PollUntil(pollfd* fds, nfds_t count, SerialClock::time_point deadline) {
  for (;;) {
    const auto left = deadline - SerialClock::now();
    if (left <= SerialClock::duration::zero()) return 0;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
#ifdef __linux__
    const timespec timeout{static_cast<time_t>(ns / 1000000000),
                           static_cast<long>(ns % 1000000000)};
    const int ready = ::ppoll(fds, count, &timeout, nullptr);
#else
    const long long ms = (ns + 999999) / 1000000;  // rounded up: never wake before the deadline
    const int ready = ::poll(fds, count, static_cast<int>(ms > 1000000 ? 1000000 : ms));
#endif
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0 && SerialClock::now() < deadline) continue;
    return ready;
  }
}

class PosixSerialBackend final : public ISerialBackend {
 public:
  ~PosixSerialBackend() override { Close(); }

  OpenOutcome Open(const std::string& device, int baud) override {
    const speed_t speed = SpeedFor(baud);
    if (speed == B0)
      return {OpenError::Other, "baud rate " + std::to_string(baud) + " is not supported"};

    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      const int error = errno;
      return Failure(KindOfOpenErrno(error), error, device);
    }
    const OpenOutcome outcome = Configure(fd, speed, device);
    if (outcome.error != OpenError::None) {
      ::close(fd);
      return outcome;
    }
    int wake[2];
    if (::pipe(wake) != 0) {
      const int error = errno;
      ::close(fd);
      return Failure(OpenError::Other, error, device);
    }
    for (const int end : wake) {
      ::fcntl(end, F_SETFD, FD_CLOEXEC);
      ::fcntl(end, F_SETFL, O_NONBLOCK);
    }
    m_fd = fd;
    m_wakeRead = wake[0];
    m_wakeWrite = wake[1];
    return {};
  }

  void Close() override {
    // A pseudo-terminal outlives our close and would keep turning later openers away.
    if (m_fd >= 0) ::ioctl(m_fd, TIOCNXCL);
    for (int* fd : {&m_fd, &m_wakeRead, &m_wakeWrite}) {
      if (*fd >= 0) ::close(*fd);
      *fd = -1;
    }
    m_input.Clear();
  }

  std::size_t Write(const std::uint8_t* data, std::size_t count,
                    SerialClock::time_point deadline) override {
    std::size_t done = 0;
    while (done < count) {
      const ssize_t n = ::write(m_fd, data + done, count - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) break;
      // The output queue is full: wait for room, the deadline or an interrupt.
      pollfd fds[2] = {{m_fd, POLLOUT, 0}, {m_wakeRead, POLLIN, 0}};
      if (PollUntil(fds, 2, deadline) <= 0) break;
      if (fds[1].revents != 0) break;
      if ((fds[0].revents & POLLOUT) == 0) break;  // hung up or failed
    }
    return done;
  }

  std::ptrdiff_t ReadQueued(std::uint8_t* buffer, std::size_t max) override {
    std::size_t count = 0;
    for (;;) {
      // The good bytes before a damaged one go first; the damage is the next call's answer.
      if (count > 0 && m_input.DamagedNext()) return static_cast<std::ptrdiff_t>(count);
      const std::ptrdiff_t taken = m_input.Take(buffer + count, max - count);
      if (taken == CMarkedInput::kDamaged) return kReadDamaged;
      count += static_cast<std::size_t>(taken);
      if (count == max) return static_cast<std::ptrdiff_t>(count);
      // Read about as many raw bytes as are missing, so that what the caller does not ask for
      // stays queued (a mark makes one byte two or three).
      const std::size_t want =
          std::min(m_input.RoomSize(), max - count + (m_input.Incomplete() ? 2 : 0));
      // With VMIN = VTIME = 0 the read returns at once: the queued bytes, or none.
      const ssize_t n = ::read(m_fd, m_input.Room(), want);
      if (n > 0) {
        m_input.Added(static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK || count > 0)
        return static_cast<std::ptrdiff_t>(count);
      return kReadFailed;
    }
  }

  WaitOutcome WaitReadable(SerialClock::time_point deadline) override {
    if (m_input.Ready()) return WaitOutcome::Readable;  // already read from the device
    pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wakeRead, POLLIN, 0}};
    const int ready = PollUntil(fds, 2, deadline);
    if (ready < 0) return WaitOutcome::Failed;
    if (ready == 0) return WaitOutcome::TimedOut;
    if (fds[1].revents != 0) return WaitOutcome::Interrupted;
    // Hung up, failed or gone (an unplugged adapter): waiting again would return at once forever.
    // A hung-up terminal also reports itself readable, but its reads return nothing.
    if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return WaitOutcome::Failed;
    if (fds[0].revents & POLLIN) return WaitOutcome::Readable;
    return WaitOutcome::Failed;
  }

  std::ptrdiff_t QueuedBytes() override {
    int queued = 0;
    if (::ioctl(m_fd, FIONREAD, &queued) != 0) return -1;
    return queued + static_cast<std::ptrdiff_t>(m_input.Held());
  }

  void Interrupt() override {
    if (m_wakeWrite < 0) return;
    const char token = 1;
    // A full pipe already wakes every wait; nothing more to do then.
    while (::write(m_wakeWrite, &token, 1) < 0 && errno == EINTR) {
    }
  }

  void ClearInterrupt() override {
    if (m_wakeRead < 0) return;
    char sink[64];
    while (::read(m_wakeRead, sink, sizeof sink) > 0) {
    }
  }

 private:
  static OpenOutcome Configure(int fd, speed_t speed, const std::string& device) {
    if (!::isatty(fd)) return {OpenError::NotASerialPort, {}};
    // TIOCEXCL turns away later openers, but not one with administrator rights; the advisory lock
    // also stops those, and a second port object in this process.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      return Failure(error == EWOULDBLOCK ? OpenError::Busy : OpenError::Other, error, device);
    }
    ::ioctl(fd, TIOCEXCL);

    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) return {OpenError::NotASerialPort, {}};
    MakeLineSettings(tio, speed);
    const bool pseudoTerminal = IsPseudoTerminal(fd);
#ifdef EXTPROC
    // A pseudo-terminal's other end may mark damaged bytes itself (EXTPROC: the terminal layer
    // passes its bytes as they are). A real device's driver marks them, and the terminal layer must
    // double a good 0xFF so that it is not taken for a mark.
    if (!pseudoTerminal) tio.c_lflag &= ~static_cast<tcflag_t>(EXTPROC);
#endif
    // The C library reports EINVAL when the driver dropped the parity bit (a pseudo-terminal
    // always does) although it took everything else; what the driver kept decides.
    if (::tcsetattr(fd, TCSANOW, &tio) != 0 && errno != EINVAL) {
      const int error = errno;
      return Failure(KindOfOpenErrno(error), error, device);
    }
    termios actual{};
    if (::tcgetattr(fd, &actual) != 0) return {OpenError::NotASerialPort, {}};
    std::string problem = LineSettingsProblem(tio, actual, pseudoTerminal);
    if (!problem.empty()) return {OpenError::Other, std::move(problem)};

    // DTR and RTS stay low, as the receiver has always seen them; a port without modem lines
    // (a pseudo-terminal) refuses the request, which is harmless.
    const int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd, TIOCMBIC, &lines);
    // Whatever came before this open is not the receiver's answer to anything of ours. Only what
    // was received goes: bytes an earlier session wrote and the receiver has not taken yet (the
    // abort marker written just before a close) are the receiver's, and still on their way.
    ::tcflush(fd, TCIFLUSH);
    return {};
  }

  int m_fd = -1;
  int m_wakeRead = -1;
  int m_wakeWrite = -1;
  // Raw bytes read from the device and not yet taken; only the reading thread touches it.
  CMarkedInput m_input;
};

}  // namespace

std::unique_ptr<ISerialBackend> MakeSystemSerialBackend() {
  return std::make_unique<PosixSerialBackend>();
}

// Port numbers name the built-in UARTs: port 1 is /dev/ttyS0.
std::string DeviceForPortNumberOnThisPlatform(int port) {
  if (port < 1) return {};
  return "/dev/ttyS" + std::to_string(port - 1);
}

}  // namespace stb
