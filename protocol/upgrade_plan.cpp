#include "protocol/upgrade_plan.h"

#include <limits>
#include <new>
#include <optional>
#include <string>

#include "base/file.h"
#include "base/texts.h"
#include "base/ui_ids.h"
#include "protocol/failure_note.h"
#include "protocol/receiver_info.h"
#include "state/upgrade_state.h"

namespace stb {

namespace {

// Entries of the image table that hold blocks; never more than the table has room for.
int ImageBlockCount(const CUpgradeState& sheet) {
  const int n = sheet.m_nImageBlocks;
  if (n < 0) return 0;
  return n < kMaxImageBlocks ? n : kMaxImageBlocks;
}

int Warn(CUpgradeState& sheet, std::string_view text) {
  sheet.View().ShowMessageBox(BoxOwner::Page1, text, text::kWarning, kMbOk | kMbIconExclamation);
  return 0;
}

bool AllBlocksSelected(const CUpgradeState& sheet, int n) {
  for (int i = 1; i < n; ++i)
    if (sheet.m_aImageBlocks[i].selected != 1) return false;
  return true;
}

// Flash bytes of a block: its distance to the next one, or its own size for the last block. In 64
// bits, as every sum of the plan: a length near 4 GiB (an "NCRC" last block, or what a receiver
// reports) must not wrap into a small size that fits the flash.
std::uint64_t FlashBytes(std::uint32_t size, std::uint32_t length) {
  return size != 0 ? size : std::uint64_t{length} + 16;
}

constexpr std::uint64_t kMaxCount = std::numeric_limits<std::uint32_t>::max();

// The fit test of the whole-file upgrade, like the plan's: the file must fit the flash. A file that
// cannot be opened is left to the transfer, which says so before its command goes out.
bool WholeImageFits(CUpgradeState& sheet) {
  CFile file;
  if (!file.OpenRead(sheet.m_Page1.m_strPath)) return true;
  const std::optional<std::uint64_t> length = file.Length();
  return length && *length <= sheet.m_nFlashSize;
}

}  // namespace

int ChosenBlockIndex(const CUpgradeState& sheet) {
  const int position = sheet.m_Page1.m_nType;
  if (position < 0) return -1;
  const auto& list = sheet.m_typeList;
  if (list.empty()) return position;
  // The last entry is "allcode + bootloader"; anything past it means the same.
  if (position >= static_cast<int>(list.size()) - 1) return sheet.m_nImageBlocks;
  return list[static_cast<std::size_t>(position)].blockIndex;
}

int ApplyUpgradeType(CUpgradeState& sheet) {
  if (sheet.m_Page1.m_strPath.empty()) return Warn(sheet, text::kSpecifyFile);
  if (sheet.m_Page1.m_nType < 0) return Warn(sheet, text::kSelectUpgradeType);
  // An image that failed validation leaves no blocks: there is nothing to plan from.
  const int n = ImageBlockCount(sheet);
  if (n == 0) return Warn(sheet, text::kSpecifyFile);

  for (int i = 0; i < n; ++i) sheet.m_aImageBlocks[i].selected = 0;
  sheet.m_bWholeImage = 0;
  const int t = ChosenBlockIndex(sheet);
  if (t == 0) {
    for (int i = 1; i < n; ++i) sheet.m_aImageBlocks[i].selected = 1;
  } else if (t > 0 && t < n) {
    sheet.m_aImageBlocks[t].selected = 1;
  } else {
    sheet.m_bWholeImage = 1;
  }
  return 1;
}

int CompareBlocks(const CUpgradeState& sheet) {
  const int n = sheet.m_nImageBlocks;
  if (sheet.m_nStbBlocks != n) return 1;
  if (n > 1 && !sheet.m_pStbBlocks) return 1;  // no receiver list at all: nothing matches
  for (int i = 1; i < ImageBlockCount(sheet); ++i) {
    const ImageBlock& image = sheet.m_aImageBlocks[i];
    const StbBlock& receiver = sheet.m_pStbBlocks[i];
    if (image.id != receiver.id) return 2;
    if (image.next != receiver.next) return 3;
  }
  return 0;
}

int BuildPlan(CUpgradeState& sheet) {
  sheet.m_nBytesTotal = 0;
  sheet.m_nTransferTotal = 0;
  const int n = sheet.m_nImageBlocks;
  // Step 0 always sends image entry 0; without it, or beyond the table, there is no plan.
  if (n < 1 || n > kMaxImageBlocks) return 0;
  if (sheet.m_nStbBlocks > 0 && !sheet.m_pStbBlocks) return 0;

  const bool all = AllBlocksSelected(sheet, n);
  const int cmp = all ? 0 : CompareBlocks(sheet);
  if (!all && cmp == 1) {
    FailBecause(sheet, "the receiver to hold the image's " + std::to_string(n) + " blocks",
                "it holds " + std::to_string(sheet.m_nStbBlocks));
    // An error that stops the run: the stop icon of the other errors that do.
    sheet.View().ShowMessageBox(BoxOwner::Sheet, text::kBlockNumberNotMatch, text::kError,
                                kMbOk | kMbIconStop);
    return 0;
  }
  if (!all && cmp != 0) {
    const int answer = sheet.View().ShowMessageBox(BoxOwner::Application, text::kBlockListNotMatch,
                                                   {}, kMbYesNo | kMbIconExclamation);
    if (answer != kIdYes) return 0;
  }

  // With every block chosen the plan comes from the image alone; otherwise it follows the
  // receiver's list (of the same length here) and sends the chosen blocks in place of theirs.
  const int steps = all ? n : sheet.m_nStbBlocks;
  std::unique_ptr<PlanStep[]> plan(new (std::nothrow) PlanStep[steps]());
  if (!plan) return 0;
  if (all) {
    for (int k = 1; k < n; ++k) plan[k] = {kStepTransfer, k, sheet.m_aImageBlocks[k].next};
  } else {
    for (int k = 0; k < steps; ++k) plan[k] = {kStepMove, k, sheet.m_pStbBlocks[k].next};
    for (int b = 1; b < n; ++b) {
      const ImageBlock& block = sheet.m_aImageBlocks[b];
      if (block.selected != 1) continue;
      for (int k = 0; k < steps; ++k) {
        if (plan[k].kind == kStepMove && sheet.m_pStbBlocks[k].id == block.id) {
          plan[k] = {kStepTransfer, b, block.next};
          break;
        }
      }
    }
  }
  plan[0] = {kStepTransfer, 0, sheet.m_aImageBlocks[0].next};

  std::uint64_t bytesTotal = 0;
  std::uint64_t transferTotal = 0;
  for (int k = 0; k < steps; ++k) {
    const PlanStep& step = plan[k];
    const std::uint32_t length = step.kind == kStepMove ? sheet.m_pStbBlocks[step.index].length
                                                        : sheet.m_aImageBlocks[step.index].length;
    bytesTotal += FlashBytes(step.size, length);
    transferTotal += std::uint64_t{length} + 16;
  }
  sheet.m_pPlan = std::move(plan);
  sheet.m_nPlanSteps = steps;
  // Counts the receiver cannot be told in 32 bits fail like an image too large for the flash.
  if (bytesTotal > kMaxCount || transferTotal > kMaxCount) return 0;
  sheet.m_nBytesTotal = static_cast<std::uint32_t>(bytesTotal);
  sheet.m_nTransferTotal = static_cast<std::uint32_t>(transferTotal);
  return sheet.m_nFlashSize >= bytesTotal ? 1 : 0;
}

int DecidePlan(CUpgradeState& sheet) {
  // A receiver whose slave data is gone needs all of its code: "allcode" or the whole file.
  if (sheet.m_bSlaveDestroyed != 0 && ChosenBlockIndex(sheet) != 0 && sheet.m_bWholeImage != 1) {
    sheet.View().ShowMessageBox(BoxOwner::Application, text::kSlaveDataDestroyed, {},
                                kMbOk | kMbIconExclamation);
    sheet.View().EnableButton(kBtnBack, true);
    sheet.View().EnableButton(kBtnNext, false);
    return 0;
  }
  if (sheet.m_bWholeImage == 1 ? !WholeImageFits(sheet) : BuildPlan(sheet) == 0) return 0;
  if (!sheet.m_Run.Pause(500)) return 0;
  sheet.View().ShowControl(kIdcInfoCheckDone, true);
  if (!sheet.m_Run.Pause(500)) return 0;
  return 1;
}

int InfoPhase(CUpgradeState& sheet) {
  sheet.View().ShowControl(kIdcInfoCheck, true);
  if (ReadVersion(sheet) == 0) return 0;
  return DecidePlan(sheet);
}

}  // namespace stb
