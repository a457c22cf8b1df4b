// The port list on Linux: the serial devices of the /dev and /sys/class/tty trees, with the serial
// driver asked whether a built-in UART is really there.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include <linux/serial.h>

#include "serial/port_list.h"
#include "serial/port_list_linux.h"

namespace stb {

namespace {

namespace fs = std::filesystem;

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// The entries of a folder; none when it is missing or unreadable (never throws).
std::vector<fs::path> Entries(const fs::path& folder) {
  std::vector<fs::path> entries;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    entries.push_back(it->path());
  return entries;
}

// The resolved device path, or empty when the link leads nowhere.
std::string Resolved(const fs::path& path) {
  std::error_code error;
  const fs::path real = fs::canonical(path, error);
  return error ? std::string{} : real.string();
}

bool AnswersAsUart(const std::string& device) {
  const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // A port we may not open, or one in use, is still a port: opening it later says why not.
    return errno == EACCES || errno == EPERM || errno == EBUSY;
  }
  serial_struct info{};
  const bool present = ::ioctl(fd, TIOCGSERIAL, &info) != 0 || info.type != PORT_UNKNOWN;
  ::close(fd);
  return present;
}

}  // namespace

std::vector<SerialPortEntry> ScanSerialPorts(const PortScanRoots& roots, const UartCheck& isUart) {
  std::vector<SerialPortEntry> found;

  // Adapters first: their by-id names say which adapter is which.
  for (const auto& link : Entries(roots.dev / "serial" / "by-id")) {
    const std::string device = Resolved(link);
    if (!device.empty()) found.push_back({device, link.filename().string()});
  }

  for (const auto& node : Entries(roots.dev)) {
    const std::string name = node.filename().string();
    bool wanted = StartsWith(name, "ttyUSB") || StartsWith(name, "ttyACM");
    if (!wanted && StartsWith(name, "ttyS")) {
      // Most ttyS nodes are placeholders without a UART behind them.
      std::error_code missing;
      wanted = fs::exists(roots.sysTty / name / "device" / "driver", missing) &&
               (!isUart || isUart(node.string()));
    }
    if (!wanted) continue;
    const std::string device = Resolved(node);
    if (!device.empty()) found.push_back({device, name});
  }
  return SortedWithoutDuplicates(std::move(found));
}

std::string PortDeviceName(const std::string& typed) { return typed; }

std::vector<SerialPortEntry> ListSerialPorts() {
  return ScanSerialPorts(PortScanRoots{}, AnswersAsUart);
}

}  // namespace stb
