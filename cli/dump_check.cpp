#include "cli/dump_check.h"

#include "protocol/upgrade_plan.h"
#include "state/plan_step.h"
#include "state/upgrade_state.h"

namespace stb::cli {

std::vector<SentRange> SentRanges(CUpgradeState& sheet, std::uint64_t imageLength,
                                  std::uint32_t flashSize, std::string& reason) {
  if (sheet.m_bWholeImage != 0) {
    return {SentRange{0, 0, static_cast<std::uint32_t>(imageLength), "whole file"}};
  }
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
  std::vector<SentRange> ranges;
  for (int k = 0; k < sheet.m_nPlanSteps; ++k) {
    const PlanStep& step = sheet.m_pPlan[static_cast<std::size_t>(k)];
    const ImageBlock& block = sheet.m_aImageBlocks[static_cast<std::size_t>(step.index)];
    const std::uint32_t offset = step.index == 0 ? 0 : block.offset;
    ranges.push_back(SentRange{offset, offset, block.length + 16, block.name});
  }
  sheet.ReleaseRunTables();
  return ranges;
}

std::vector<RangeCheck> CheckRanges(const std::vector<SentRange>& ranges,
                                    std::span<const std::uint8_t> image,
                                    std::span<const std::uint8_t> dump) {
  std::vector<RangeCheck> checks;
  for (const SentRange& r : ranges) {
    RangeCheck check{r, true, 0};
    for (std::uint64_t i = 0; i < r.length; ++i) {
      const std::uint64_t from = std::uint64_t{r.fileOffset} + i;
      const std::uint64_t to = std::uint64_t{r.flashOffset} + i;
      if (from >= image.size() || to >= dump.size() || image[from] != dump[to]) {
        check.matches = false;
        check.firstDifference = to;
        break;
      }
    }
    checks.push_back(check);
  }
  return checks;
}

}  // namespace stb::cli
