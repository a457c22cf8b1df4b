#include "wizard/logic/flash_page.h"

#include <algorithm>
#include <chrono>

#include "base/ui_ids.h"
#include "wizard/logic/dialogs.h"
#include "wizard/logic/property_sheet.h"
#include "wizard/logic/wait_texts.h"

namespace stb::wizard {

CMyPropertyPage3::CMyPropertyPage3(CMyPropertySheet& sheet) : CPropertyPage(sheet, kDlgFlash) {}

bool CMyPropertyPage3::OnSetActive() {
  IPageView& view = View();
  // The flash writing cannot be interrupted: no button until the burn has ended.
  for (int id : {kBtnBack, kBtnNext, kBtnFinish, kBtnCancel}) view.EnableButton(id, false);
  view.ShowControl(kIdcBurnSucceeded, false);
  view.ShowControl(kIdcBurnNotice, true);
  view.ShowControl(kIdcBurnFailed, false);
  Sheet().m_sequence.ReleaseBurn();
  return CPropertyPage::OnSetActive();
}

int CMyPropertyPage3::OnBurnDone() {
  CMyPropertySheet& sheet = Sheet();
  const RebootResult reboot = sheet.m_sequence.RebootAfterBurn();
  Pause(reboot.pause, reboot.receiver);
  sheet.SetActivePage(1);
  return -1;
}

int CMyPropertyPage3::OnWizardBack() {
  CMyPropertySheet& sheet = Sheet();
  Pause(sheet.m_sequence.RebootAfterFailedBurn(), sheet.m_sequence.ReceiversDone());
  sheet.SetActivePage(0);
  return kStay;
}

void CMyPropertyPage3::Pause(const RunPause& pause, int receiversDone) {
  using Clock = std::chrono::steady_clock;
  IPageView& view = View();
  for (int id : {kBtnBack, kBtnNext, kBtnFinish, kBtnCancel}) view.EnableButton(id, false);
  const Clock::time_point end = Clock::now() + pause.length;
  view.SetText(kIdcPauseStatus,
               PauseStatusText(pause.kind, std::max(SecondsLeft(pause.length), 1), receiversDone));
  view.ShowControl(kIdcPauseStatus, true);
  Sheet().Every(std::chrono::seconds(1), [&view, kind = pause.kind, receiversDone, end] {
    const Clock::duration left = end - Clock::now();
    // A tick after its own pause says nothing: the next pause may be on already.
    if (left <= Clock::duration::zero()) return false;
    view.SetText(kIdcPauseStatus, PauseStatusText(kind, SecondsLeft(left), receiversDone));
    return true;
  });
  view.Freeze(pause.length);
  view.ShowControl(kIdcPauseStatus, false);
}

bool CMyPropertyPage3::OnWizardFinish() {
  Sheet().m_sequence.RebootAtFinish();
  return true;
}

}  // namespace stb::wizard
