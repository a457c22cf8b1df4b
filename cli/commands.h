// The subcommands of stbflash. Each adds itself to the application and, when chosen, runs from its
// callback and leaves the program's exit code.
#pragma once

namespace CLI {
class App;
}

namespace stb::cli {

// One exit rule for every command. What went wrong is on the error stream, as "CAPTION: TEXT".
inline constexpr int kExitOk = 0;
// The job failed: the receiver, the line, the plan, the burn; a dump that does not hold an image.
inline constexpr int kExitFailed = 1;
// The command line or its input was wrong: an option, an image or file that can not be opened or
// read or is not an image, an upgrade type the image does not offer, a port that can not be opened.
inline constexpr int kExitUsage = 2;
// Stopped by a signal: 128 + its number (130 after Ctrl-C), see station.h.

void AddInfoCommand(CLI::App& app, int& exitCode);
void AddPortsCommand(CLI::App& app, int& exitCode);
void AddUpgradeCommand(CLI::App& app, int& exitCode);
void AddDumpCommand(CLI::App& app, int& exitCode);
void AddVerifyCommand(CLI::App& app, int& exitCode);

}  // namespace stb::cli
