#include "cli/port_argument.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>

#include "base/native_file.h"
#include "cli/simulated_receiver.h"

namespace stb::cli {
namespace {

bool AllDigits(const std::string& s) {
  return !s.empty() &&
         std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

// A name fit for a file name: the device's last path element ("ttyUSB0", "COM12").
std::string DeviceTag(const std::string& device) {
  std::string tag = device;
  const std::size_t slash = tag.find_last_of("/\\");
  if (slash != std::string::npos) tag.erase(0, slash + 1);
  for (char& c : tag)
    if (c == ':' || c == '.') c = '_';
  return tag.empty() ? "port" : tag;
}

}  // namespace

std::variant<PortChoice, std::string> ResolvePort(const std::string& argument,
                                                  const std::vector<SerialPortEntry>& ports) {
  if (argument.empty()) return std::string("an empty port");
  if (argument == kSimulatedPort) {
    const std::string name(kSimulatedPort);
    return PortChoice{SimulatedReceiverDevice(), name, name};
  }
  if (!AllDigits(argument)) {
    const std::string device = PortDeviceName(argument);
    return PortChoice{device, device, DeviceTag(device)};
  }
  std::size_t position = 0;
  const auto [end, error] =
      std::from_chars(argument.data(), argument.data() + argument.size(), position);
  if (error != std::errc() || end != argument.data() + argument.size() ||
      position >= ports.size()) {
    return "no port at position " + argument + " (" + std::to_string(ports.size()) +
           " found; see `stbflash ports`)";
  }
  return PortChoice{ports[position].device, ports[position].device, argument};
}

std::string TaggedPath(const std::string& path, const std::string& tag) {
  const std::filesystem::path p = PathFromUtf8(path);
  std::filesystem::path tagged = p.parent_path() / PathFromUtf8(Utf8FromPath(p.stem()) + "-" + tag);
  tagged += p.extension();
  return Utf8FromPath(tagged);
}

}  // namespace stb::cli
