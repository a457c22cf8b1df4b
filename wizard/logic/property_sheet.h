// The wizard sheet: the upgrade state, the three pages, the four wizard buttons and the routing of
// the user's actions and of the messages between the worker and the wizard. It runs on the
// user-interface thread and reaches the window system only through its view (ISheetView).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "base/run_control.h"
#include "run/run_sequence.h"
#include "state/upgrade_state.h"
#include "wizard/logic/flash_page.h"
#include "wizard/logic/port_catalog.h"
#include "wizard/logic/port_check_watch.h"
#include "wizard/logic/progress_page.h"
#include "wizard/logic/run_view.h"
#include "wizard/logic/sheet_view.h"
#include "wizard/logic/source_page.h"

namespace stb::wizard {

class CMyPropertySheet : public CUpgradeState {
 public:
  // view must be safe to call from the worker thread (CMarshallingView).
  CMyPropertySheet(ISheetView& view, IPortCatalog& ports, Timing timing = {});
  ~CMyPropertySheet();

  // The start of the modal run: OnInitDialog, then page 1 on view. From then on the window system
  // reports the user's actions until the wizard closes.
  void Open();
  int OnInitDialog();

  // A click on a wizard button (Back, Next, Finish, Cancel) or on a button of the active page.
  void OnCommand(int id);
  // A message posted to a window of the wizard, delivered on the user-interface thread.
  void OnPostedMessage(Window to, unsigned message);
  // A message sent to a window of the wizard and handled at once; returns the handler's result.
  int SendMessage(Window to, unsigned message);

  void SetActivePage(int index);
  int GetActiveIndex() const { return m_active; }
  // Set once the wizard has closed, by Finish or by Cancel.
  std::optional<WizardResult> Result() const { return m_result; }

  // The window system says the machine's ports may have changed (an adapter plugged or pulled).
  void OnPortsChanged();

  // Handlers of the sheet's messages.
  int OnStartWorker();
  int OnAbortTransfer();
  int OnCancelDump();

  IPageView& PageView() { return m_view; }

  // Calls tick every `every` on the user-interface thread while it returns true, for as long as
  // the sheet lives.
  void Every(std::chrono::milliseconds every, std::function<bool()> tick);

  CMyPropertyPage1 m_sourcePage;
  CMyPropertyPage2 m_progressPage;
  CMyPropertyPage3 m_flashPage;
  // What the wizard adds to what its runs show (the reason with a box, the declined run, the
  // dump's file); the runs draw through it.
  CRunView m_runView;
  // How long the port check of the run has gone on; it hears of the phases from the sequence.
  CPortCheckWatch m_portCheckWatch;
  // The sequence of the runs the pages start and lead on; the worker's calls reach the view
  // through it.
  CRunSequence m_sequence;

 private:
  CPropertyPage& Page(int index);
  // The message map: the handler of a message to a window, 0 for a message nobody handles.
  int Route(Window to, unsigned message);
  void OnWizardNext();
  void OnWizardBack();
  void OnWizardFinish();
  void OnWizardCancel();
  // The user leaves a finished run: the worker's last calls are served and it has returned
  // before any page or button changes, so nothing of that run lands on the next page.
  void WaitForWorkerEnd();
  void EndWizard(WizardResult result);

  ISheetView& m_view;
  // Ticks of Every hold it weakly: a tick that comes after the sheet has gone does nothing.
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
  int m_active = -1;
  std::optional<WizardResult> m_result;
};

}  // namespace stb::wizard
