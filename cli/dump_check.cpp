#include "cli/dump_check.h"

#include "protocol/upgrade_plan.h"
#include "state/upgrade_state.h"

namespace stb::cli {

std::vector<SentRange> SentRanges(CUpgradeState& sheet, std::uint64_t imageLength,
                                  std::uint32_t flashSize, std::string& reason) {
  if (sheet.m_bWholeImage != 0) return SentLayout(sheet, imageLength);
  // Without a receiver block list the plan is made of image blocks only when every block is
  // chosen; a single-block type keeps the receiver's other blocks, which the image can't show.
  for (int i = 1; i < sheet.m_nImageBlocks; ++i) {
    if (sheet.m_aImageBlocks[static_cast<std::size_t>(i)].selected == 0) {
      reason = "only \"allcode\" and \"allcode + bootloader\" can be checked against a dump";
      return {};
    }
  }
  sheet.m_nFlashSize = flashSize;
  sheet.m_nStbBlocks = 0;
  sheet.m_pStbBlocks.reset();
  if (BuildPlan(sheet) != 1) {
    reason = "the upgrade does not fit in a flash the size of the dump";
    return {};
  }
  std::vector<SentRange> ranges = SentLayout(sheet, imageLength);
  sheet.ReleaseRunTables();
  return ranges;
}

}  // namespace stb::cli
