#include "wizard/logic/progress_page.h"

#include <algorithm>
#include <chrono>

#include "base/texts.h"
#include "base/ui_ids.h"
#include "wizard/logic/dialogs.h"
#include "wizard/logic/property_sheet.h"
#include "wizard/logic/wait_texts.h"

namespace stb::wizard {

namespace {

// The receiver's silence at the port check after which the page says what to check.
constexpr unsigned kPortHintAfterMs = 3000;
// How often the page looks within that time, so the hint comes at most this share late.
constexpr int kPortHintLooks = 6;

}  // namespace

CMyPropertyPage2::CMyPropertyPage2(CMyPropertySheet& sheet) : CPropertyPage(sheet, kDlgProgress) {}

bool CMyPropertyPage2::OnSetActive() {
  IPageView& view = View();
  view.EnableButton(kBtnBack, false);
  view.EnableButton(kBtnNext, false);
  view.EnableButton(kBtnFinish, false);
  view.EnableButton(kBtnCancel, true);
  view.ShowControl(kIdcPortCheck, false);
  view.ShowControl(kIdcInfoCheck, false);
  view.SetText(kIdcLoadLabel, text::kUnloading);
  view.ShowControl(kIdcLoadLabel, false);
  for (int id :
       {kIdcPortCheckDone, kIdcInfoCheckDone, kIdcLoadDone, kIdcLoadProgress, kIdcLoadPercent,
        kIdcBurnWarning, kIdcTransferFailed, kIdcRunDeclined, kIdcDumpSummary})
    view.ShowControl(id, false);
  Sheet().m_runView.BeginRun();
  // The handshake lock needs no preparing: it is an ordinary mutex, free between exchanges.
  Sheet().m_sequence.BeginRun();
  // A receiver that does not answer the port check gets a hint under it after a while.
  view.ShowControl(kIdcPortHint, false);
  CMyPropertySheet& sheet = Sheet();
  sheet.m_portCheckWatch.BeginRun();
  const auto look = std::chrono::duration_cast<std::chrono::milliseconds>(
      sheet.m_Run.PauseLength(kPortHintAfterMs) / kPortHintLooks);
  sheet.Every(std::max(look, std::chrono::milliseconds(1)),
              [this, run = ++m_activations] { return WatchPortCheck(run); });
  // The worker starts once this activation has finished.
  view.Post(Window::Sheet, WM_START_WORKER);
  return CPropertyPage::OnSetActive();
}

void CMyPropertyPage2::OnCancel() {
  CMyPropertySheet& sheet = Sheet();
  // The abort or the dump's cancel reaches the sheet as a message sent to its window.
  sheet.m_sequence.Cancel(
      [&sheet](unsigned message) { return sheet.SendMessage(Window::Sheet, message); });
}

bool CMyPropertyPage2::WatchPortCheck(int run) {
  CMyPropertySheet& sheet = Sheet();
  if (run != m_activations || sheet.GetActiveIndex() != 1 || sheet.m_portCheckWatch.Over())
    return false;
  if (!sheet.m_portCheckWatch.RunningFor(sheet.m_Run.PauseLength(kPortHintAfterMs))) return true;
  View().SetText(kIdcPortHint, PortHintText(sheet.m_sourcePage.ChosenPortName()));
  View().ShowControl(kIdcPortHint, true);
  return false;
}

int CMyPropertyPage2::OnTransferDone() {
  Sheet().SetActivePage(2);
  return 0;
}

}  // namespace stb::wizard
