#include "wizard/logic/run_view.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "base/native_file.h"
#include "base/ui_ids.h"
#include "state/upgrade_state.h"
#include "wizard/logic/dialogs.h"
#include "wizard/logic/wizard_texts.h"

namespace stb::wizard {

int CRunView::ShowMessageBox(BoxOwner owner, std::string_view text, std::string_view caption,
                             unsigned style) {
  // The reason the failing step noted before its box goes with it, once: a later box (a warning
  // of page 1 about another choice) is not given an old reason.
  CRunFailure& failure = m_sheet.m_failure;
  std::string shown(text);
  if (const std::string reason = failure.Text(); !reason.empty()) {
    shown.append("\n").append(reason);
    const std::string phase = failure.Phase();
    failure.Clear();
    failure.SetPhase(phase);
  }
  const int answer = m_view.ShowMessageBox(owner, shown, caption, style);
  if ((style & 0x0F) == kMbYesNo && answer != kIdYes) m_declined = true;
  return answer;
}

void CRunView::ShowControl(int id, bool show) {
  if (id == kIdcTransferFailed && show && m_declined) {
    m_view.ShowControl(kIdcRunDeclined, true);
    return;
  }
  m_view.ShowControl(id, show);
  if (id == kIdcLoadDone && show && m_sheet.m_Page1.m_bDumpMode) ShowDumpSummary();
}

void CRunView::ShowDumpSummary() {
  // The dump is complete and its file in place: the name the user chose, and its size as written.
  const std::string& path = m_sheet.m_Page1.m_strPath;
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(PathFromUtf8(path), ec);
  std::string summary(text::kDumpSavedTo);
  summary.append(path);
  if (!ec) {
    summary.append("\n").append(text::kDumpSize).append(std::to_string(size));
    summary.append(text::kDumpBytes).append(" (").append(std::to_string(size / 1024));
    summary.append(text::kDumpKiB).append(")");
  }
  m_view.SetText(kIdcDumpSummary, summary);
  m_view.ShowControl(kIdcDumpSummary, true);
}

}  // namespace stb::wizard
