#include "protocol/progress.h"

#include <string>

#include "base/texts.h"
#include "base/ui_ids.h"
#include "state/upgrade_state.h"

namespace stb {

void ResetProgress(CUpgradeState& sheet, int bar, int label) {
  IWizardView& view = sheet.View();
  view.SetProgressPos(bar, 0);
  view.SetText(label, text::kZeroPercent);
  view.SetProgressRange(bar, 0, 100);
}

void StartLoadProgress(CUpgradeState& sheet) {
  IWizardView& view = sheet.View();
  view.ShowControl(kIdcLoadLabel, true);
  view.ShowControl(kIdcLoadProgress, true);
  view.ShowControl(kIdcLoadPercent, true);
  ResetProgress(sheet, kIdcLoadProgress, kIdcLoadPercent);
  sheet.m_nBytesDone = 0;
  sheet.m_nPercentShown = 0;
}

void ShowProgress(CUpgradeState& sheet, int bar, int label, int percent) {
  IWizardView& view = sheet.View();
  view.SetProgressPos(bar, percent);
  view.SetText(label, std::to_string(percent) + "%");
}

std::uint32_t TransferPercent(std::uint32_t done, std::uint32_t total) {
  if (total == 0) return 0;
  const std::uint32_t percent = static_cast<std::uint32_t>(done * 100u) / total;
  return percent > 100 ? 0 : percent;
}

void AdvanceTransferProgress(CUpgradeState& sheet, std::uint32_t total) {
  const int percent = static_cast<int>(TransferPercent(sheet.m_nBytesDone, total));
  if (percent <= sheet.m_nPercentShown) return;
  sheet.m_nPercentShown = percent;
  ShowProgress(sheet, kIdcLoadProgress, kIdcLoadPercent, percent);
}

}  // namespace stb
