// stbflash info IMAGE: chooses the image as the source page would, then shows its block table
// and the upgrade types in the order the wizard lists them.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include "cli/commands.h"
#include "cli/console_io.h"
#include "cli/console_view.h"
#include "cli/image_argument.h"
#include "state/upgrade_state.h"

namespace stb::cli {
namespace {

void PrintBlockTable(const CUpgradeState& sheet, std::FILE* out) {
  std::fprintf(out, "block  id          length      next        offset      name\n");
  for (int i = 0; i < sheet.m_nImageBlocks; ++i) {
    const ImageBlock& b = sheet.m_aImageBlocks[static_cast<std::size_t>(i)];
    std::fprintf(out, "%5d  0x%08X  %-10u  0x%08X  0x%08X  %s\n", i, b.id, b.length, b.next,
                 b.offset, b.name.c_str());
  }
}

void PrintUpgradeTypes(const CUpgradeState& sheet, std::FILE* out) {
  std::fprintf(out, "type   block  name\n");
  for (std::size_t pos = 0; pos < sheet.m_typeList.size(); ++pos) {
    const UpgradeTypeEntry& t = sheet.m_typeList[pos];
    std::fprintf(out, "%5zu  %5d  %s\n", pos, t.blockIndex, t.name.c_str());
  }
}

int RunInfo(const std::string& path) {
  CUpgradeState sheet;
  CConsoleView view(std::cout, std::cerr);
  sheet.m_pView = &view;
  if (const int chosen = ChooseImageArgument(sheet, path); chosen != kExitOk) return chosen;
  WriteText(stdout, path + ": " + std::to_string(sheet.m_nImageBlocks) +
                        (sheet.m_nImageBlocks == 1 ? " block\n\n" : " blocks\n\n"));
  PrintBlockTable(sheet, stdout);
  std::printf("\n");
  PrintUpgradeTypes(sheet, stdout);
  return kExitOk;
}

}  // namespace

void AddInfoCommand(CLI::App& app, int& exitCode) {
  CLI::App* cmd = app.add_subcommand(
      "info", "Check a firmware image and list its blocks and the upgrade types it offers");
  auto path = std::make_shared<std::string>();
  cmd->add_option("IMAGE", *path, "firmware image file")->required();
  cmd->callback([path, &exitCode] { exitCode = RunInfo(*path); });
}

}  // namespace stb::cli
