// The front end's side of the sequence of a run, on the front end's own thread (the wizard's
// user-interface thread, the command line's main thread): a run started, the burn released once
// the flash writing is on view, the reboot after the burn and the pause before the next receiver,
// Back and Finish after the burn, and breaking into a run (Cancel, a stop). The wizard's pages and
// the command line's station call these and decide nothing about a run themselves; they show it.
// The worker's side, the phases in order, is upgrade_worker.h.
//
// The sequence of one upgrade: BeginRun and OnStartWorker (page 2's activation and its
// WM_START_WORKER) -> the worker's phases up to the transfer -> WM_TRANSFER_DONE -> ReleaseBurn
// (page 3's activation) -> the burn (and the read-back, when asked) -> WM_BURN_DONE ->
// RebootAfterBurn -> its pause -> the next receiver's run with the same settings.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/wizard_view.h"
#include "run/phase_report.h"
#include "run/phase_view.h"
#include "run/run_observer.h"

namespace stb {

struct CUpgradeState;

// A pause of the front end between two steps of the sequence. The front end waits it out as it
// can (the wizard frozen, the command line on its timer) and then takes the next step.
struct RunPause {
  enum class Kind {
    NextReceiver,     // the rebooted receiver starts; then the next receiver's run
    AfterFailedBurn,  // the reboot tried after a failed burn; then page 1
  };
  Kind kind = Kind::NextReceiver;
  std::chrono::milliseconds length{0};  // in the run's timing
};

// What the reboot after a successful burn came to.
struct RebootResult {
  int receiver = 0;       // 1 for the first receiver this sequence upgraded, then 2, ...
  bool rebooted = false;  // the receiver echoed "reboot"; if not, it may still be in its monitor
  RunPause pause;         // before the next receiver's run
};

// When a stop asked for by the user takes effect.
enum class StopTiming {
  Now,        // the run is cancelled and its worker ended at once
  AfterBurn,  // the stop waits until the burn has ended and the receiver is handed over
};

// How hard the user asks: the first Ctrl-C asks; a second one, or a request to end the program
// (SIGTERM, the console closing), insists.
enum class StopUrgency { Ask, Insist };

// Where a stop finds the run, which says what it leaves behind.
enum class StopPoint {
  BeforeBurn,  // nothing written to the flash yet: the receiver is as it was
  Burning,     // "burn" may be on its way or the receiver is writing: its flash is changing
  ReadBack,    // the flash is written and being read back: stopping leaves the receiver in its
               // boot monitor, not rebooted
  HandOver,    // the flash is written (and read back when asked): the reboot follows at once
};

class CRunSequence {
 public:
  // From now on the state's phases draw through this sequence's view, which passes every call on
  // to view; observer (null for none) hears of the phases.
  CRunSequence(CUpgradeState& sheet, IWizardView& view, IRunObserver* observer = nullptr);
  // Ends a worker still running (it reports through this sequence) and gives the state its view
  // back.
  ~CRunSequence();
  CRunSequence(const CRunSequence&) = delete;
  CRunSequence& operator=(const CRunSequence&) = delete;

  // Page 2's activation, once its controls are reset: a new run, nothing being transferred yet.
  void BeginRun();
  // Handler of WM_START_WORKER: the worker of the selected mode, with the settings of page 1.
  // Returns 1.
  int OnStartWorker();
  // BeginRun, then OnStartWorker: for a front end with no message between them.
  void Start();

  // Page 3's activation: the flash writing is on view, the worker may send "burn".
  void ReleaseBurn();
  // WM_BURN_DONE: reboots the receiver and counts it. Whether the reboot was echoed changes
  // nothing that follows: the upgrade itself succeeded.
  RebootResult RebootAfterBurn();
  // Back after a failed burn: tries the reboot (the failed run has closed the port, so nothing
  // goes out), then the pause before page 1.
  RunPause RebootAfterFailedBurn();
  // Finish after a successful burn: reboots the receiver.
  void RebootAtFinish();

  // Page 2's Cancel, whatever page is on view: a handshake in progress finishes, a transfer in
  // progress is abandoned with the abort marker (WM_ABORT_TRANSFER; a dump gets WM_CANCEL_DUMP,
  // which does nothing), and the port is closed. sendToSheet delivers the message to the sheet,
  // whose handlers are OnAbortTransfer and OnCancelDump; without it they run at once. The worker
  // is not stopped here: EndWorker does that, after the front end has let go of whatever the
  // worker may be waiting for on its thread.
  void Cancel(const std::function<int(unsigned message)>& sendToSheet = {});
  int OnAbortTransfer();
  int OnCancelDump();
  // Ends the worker and joins it: a stop request ends every wait of the run, the port is closed.
  void EndWorker();

  // A stop asked for from outside the pages (the command line's signals): whether it cancels now
  // (the front end then calls Cancel and EndWorker) or waits. Before the burn and during the
  // read-back it cancels now. While the receiver writes, a stop that asks waits for the burn's
  // end (and then reads nothing back); one that insists cancels now, and the receiver goes on
  // writing on its own. Once the burn is over and nothing is read back, the receiver is handed
  // over first. A stop that waits is kept: StopPending() holds until the next run, and the front
  // end ends once the burn's run is over instead of going on.
  StopTiming RequestStop(StopUrgency urgency = StopUrgency::Ask);
  bool StopPending() const { return m_stopPending; }
  // Where a stop would find the run now.
  StopPoint Point() const;

  // Receivers upgraded and handed over for their reboot so far.
  int ReceiversDone() const { return m_receiversDone; }
  // Attempts the current or last run has made (1, or more when the line failed it and it was
  // started again).
  int Attempts() const { return m_report.Attempts(); }
  // Once a run has failed: one line saying why (the phase, what it waited for and what came). A
  // phase that refused to go on with a message box of its own is named with lastMessage, the
  // text of that box as the front end showed it.
  std::string FailureReason(std::string_view lastMessage) const;

 private:
  std::chrono::milliseconds PauseLength(unsigned ms) const;

  CUpgradeState& m_sheet;
  IWizardView& m_frontView;
  CPhaseReport m_report;
  CPhaseView m_phaseView;
  bool m_burnReleased = false;  // from the burn's release until its run is over
  bool m_stopPending = false;   // a stop came while the burn's run went on
  int m_receiversDone = 0;
};

}  // namespace stb
