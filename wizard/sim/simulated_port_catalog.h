// The last entry of both wizards' port lists: "Simulated receiver", a receiver that runs inside the
// program on a line of its own (no serial port, no pseudo-terminal), started the first time it is
// chosen. The entries before it are the machine's ports, as the catalog underneath lists them. Its
// flash is kept in a file between program runs, so a later dump shows what an upgrade wrote.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "wizard/logic/port_catalog.h"

namespace stb::sim {
class SimReceiver;
struct SimConfig;
}  // namespace stb::sim

namespace stb::wizard {

// Where the simulated receiver keeps its flash: the user's cache folder (on Windows the local
// application data).
std::string DefaultSimulatorFlashPath();

class CSimulatedPortCatalog final : public IPortCatalog {
 public:
  // machine: the machine's ports, listed first. simulator: the receiver's configuration (its flash
  // file among it). lineName: the line it is served on (one per name in a program).
  CSimulatedPortCatalog(IPortCatalog& machine, const sim::SimConfig& simulator,
                        std::string lineName = "simulated-receiver");
  ~CSimulatedPortCatalog() override;

  std::vector<std::string> Names() override;
  std::string PortOf(int index) override;
  std::string DeviceFor(int index) override;

  // The simulated receiver once started, else null.
  sim::SimReceiver* Simulator() const { return m_simulator.get(); }

 private:
  bool IsSimulator(int index) const { return index == m_machinePorts; }

  IPortCatalog& m_machine;
  std::unique_ptr<sim::SimConfig> m_config;
  std::string m_lineName;
  int m_machinePorts = 0;  // as last listed
  std::unique_ptr<sim::SimReceiver> m_simulator;
};

}  // namespace stb::wizard
