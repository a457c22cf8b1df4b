#include "wizard/logic/port_catalog.h"

namespace stb::wizard {

std::vector<std::string> CNumberedPortCatalog::Names() {
  std::vector<std::string> names;
  for (int n = 1; n <= 8; ++n) names.push_back("COM" + std::to_string(n));
  return names;
}

std::string CNumberedPortCatalog::PortOf(int index) {
  return index >= 0 && index < 8 ? "COM" + std::to_string(index + 1) : std::string{};
}

std::string CNumberedPortCatalog::DeviceFor(int) { return {}; }

}  // namespace stb::wizard
