// stbflash ports: the serial ports of this computer, by the position that --port accepts.
#include <CLI/CLI.hpp>

#include <cstdio>

#include "cli/commands.h"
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
    std::printf("%4zu  %-21s  %s\n", i, ports[i].device.c_str(), ports[i].description.c_str());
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
