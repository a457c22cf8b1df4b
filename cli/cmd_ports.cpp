// stbflash ports: the serial ports of this computer, by the position that --port accepts.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>

#include "cli/commands.h"
#include "cli/console_io.h"
#include "serial/port_list.h"

namespace stb::cli {
namespace {

int RunPorts() {
  const std::vector<SerialPortEntry> ports = ListSerialPorts();
  if (ports.empty()) {
    std::printf("no serial ports found\n");
    return kExitOk;
  }
  std::printf("port  device                 description\n");
  for (std::size_t i = 0; i < ports.size(); ++i) {
    std::string position = std::to_string(i);
    if (position.size() < 4) position.insert(0, 4 - position.size(), ' ');
    position += "  ";
    std::string device = ports[i].device;
    if (device.size() < 21) device.resize(21, ' ');
    // Descriptions may hold any characters ("USB-Seriell (COM7)").
    WriteText(stdout, position + device + "  " + ports[i].description + "\n");
  }
  return kExitOk;
}

}  // namespace

void AddPortsCommand(CLI::App& app, int& exitCode) {
  CLI::App* cmd = app.add_subcommand(
      "ports", "List the serial ports found, with the position --port accepts for each");
  cmd->callback([&exitCode] { exitCode = RunPorts(); });
}

}  // namespace stb::cli
