// The Linux side of the port list, apart so that it can be tested on a made-up device tree.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "serial/port_list.h"

namespace stb {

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
