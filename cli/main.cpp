// stbflash: upgrades, or reads back, the flash of digital satellite receivers through the
// receiver's boot monitor over an RS-232 line.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "base/version.h"
#include "cli/commands.h"
#include "cli/console_io.h"
#include "cli/help_format.h"
#include "cli/message_line.h"

namespace {

// The command names the word where a command goes, when it is none of them; empty otherwise. The
// program's own options take no value, so the first word that is no option is the command.
std::string UnknownCommand(CLI::App& app, const std::vector<std::string>& arguments) {
  for (const std::string& word : arguments) {
    if (word.empty() || word.front() == '-') continue;
    std::string names;
    for (const CLI::App* command : app.get_subcommands([](CLI::App*) { return true; })) {
      if (command->get_name() == word) return {};
      names += (names.empty() ? "" : ", ") + command->get_name();
    }
    return "unknown command \"" + word + "\" (the commands: " + names + "; see stbflash --help)";
  }
  return {};
}

}  // namespace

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
  app.formatter(std::make_shared<stb::cli::CHelpFormatter>());  // before the subcommands take it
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
  if (const std::string unknown = UnknownCommand(app, arguments); !unknown.empty()) {
    stb::cli::WriteText(stderr, stb::cli::ProgramMessageLine(unknown) + "\n");
    return stb::cli::kExitUsage;
  }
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
