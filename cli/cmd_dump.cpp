// stbflash dump --port PORT OUTPUT: reads the receiver's flash into OUTPUT, which is replaced only
// once the whole flash is in. With several ports each station writes OUTPUT with its port's
// position or name before the extension.
#include <CLI/CLI.hpp>

#include <memory>
#include <string>

#include "cli/commands.h"
#include "cli/job.h"
#include "cli/port_argument.h"
#include "cli/station.h"

namespace stb::cli {
namespace {

struct DumpOptions {
  JobOptions job;
  std::string output;
};

int RunDump(const DumpOptions& options) {
  JobSettings settings;
  settings.output = [&](const PortChoice& port, bool several) {
    return several ? TaggedPath(options.output, port.fileTag) : options.output;
  };
  return RunJob(options.job, settings,
                [&](CStation& station, const PortChoice& port, bool several) {
                  return station.PrepareDump(settings.output(port, several));
                });
}

}  // namespace

void AddDumpCommand(CLI::App& app, int& exitCode) {
  CLI::App* cmd =
      app.add_subcommand("dump", "Read the flash of the receiver on each --port into OUTPUT");
  auto options = std::make_shared<DumpOptions>();
  AddJobOptions(*cmd, options->job);
  cmd->add_option("OUTPUT", options->output,
                  "dump file; written beside itself, readable by this user alone, and put in place "
                  "only when the whole flash is in, with the mode and owner of the file it "
                  "replaces (a symbolic link is written through). With several ports: "
                  "OUTPUT-<position or port name>.<extension>")
      ->required();
  cmd->footer(
      "Exit codes: 0 success, 1 the run failed, 2 bad usage or input (file or port that can not "
      "be opened), 130 stopped by Ctrl-C. With several ports: 0 only when every station "
      "succeeded, otherwise the worst.");
  cmd->callback([options, &exitCode] { exitCode = RunDump(*options); });
}

}  // namespace stb::cli
