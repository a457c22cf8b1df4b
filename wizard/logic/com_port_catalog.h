// The port list of the wizard on Windows: "COM1" to "COM8" first, as the wizard has always listed
// them (opened by number, whether or not they exist), then every higher COM port that exists
// (USB adapters are seldom below COM9). A port that exists is shown by the name Windows shows for
// it, as `stbflash ports` does ("USB-SERIAL CH340 (COM12)"); one of the eight that does not is
// its bare name.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "serial/port_list.h"
#include "wizard/logic/port_catalog.h"

namespace stb::wizard {

class CComPortCatalog final : public IPortCatalog {
 public:
  using Lister = std::function<std::vector<SerialPortEntry>()>;
  explicit CComPortCatalog(Lister lister = ListSerialPorts);

  // Lists the ports again.
  std::vector<std::string> Names() override;
  // The COM name.
  std::string PortOf(int index) override;
  // Empty for the first eight (opened by number), the COM name for a higher port.
  std::string DeviceFor(int index) override;

 private:
  Lister m_lister;
  std::vector<std::string> m_higher;  // devices of the entries after COM8, as last listed
};

// How the list shows a port: its description when that names the port, else the port's name with
// a description beside it; a kernel device name ("\Device\Serial9") says nothing to a technician.
std::string ComPortLabel(const SerialPortEntry& port);

}  // namespace stb::wizard
