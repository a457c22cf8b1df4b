// The serial ports of this computer, for the port choice of the front ends: device path and a
// description a technician recognises (an adapter's by-id name where there is one).
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace stb {

struct SerialPortEntry {
  std::string device;
  std::string description;
  bool operator==(const SerialPortEntry&) const = default;
};

// The ports found now, sorted naturally by device (ttyS2 before ttyS10), each device once.
std::vector<SerialPortEntry> ListSerialPorts();

// The parts of the listing that need no hardware.

// Orders names with their digit runs compared as numbers: "ttyUSB2" < "ttyUSB10".
bool NaturalLess(std::string_view a, std::string_view b);
// Keeps the first entry of each device (so an earlier, better description wins), sorted naturally.
std::vector<SerialPortEntry> SortedWithoutDuplicates(std::vector<SerialPortEntry> entries);

// Where a Linux-like system shows its devices; tests point these at a made-up tree.
struct PortScanRoots {
  std::filesystem::path dev{"/dev"};
  std::filesystem::path sysTty{"/sys/class/tty"};
};
// Says whether a built-in UART device (ttyS*) with a bound driver is really there.
using UartCheck = std::function<bool(const std::string& device)>;
// The by-id links (resolved, described by their link name), ttyUSB* and ttyACM* devices, and the
// ttyS* devices that have a driver and pass isUart; sorted and without duplicates.
std::vector<SerialPortEntry> ScanSerialPorts(const PortScanRoots& roots, const UartCheck& isUart);

}  // namespace stb
