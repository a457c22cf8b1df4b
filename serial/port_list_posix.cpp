// The port list on POSIX systems: the Linux device tree, with the serial driver asked whether a
// built-in UART is really there.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#ifdef __linux__
#include <linux/serial.h>
#endif

#include "serial/port_list.h"

namespace stb {

namespace {

bool AnswersAsUart(const std::string& device) {
#ifdef __linux__
  const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // A port we may not open, or one in use, is still a port: opening it later says why not.
    return errno == EACCES || errno == EPERM || errno == EBUSY;
  }
  serial_struct info{};
  const bool present = ::ioctl(fd, TIOCGSERIAL, &info) != 0 || info.type != PORT_UNKNOWN;
  ::close(fd);
  return present;
#else
  (void)device;
  return true;
#endif
}

}  // namespace

std::vector<SerialPortEntry> ListSerialPorts() { return ScanSerialPorts(PortScanRoots{}, AnswersAsUart); }

}  // namespace stb
