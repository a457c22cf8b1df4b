// The subcommands of stbflash. Each adds itself to the application and, when chosen, runs from its
// callback and leaves the program's exit code.
#pragma once

namespace CLI {
class App;
}

namespace stb::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // the job failed; the reason is on the error stream
inline constexpr int kExitUsage = 2;   // the command line or its input was wrong

void AddInfoCommand(CLI::App& app, int& exitCode);
void AddPortsCommand(CLI::App& app, int& exitCode);
void AddUpgradeCommand(CLI::App& app, int& exitCode);
void AddDumpCommand(CLI::App& app, int& exitCode);
void AddVerifyCommand(CLI::App& app, int& exitCode);

}  // namespace stb::cli
