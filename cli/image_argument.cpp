#include "cli/image_argument.h"

#include <algorithm>
#include <cctype>

#include "base/ui_ids.h"
#include "cli/commands.h"
#include "cli/input_file.h"
#include "protocol/file_choice.h"
#include "protocol/upgrade_plan.h"
#include "state/upgrade_state.h"

namespace stb::cli {
namespace {

bool AllDigits(const std::string& s) {
  return !s.empty() &&
         std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

}  // namespace

int ChooseImageArgument(CUpgradeState& sheet, const std::string& image) {
  // Before anything reads it: /dev/zero or a pipe would be read for ever.
  if (const std::string problem = InputFileProblem("IMAGE", image, LargestImageFile());
      !problem.empty()) {
    sheet.View().ShowMessageBox(BoxOwner::Application, problem, {}, kMbOk);
    return kExitUsage;
  }
  // The image's own message box has told why: it can not be opened, or it is not an image.
  return ChooseImageFile(sheet, image) == FileChoice::Loaded ? kExitOk : kExitUsage;
}

int UpgradeTypePosition(const std::vector<UpgradeTypeEntry>& types, const std::string& type) {
  for (std::size_t i = 0; i < types.size(); ++i)
    if (types[i].name == type) return static_cast<int>(i);
  // The list is short: more digits than four name no entry (and can not overflow).
  if (AllDigits(type) && type.size() < 4) {
    const std::size_t position = std::stoul(type);
    if (position < types.size()) return static_cast<int>(position);
  }
  return -1;
}

int ChooseUpgradeTypeArgument(CUpgradeState& sheet, const std::string& image,
                              const std::string& type) {
  CSourceSettings& page1 = sheet.m_Page1;
  page1.m_strPath = image;
  page1.m_nType = UpgradeTypePosition(sheet.m_typeList, type);
  if (page1.m_nType < 0) {
    // The command line's own message, in the form of the application's message boxes.
    sheet.View().ShowMessageBox(
        BoxOwner::Application,
        "the image offers no upgrade type \"" + type + "\" (see stbflash info " + image + ")", {},
        kMbOk);
    return kExitUsage;
  }
  return ApplyUpgradeType(sheet) == 1 ? kExitOk : kExitUsage;
}

}  // namespace stb::cli
