// The port list of the wizard on Linux: the serial ports found on the machine, each shown as its
// device with the adapter's name beside it ("/dev/ttyUSB0 (usb-FTDI_FT232R_A1B2-if00-port0)") and
// opened by its device path.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "serial/port_list.h"
#include "wizard/logic/port_catalog.h"

namespace stb::wizard {

class CDevicePortCatalog final : public IPortCatalog {
 public:
  using Lister = std::function<std::vector<SerialPortEntry>()>;
  explicit CDevicePortCatalog(Lister lister = ListSerialPorts);

  // Lists the ports again.
  std::vector<std::string> Names() override;
  // The device path.
  std::string PortOf(int index) override;
  // The device path; for a position that names no port, a device that is never a serial port.
  std::string DeviceFor(int index) override;

 private:
  Lister m_lister;
  std::vector<SerialPortEntry> m_ports;  // as last listed
};

}  // namespace stb::wizard
