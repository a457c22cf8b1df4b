// Page 2: the run as it happens (connection, receiver check, transfer or dump). Entering it starts
// the worker; its Cancel is the one way to break into a run. The transfer flag and the handshake
// lock it shares with the worker live in the upgrade state (m_Page2).
#pragma once

#include "wizard/logic/property_page.h"

namespace stb::wizard {

class CMyPropertyPage2 final : public CPropertyPage {
 public:
  explicit CMyPropertyPage2(CMyPropertySheet& sheet);

  bool OnSetActive() override;
  void OnCancel() override;
  // WM_TRANSFER_DONE: on to the flash writing at once. Returns 0.
  int OnTransferDone();

 private:
  // Looks at the run that activation number run started: false once the hint has been shown or
  // can no longer be.
  bool WatchPortCheck(int run);

  int m_activations = 0;  // activations so far
};

}  // namespace stb::wizard
