// PORT on the command line: a device path (/dev/ttyUSB0, a pseudo-terminal; on Windows COM7, com7
// or \\.\COM12, all named "COM7" or "COM12" from then on), a position in the list `stbflash
// ports` prints, or "sim", the simulated receiver inside the program (simulated_receiver.h).
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "serial/port_list.h"

namespace stb::cli {

struct PortChoice {
  std::string device;   // what is opened
  std::string label;    // how output and JSON name the station: the device ("sim" for --port sim)
  std::string fileTag;  // inserted into a dump file's name: the position, or the device's last name
};

// A choice, or the reason the argument names no port.
std::variant<PortChoice, std::string> ResolvePort(const std::string& argument,
                                                  const std::vector<SerialPortEntry>& ports);

// OUTPUT with "-TAG" put before its extension ("flash.bin" + "2" -> "flash-2.bin"); used when
// several stations dump at once, so each writes its own file.
std::string TaggedPath(const std::string& path, const std::string& tag);

}  // namespace stb::cli
