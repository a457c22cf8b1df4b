// stbflash ports: the serial ports of this computer, by the position that --port accepts. A port
// this user may not open is marked, and what grants access is said below the list.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <map>
#include <string>

#include "cli/commands.h"
#include "cli/console_io.h"
#include "serial/port_access.h"
#include "serial/port_list.h"

namespace stb::cli {
namespace {

constexpr const char* kNoAccessMark = "  [no access]";

int RunPorts() {
  const std::vector<SerialPortEntry> ports = ListSerialPorts();
  if (ports.empty()) {
    std::printf("no serial ports found\n");
    return kExitOk;
  }
  std::map<std::string, std::string> deniedByHint;  // what grants access -> the ports it concerns
  std::printf("port  device                 description\n");
  for (std::size_t i = 0; i < ports.size(); ++i) {
    std::string position = std::to_string(i);
    if (position.size() < 4) position.insert(0, 4 - position.size(), ' ');
    position += "  ";
    std::string device = ports[i].device;
    if (device.size() < 21) device.resize(21, ' ');
    const PortAccess access = CheckPortAccess(ports[i].device);
    // Descriptions may hold any characters ("USB-Seriell (COM7)").
    WriteText(stdout, position + device + "  " + ports[i].description +
                          (access.allowed ? "" : kNoAccessMark) + "\n");
    if (!access.allowed) {
      std::string& devices = deniedByHint[access.how];
      devices += (devices.empty() ? "" : ", ") + ports[i].device;
    }
  }
  for (const auto& [how, devices] : deniedByHint)
    WriteText(stdout, "\nno access to " + devices + " for this user; " + how + "\n");
  return kExitOk;
}

}  // namespace

void AddPortsCommand(CLI::App& app, int& exitCode) {
  CLI::App* cmd = app.add_subcommand(
      "ports",
      "List the serial ports found, with the position --port accepts for each; ports this user "
      "may not open are marked [no access], with what grants access");
  cmd->callback([&exitCode] { exitCode = RunPorts(); });
}

}  // namespace stb::cli
