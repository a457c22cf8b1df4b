#include "wizard/posix/posix_port_catalog.h"

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>

#include "sim/flash_file.h"
#include "sim/sim_receiver.h"
#include "wizard/logic/wizard_texts.h"

namespace stb::wizard {

namespace {

// Opened when the simulated receiver could not start: it always exists and is never a serial
// port, so the connect phase reports "Can not open serial port!" and no real port is touched.
constexpr const char* kUnusableDevice = "/dev/null";

}  // namespace

std::string DefaultSimulatorFlashPath() {
  namespace fs = std::filesystem;
  fs::path cache;
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg != nullptr && *xdg != '\0')
    cache = xdg;
  else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
    cache = fs::path(home) / ".cache";
  else
    cache = fs::temp_directory_path();
  return (cache / "stbflash" / "simulated-receiver.bin").string();
}

CPosixPortCatalog::CPosixPortCatalog(const sim::SimConfig& simulator, Lister lister)
    : m_pConfig(std::make_unique<sim::SimConfig>(simulator)), m_Lister(std::move(lister)) {}

CPosixPortCatalog::~CPosixPortCatalog() = default;

std::vector<std::string> CPosixPortCatalog::Names() {
  m_Ports = m_Lister ? m_Lister() : std::vector<SerialPortEntry>{};
  std::vector<std::string> names;
  for (const SerialPortEntry& port : m_Ports)
    names.push_back(port.description.empty() || port.description == port.device
                        ? port.device
                        : port.device + " (" + port.description + ")");
  names.emplace_back(text::kSimulatedReceiver);
  return names;
}

std::string CPosixPortCatalog::DeviceFor(int index) {
  if (index >= 0 && index < static_cast<int>(m_Ports.size())) return m_Ports[index].device;
  if (index != static_cast<int>(m_Ports.size())) return kUnusableDevice;
  if (!m_pSimulator) {
    try {
      sim::SimConfig config = *m_pConfig;
      if (!config.flashPath.empty()) {
        std::filesystem::create_directories(std::filesystem::path(config.flashPath).parent_path());
        config.flash = sim::LoadFlashFile(config.flashPath, sim::FlashSizeOf(config));
      }
      m_pSimulator = std::make_unique<sim::SimReceiver>(std::move(config));
    } catch (const std::exception& e) {
      std::cerr << "The simulated receiver could not start: " << e.what() << '\n';
      return kUnusableDevice;
    }
  }
  return m_pSimulator->DevicePath();
}

}  // namespace stb::wizard
