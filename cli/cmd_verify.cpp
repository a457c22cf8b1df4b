// stbflash verify IMAGE DUMP: checks that a dump read back after an upgrade holds every byte the
// upgrade sent, where the receiver put it.
#include <CLI/CLI.hpp>

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>

#include "base/native_file.h"
#include "cli/commands.h"
#include "cli/console_io.h"
#include "cli/console_view.h"
#include "cli/dump_check.h"
#include "cli/image_argument.h"
#include "cli/input_file.h"
#include "cli/message_line.h"
#include "state/upgrade_state.h"

namespace stb::cli {
namespace {

struct VerifyOptions {
  std::string image;
  std::string dump;
  std::string type = "allcode";
};

std::optional<std::vector<std::uint8_t>> ReadWhole(const std::string& path) {
  std::ifstream in(PathFromUtf8(path), std::ios::binary);
  if (!in) return std::nullopt;
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

int RunVerify(const VerifyOptions& options) {
  CUpgradeState sheet;
  CConsoleView view(std::cout, std::cerr);
  sheet.m_pView = &view;
  if (const int chosen = ChooseImageArgument(sheet, options.image); chosen != kExitOk)
    return chosen;
  if (const int chosen = ChooseUpgradeTypeArgument(sheet, options.image, options.type);
      chosen != kExitOk) {
    return chosen;
  }
  // Read whole, so looked at first: a dump is no larger than the largest flash.
  if (const std::string problem = InputFileProblem("DUMP", options.dump, LargestDumpFile());
      !problem.empty()) {
    WriteText(stderr, ProgramMessageLine(problem) + "\n");
    return kExitUsage;
  }
  const auto image = ReadWhole(options.image);
  const auto dump = ReadWhole(options.dump);
  if (!image || !dump) {
    WriteText(stderr,
              ProgramMessageLine("can not read " + (!image ? options.image : options.dump)) + "\n");
    return kExitUsage;
  }

  std::string reason;
  const std::vector<SentRange> ranges =
      SentRanges(sheet, image->size(), static_cast<std::uint32_t>(dump->size()), reason);
  if (ranges.empty()) {
    std::cerr << ProgramMessageLine(reason) << '\n';
    return kExitUsage;
  }
  bool all = true;
  std::printf("flash offset  length      image offset  block\n");
  for (const RangeCheck& c : CheckRanges(ranges, *image, *dump)) {
    std::printf("0x%08" PRIX64 "    %-10" PRIu64 "  0x%08" PRIX64 "    %-20s %s",
                c.range.flashOffset, c.range.length, c.range.fileOffset, c.range.name.c_str(),
                c.matches ? "same\n" : "DIFFERS");
    if (!c.matches) std::printf(" from flash offset 0x%08" PRIX64 "\n", c.firstDifference);
    all = all && c.matches;
  }
  std::printf(all ? "the dump holds every byte the upgrade sent\n"
                  : "the dump does not hold what the upgrade sent\n");
  return all ? kExitOk : kExitFailed;
}

}  // namespace

void AddVerifyCommand(CLI::App& app, int& exitCode) {
  CLI::App* cmd = app.add_subcommand(
      "verify",
      "Check that a dump holds what an upgrade with IMAGE sent: each block's bytes "
      "where the receiver wrote them");
  auto options = std::make_shared<VerifyOptions>();
  cmd->add_option("-t,--type", options->type,
                  "the upgrade type that was used, by its name or its position as `stbflash info "
                  "IMAGE` lists them; a dump can show \"allcode\" and \"allcode + bootloader\"")
      ->capture_default_str();
  cmd->add_option("IMAGE", options->image, "firmware image file")->required();
  cmd->add_option("DUMP", options->dump, "dump file read back from the receiver")->required();
  cmd->footer("Exit codes: 0 the dump holds every byte, 1 it does not, 2 bad usage or input.");
  cmd->callback([options, &exitCode] { exitCode = RunVerify(*options); });
}

}  // namespace stb::cli
