// The serial ports of this computer, for the port choice of the front ends: device path and a
// description a technician recognises (an adapter's by-id name where there is one).
#pragma once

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

// A port as the user typed it, named as the list names it: on Windows "com7" and "\\.\COM7" are
// "COM7"; elsewhere the name is kept as it is.
std::string PortDeviceName(const std::string& typed);

// The parts of the listing that need no hardware.

// Orders names with their digit runs compared as numbers: "ttyUSB2" < "ttyUSB10".
bool NaturalLess(std::string_view a, std::string_view b);
// Keeps the first entry of each device (so an earlier, better description wins), sorted naturally.
std::vector<SerialPortEntry> SortedWithoutDuplicates(std::vector<SerialPortEntry> entries);

}  // namespace stb
