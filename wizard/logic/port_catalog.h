// The serial ports page 1 offers: on Windows "COM1" to "COM8", opened by number, and the higher
// ports found; on Linux the ports found on the machine. Both wizards add, last, a simulated
// receiver that is started on demand (wizard/sim).
#pragma once

#include <string>
#include <vector>

namespace stb::wizard {

class IPortCatalog {
 public:
  virtual ~IPortCatalog() = default;
  // The entries of the port list, in order.
  virtual std::vector<std::string> Names() = 0;
  // The port of the entry at index as last listed, whatever the list calls it ("COM3", not the
  // adapter's name): what stays the same while the port is there. Empty for no entry.
  virtual std::string PortOf(int index) = 0;
  // The device to open for the entry at index, or empty to open port number index + 1. Called
  // when the user moves on from page 1 with that entry chosen; may start what the entry needs.
  virtual std::string DeviceFor(int index) = 0;
};

// "COM1" to "COM8", opened by number.
class CNumberedPortCatalog final : public IPortCatalog {
 public:
  std::vector<std::string> Names() override;
  std::string PortOf(int index) override;
  std::string DeviceFor(int index) override;
};

}  // namespace stb::wizard
