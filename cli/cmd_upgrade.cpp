// stbflash upgrade --port PORT --type TYPE IMAGE: upgrades receivers with the same phases,
// messages and bytes as the wizard, one station per --port.
#include <CLI/CLI.hpp>

#include <memory>
#include <string>

#include "cli/commands.h"
#include "cli/console_io.h"
#include "cli/job.h"
#include "cli/station.h"

namespace stb::cli {
namespace {

struct UpgradeOptions {
  JobOptions job;
  std::string image;
  std::string type;
  bool yes = false;
  bool no = false;
  bool repeat = false;
  std::string verify = "none";
};

VerifyMode VerifyModeFor(const std::string& verify) {
  if (verify == "full") return VerifyMode::Full;
  if (verify == "blocks") return VerifyMode::Blocks;
  return VerifyMode::None;
}

QuestionPolicy QuestionPolicyFor(const UpgradeOptions& options) {
  if (options.yes) return QuestionPolicy::Yes;
  if (options.no) return QuestionPolicy::No;
  return IsTerminal(StdStream::In) ? QuestionPolicy::AskTerminal : QuestionPolicy::NotAsked;
}

int RunUpgrade(const UpgradeOptions& options) {
  JobSettings settings;
  settings.question = QuestionPolicyFor(options);
  settings.repeat = options.repeat;
  settings.inputs.push_back({"IMAGE", options.image, false});
  return RunJob(options.job, settings, [&](CStation& station, const PortChoice&, bool) {
    return station.PrepareUpgrade(options.image, options.type, VerifyModeFor(options.verify));
  });
}

}  // namespace

void AddUpgradeCommand(CLI::App& app, int& exitCode) {
  CLI::App* cmd = app.add_subcommand(
      "upgrade",
      "Upgrade the receiver on each --port with IMAGE: connect, check the receiver, "
      "load the blocks, write the flash, reboot");
  auto options = std::make_shared<UpgradeOptions>();
  AddJobOptions(*cmd, options->job);
  cmd->add_option("-t,--type", options->type,
                  "upgrade type: its name (\"allcode\", a block's name, \"allcode + bootloader\") "
                  "or its position, as `stbflash info IMAGE` lists them")
      ->required();
  auto* yes = cmd->add_flag("-y,--yes", options->yes,
                            "answer Yes when the receiver's block list differs from the image's");
  auto* no =
      cmd->add_flag("-n,--no", options->no, "answer No to that question (the run then ends)");
  yes->excludes(no);
  cmd->add_flag("-r,--repeat", options->repeat,
                "receiver after receiver: after each upgrade reboot, wait 5 s and start again with "
                "the next receiver on the same port, until Ctrl-C or a failure");
  cmd->add_flag(
         "--verify{full}", options->verify,
         "MODE is full (--verify alone), blocks or none (without --verify). After the flash is "
         "written and before \"reboot\": --verify (full) reads the flash back and compares every "
         "byte sent where it lies; --verify=blocks asks for the receiver's block list again and "
         "reads back only when the list does not hold every block sent (a list that disagrees "
         "while the bytes agree is a warning, not a failure). A byte that differs, or a read-back "
         "that can not be done, fails the run (exit 1) and leaves the receiver in its boot "
         "monitor, not rebooted; with --repeat it stops the line")
      ->check(CLI::IsMember({"none", "blocks", "full"}))
      ->option_text("[=MODE]");
  cmd->add_option("IMAGE", options->image, "firmware image file")->required();
  cmd->footer(
      "Without --yes or --no the block-list question is asked at the terminal (y/N); when input "
      "is not a terminal it is answered No.\n"
      "Exit codes: 0 success, 1 the run failed, 2 bad usage or input (illegal image, port that "
      "can not be opened), 130 stopped by Ctrl-C. With several ports: 0 only when every station "
      "succeeded, otherwise the worst.");
  cmd->callback([options, &exitCode] { exitCode = RunUpgrade(*options); });
}

}  // namespace stb::cli
