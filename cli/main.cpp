// stbflash: upgrades, or reads back, the flash of digital satellite receivers through the
// receiver's boot monitor over an RS-232 line.
#include <CLI/CLI.hpp>

#include "cli/commands.h"
#include "cli/message_line.h"

int main(int argc, char** argv) {
  CLI::App app{"Upgrades, or reads back, the flash of digital satellite receivers over RS-232.",
               "stbflash"};
  app.require_subcommand(1);
  // Usage errors take the form of every other message (subcommands inherit it).
  app.failure_message([](const CLI::App* command, const CLI::Error& e) {
    return stb::cli::ProgramMessageLine(CLI::FailureMessage::simple(command, e));
  });
  int exitCode = stb::cli::kExitOk;
  stb::cli::AddInfoCommand(app, exitCode);
  stb::cli::AddPortsCommand(app, exitCode);
  stb::cli::AddUpgradeCommand(app, exitCode);
  stb::cli::AddDumpCommand(app, exitCode);
  stb::cli::AddVerifyCommand(app, exitCode);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // Help and version requests end well; every other parse failure is a usage error.
    return app.exit(e) == 0 ? stb::cli::kExitOk : stb::cli::kExitUsage;
  }
  return exitCode;
}
