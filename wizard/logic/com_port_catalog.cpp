#include "wizard/logic/com_port_catalog.h"

#include <utility>

#include "serial/com_port_name.h"

namespace stb::wizard {

namespace {

// The ports listed by number, always.
constexpr int kNumberedPorts = 8;

}  // namespace

CComPortCatalog::CComPortCatalog(Lister lister) : m_lister(std::move(lister)) {}

std::vector<std::string> CComPortCatalog::Names() {
  std::vector<std::string> names;
  for (int n = 1; n <= kNumberedPorts; ++n) names.push_back(ComPortName(n));
  m_higher.clear();
  for (const SerialPortEntry& port : m_lister()) {
    const auto number = ComPortNumber(port.device);
    if (!number) continue;
    if (*number <= kNumberedPorts) {
      names[static_cast<std::size_t>(*number - 1)] =
          ComPortLabel({ComPortName(*number), port.description});
      continue;
    }
    m_higher.push_back(ComPortName(*number));
    names.push_back(ComPortLabel(port));
  }
  return names;
}

std::string CComPortCatalog::PortOf(int index) {
  if (index < 0) return {};
  if (index < kNumberedPorts) return ComPortName(index + 1);
  return DeviceFor(index);
}

std::string CComPortCatalog::DeviceFor(int index) {
  if (index < kNumberedPorts) return {};
  const auto higher = static_cast<std::size_t>(index - kNumberedPorts);
  return higher < m_higher.size() ? m_higher[higher] : std::string{};
}

std::string ComPortLabel(const SerialPortEntry& port) {
  const std::string& name = port.device;
  const std::string& description = port.description;
  if (description.empty() || description == name || description.starts_with('\\')) return name;
  if (description.find(name) != std::string::npos) return description;
  return description + " (" + name + ")";
}

}  // namespace stb::wizard
