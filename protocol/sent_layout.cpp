#include "protocol/sent_layout.h"

#include <algorithm>

#include "state/plan_step.h"
#include "state/upgrade_state.h"

namespace stb {

namespace {

// Writes [flashOffset, flashOffset + length) over the ranges held so far: what it covers of them is
// gone. A range from the file is then added; a kept receiver block adds nothing to compare.
void WriteOver(std::vector<SentRange>& ranges, std::uint64_t flashOffset, std::uint64_t length,
               const SentRange* fromFile) {
  const std::uint64_t end = flashOffset + length;
  std::vector<SentRange> kept;
  for (const SentRange& r : ranges) {
    const std::uint64_t rEnd = r.flashOffset + r.length;
    if (rEnd <= flashOffset || r.flashOffset >= end) {
      kept.push_back(r);
      continue;
    }
    if (r.flashOffset < flashOffset) {  // the part before the write
      SentRange before = r;
      before.length = flashOffset - r.flashOffset;
      kept.push_back(before);
    }
    if (rEnd > end) {  // the part after it
      SentRange after = r;
      after.flashOffset = end;
      after.fileOffset = r.fileOffset + (end - r.flashOffset);
      after.length = rEnd - end;
      kept.push_back(after);
    }
  }
  if (fromFile != nullptr && fromFile->length > 0) kept.push_back(*fromFile);
  ranges = std::move(kept);
}

// The flash bytes a step moves the cursor on by: the block's `next`, or its own size when last.
std::uint64_t Advance(const PlanStep& step, std::uint32_t length) {
  return step.size != 0 ? step.size : std::uint64_t{length} + 16;
}

std::uint32_t StepLength(const CUpgradeState& sheet, const PlanStep& step) {
  const auto index = static_cast<std::size_t>(step.index);
  return step.kind == kStepMove ? sheet.m_pStbBlocks[index].length
                                : sheet.m_aImageBlocks[index].length;
}

// Block 0 is sent from the start of the file, whatever offset its entry holds.
std::uint64_t FileOffset(const CUpgradeState& sheet, int index) {
  return index == 0 ? 0 : sheet.m_aImageBlocks[static_cast<std::size_t>(index)].offset;
}

}  // namespace

std::vector<SentBlock> SentBlocks(const CUpgradeState& sheet) {
  std::vector<SentBlock> blocks;
  if (sheet.m_bWholeImage != 0) {
    for (int i = 0; i < sheet.m_nImageBlocks; ++i)
      blocks.push_back({i, FileOffset(sheet, i), FileOffset(sheet, i)});
    return blocks;
  }
  std::uint64_t cursor = 0;
  for (int k = 0; k < sheet.m_nPlanSteps; ++k) {
    const PlanStep& step = sheet.m_pPlan[static_cast<std::size_t>(k)];
    if (step.kind != kStepMove)
      blocks.push_back({step.index, FileOffset(sheet, step.index), cursor});
    cursor += Advance(step, StepLength(sheet, step));
  }
  return blocks;
}

std::vector<SentRange> SentLayout(const CUpgradeState& sheet, std::uint64_t imageLength) {
  if (sheet.m_bWholeImage != 0) return {SentRange{0, 0, imageLength, "whole file"}};
  std::vector<SentRange> ranges;
  std::uint64_t cursor = 0;
  for (int k = 0; k < sheet.m_nPlanSteps; ++k) {
    const PlanStep& step = sheet.m_pPlan[static_cast<std::size_t>(k)];
    const std::uint64_t advance = Advance(step, StepLength(sheet, step));
    if (step.kind == kStepMove) {
      WriteOver(ranges, cursor, advance, nullptr);  // the receiver copies the block's flash size
    } else {
      const ImageBlock& block = sheet.m_aImageBlocks[static_cast<std::size_t>(step.index)];
      const std::uint64_t sent = std::uint64_t{block.length} + 16;
      const SentRange range{FileOffset(sheet, step.index), cursor, sent, block.name};
      WriteOver(ranges, cursor, sent, &range);
    }
    cursor += advance;
  }
  std::sort(ranges.begin(), ranges.end(),
            [](const SentRange& a, const SentRange& b) { return a.flashOffset < b.flashOffset; });
  return ranges;
}

std::vector<RangeCheck> CheckRanges(const std::vector<SentRange>& ranges,
                                    std::span<const std::uint8_t> image,
                                    std::span<const std::uint8_t> flash) {
  std::vector<RangeCheck> checks;
  for (const SentRange& r : ranges) {
    RangeCheck check{r, true, 0};
    for (std::uint64_t i = 0; i < r.length; ++i) {
      const std::uint64_t from = r.fileOffset + i;
      const std::uint64_t to = r.flashOffset + i;
      if (from >= image.size() || to >= flash.size() || image[from] != flash[to]) {
        check.matches = false;
        check.firstDifference = to;
        break;
      }
    }
    checks.push_back(check);
  }
  return checks;
}

}  // namespace stb
