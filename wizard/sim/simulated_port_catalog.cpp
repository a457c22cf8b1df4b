#include "wizard/sim/simulated_port_catalog.h"

#include <exception>
#include <filesystem>
#include <iostream>

#include "base/native_file.h"
#include "serial/memory_line.h"
#include "sim/flash_file.h"
#include "sim/sim_receiver.h"
#include "wizard/logic/wizard_texts.h"

namespace stb::wizard {

CSimulatedPortCatalog::CSimulatedPortCatalog(IPortCatalog& machine, const sim::SimConfig& simulator,
                                             std::string lineName)
    : m_machine(machine),
      m_config(std::make_unique<sim::SimConfig>(simulator)),
      m_lineName(std::move(lineName)) {}

CSimulatedPortCatalog::~CSimulatedPortCatalog() = default;

std::vector<std::string> CSimulatedPortCatalog::Names() {
  std::vector<std::string> names = m_machine.Names();
  m_machinePorts = static_cast<int>(names.size());
  names.emplace_back(text::kSimulatedReceiver);
  return names;
}

std::string CSimulatedPortCatalog::PortOf(int index) {
  return IsSimulator(index) ? std::string(text::kSimulatedReceiver) : m_machine.PortOf(index);
}

std::string CSimulatedPortCatalog::DeviceFor(int index) {
  if (!IsSimulator(index)) return m_machine.DeviceFor(index);
  const std::string device = std::string(kMemoryLinePrefix) + m_lineName;
  if (!m_simulator) {
    try {
      sim::SimConfig config = *m_config;
      if (!config.flashPath.empty()) {
        std::filesystem::create_directories(PathFromUtf8(config.flashPath).parent_path());
        config.flash = sim::LoadFlashFile(config.flashPath, sim::FlashSizeOf(config));
      }
      m_simulator = std::make_unique<sim::SimReceiver>(std::move(config), m_lineName);
    } catch (const std::exception& e) {
      // Its line does not exist then: the connect phase finds no such port and says so.
      std::cerr << "The simulated receiver could not start: " << e.what() << '\n';
    }
  }
  return device;
}

}  // namespace stb::wizard
