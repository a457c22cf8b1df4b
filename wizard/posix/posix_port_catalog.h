// The port list on Linux: the serial ports found on the machine and, last, a simulated receiver
// that runs inside the program on a pseudo-terminal, started the first time it is chosen. Its
// flash is kept in a file between program runs, so a later dump shows what an upgrade wrote.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "serial/port_list.h"
#include "wizard/logic/port_catalog.h"

namespace stb::sim {
class SimReceiver;
struct SimConfig;
}  // namespace stb::sim

namespace stb::wizard {

// Where the simulated receiver keeps its flash: the user's cache folder.
std::string DefaultSimulatorFlashPath();

class CPosixPortCatalog final : public IPortCatalog {
 public:
  using Lister = std::function<std::vector<SerialPortEntry>()>;
  // simulator: the receiver's configuration (its flash file among it).
  CPosixPortCatalog(const sim::SimConfig& simulator, Lister lister = ListSerialPorts);
  ~CPosixPortCatalog() override;

  std::vector<std::string> Names() override;
  std::string DeviceFor(int index) override;

  // The simulated receiver once started, else null.
  sim::SimReceiver* Simulator() const { return m_pSimulator.get(); }

 private:
  std::unique_ptr<sim::SimConfig> m_pConfig;
  Lister m_Lister;
  std::vector<SerialPortEntry> m_Ports;  // as last listed
  std::unique_ptr<sim::SimReceiver> m_pSimulator;
};

}  // namespace stb::wizard
