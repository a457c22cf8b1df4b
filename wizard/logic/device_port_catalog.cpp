#include "wizard/logic/device_port_catalog.h"

#include <utility>

namespace stb::wizard {

namespace {

// Opened for a choice of no port: it always exists and is never a serial port, so the connect
// phase reports that the port can not be opened, and no real port is touched.
constexpr const char* kUnusableDevice = "/dev/null";

}  // namespace

CDevicePortCatalog::CDevicePortCatalog(Lister lister) : m_lister(std::move(lister)) {}

std::vector<std::string> CDevicePortCatalog::Names() {
  m_ports = m_lister ? m_lister() : std::vector<SerialPortEntry>{};
  std::vector<std::string> names;
  for (const SerialPortEntry& port : m_ports)
    names.push_back(port.description.empty() || port.description == port.device
                        ? port.device
                        : port.device + " (" + port.description + ")");
  return names;
}

std::string CDevicePortCatalog::PortOf(int index) {
  return index >= 0 && index < static_cast<int>(m_ports.size()) ? m_ports[index].device
                                                                : std::string{};
}

std::string CDevicePortCatalog::DeviceFor(int index) {
  const std::string device = PortOf(index);
  return device.empty() ? kUnusableDevice : device;
}

}  // namespace stb::wizard
