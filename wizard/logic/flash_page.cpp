#include "wizard/logic/flash_page.h"

#include "base/ui_ids.h"
#include "wizard/logic/dialogs.h"
#include "wizard/logic/property_sheet.h"

namespace stb::wizard {

CMyPropertyPage3::CMyPropertyPage3(CMyPropertySheet& sheet) : CPropertyPage(sheet, kDlgFlash) {}

bool CMyPropertyPage3::OnSetActive() {
  IPageView& view = View();
  // The flash writing cannot be interrupted: no button until the burn has ended.
  for (int id : {kBtnBack, kBtnNext, kBtnFinish, kBtnCancel}) view.EnableButton(id, false);
  view.ShowControl(kIdcBurnSucceeded, false);
  view.ShowControl(kIdcBurnNotice, true);
  view.ShowControl(kIdcBurnFailed, false);
  Sheet().m_Sequence.ReleaseBurn();
  return CPropertyPage::OnSetActive();
}

int CMyPropertyPage3::OnBurnDone() {
  CMyPropertySheet& sheet = Sheet();
  View().Freeze(sheet.m_Sequence.RebootAfterBurn().pause.length);
  sheet.SetActivePage(1);
  return -1;
}

int CMyPropertyPage3::OnWizardBack() {
  CMyPropertySheet& sheet = Sheet();
  View().Freeze(sheet.m_Sequence.RebootAfterFailedBurn().length);
  sheet.SetActivePage(0);
  return kStay;
}

bool CMyPropertyPage3::OnWizardFinish() {
  Sheet().m_Sequence.RebootAtFinish();
  return true;
}

}  // namespace stb::wizard
