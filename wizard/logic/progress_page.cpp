#include "wizard/logic/progress_page.h"

#include "base/texts.h"
#include "base/ui_ids.h"
#include "wizard/logic/dialogs.h"
#include "wizard/logic/property_sheet.h"

namespace stb::wizard {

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
  Sheet().m_RunView.BeginRun();
  // The handshake lock needs no preparing: it is an ordinary mutex, free between exchanges.
  Sheet().m_Sequence.BeginRun();
  // The worker starts once this activation has finished.
  view.Post(Window::Sheet, WM_START_WORKER);
  return CPropertyPage::OnSetActive();
}

void CMyPropertyPage2::OnCancel() {
  CMyPropertySheet& sheet = Sheet();
  // The abort or the dump's cancel reaches the sheet as a message sent to its window.
  sheet.m_Sequence.Cancel(
      [&sheet](unsigned message) { return sheet.SendMessage(Window::Sheet, message); });
}

int CMyPropertyPage2::OnTransferDone() {
  Sheet().SetActivePage(2);
  return 0;
}

}  // namespace stb::wizard
