// stbflash: upgrades, or reads back, the flash of digital satellite receivers through the
// receiver's boot monitor over an RS-232 line.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "base/version.h"
#include "cli/commands.h"
#include "cli/console_io.h"
#include "cli/message_line.h"

int main(int argc, char** argv) {
  const stb::cli::CConsoleSetup console;
  // CLI11 takes the arguments as C strings: the UTF-8 ones, behind the program's own name.
  std::vector<std::string> arguments = stb::cli::Utf8Arguments(argc, argv);
  std::vector<char*> utf8Argv{argv[0]};
  for (std::string& argument : arguments) utf8Argv.push_back(argument.data());

  CLI::App app{"Upgrades, or reads back, the flash of digital satellite receivers over RS-232.",
               "stbflash"};
  app.set_version_flag("--version", stb::VersionLine("stbflash"),
                       "print the version of this program and exit");
  app.require_subcommand(1);
  // Options are written "--port" on every system; "/x" is a path (wine passes Linux paths so).
  app.allow_windows_style_options(false);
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
    app.parse(static_cast<int>(utf8Argv.size()), utf8Argv.data());
  } catch (const CLI::ParseError& e) {
    // Help and version requests end well; every other parse failure is a usage error.
    exitCode = app.exit(e) == 0 ? stb::cli::kExitOk : stb::cli::kExitUsage;
  }
  // What a command printed must have reached its reader: a full disk or a closed pipe makes a
  // success a failure. (A job says so itself, and fails, as soon as it meets it.)
  std::cout.flush();
  const bool outputLost = !std::cout || std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
  if (outputLost && exitCode == stb::cli::kExitOk) {
    stb::cli::WriteText(
        stderr, stb::cli::ProgramMessageLine("the output stream could not be written") + "\n");
    return stb::cli::kExitFailed;
  }
  return exitCode;
}
