#include "wizard/logic/progress_page.h"

#include <mutex>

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
  for (int id : {kIdcPortCheckDone, kIdcInfoCheckDone, kIdcLoadDone, kIdcLoadProgress,
                 kIdcLoadPercent, kIdcBurnWarning, kIdcTransferFailed})
    view.ShowControl(id, false);
  Sheet().m_Page2.m_bTransferring = 0;
  // The handshake lock needs no preparing: it is an ordinary mutex, free between exchanges.
  // The worker starts once this activation has finished.
  view.Post(Window::Sheet, WM_START_WORKER);
  return CPropertyPage::OnSetActive();
}

void CMyPropertyPage2::OnCancel() {
  CMyPropertySheet& sheet = Sheet();
  // A "comtest" exchange in progress finishes first; the port is never closed in its middle.
  { std::lock_guard pass(sheet.m_Page2.m_csHandshake); }
  if (sheet.m_Page1.m_bDumpMode) {
    sheet.SendMessage(Window::Sheet, WM_CANCEL_DUMP);
  } else if (sheet.m_Page2.m_bTransferring == 1) {
    // Tells the receiver to abandon the block it is receiving.
    sheet.SendMessage(Window::Sheet, WM_ABORT_TRANSFER);
  }
  sheet.m_Port.Close();
}

int CMyPropertyPage2::OnTransferDone() {
  Sheet().SetActivePage(2);
  return 0;
}

}  // namespace stb::wizard
