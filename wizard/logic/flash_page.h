// Page 3: the flash writing. Its activation releases the waiting worker into the burn; afterwards
// it reboots the receiver and leads back to page 2 (the next receiver), page 1 (after a failure)
// or out of the wizard.
#pragma once

#include "run/run_sequence.h"
#include "wizard/logic/property_page.h"

namespace stb::wizard {

class CMyPropertyPage3 final : public CPropertyPage {
 public:
  explicit CMyPropertyPage3(CMyPropertySheet& sheet);

  bool OnSetActive() override;
  int OnWizardBack() override;
  bool OnWizardFinish() override;
  // WM_BURN_DONE: reboot, let the receiver start, then the next receiver on page 2. Returns -1.
  int OnBurnDone();

 private:
  // The pause after a reboot: every button disabled (the wizard takes no click meanwhile) and the
  // status line counting down the seconds beside the count of receivers upgraded.
  void Pause(const RunPause& pause, int receiversDone);
};

}  // namespace stb::wizard
