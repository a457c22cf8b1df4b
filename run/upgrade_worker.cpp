#include "run/upgrade_worker.h"

#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>

#include "base/ui_ids.h"
#include "base/worker.h"
#include "image/crc32.h"
#include "protocol/block_transfer.h"
#include "protocol/burn.h"
#include "protocol/command_channel.h"
#include "protocol/dump.h"
#include "protocol/image_check.h"
#include "protocol/upgrade_plan.h"
#include "protocol/verify.h"
#include "run/phase_report.h"
#include "run/run_retry.h"
#include "state/upgrade_state.h"

namespace stb {

namespace {

using PhasePart = int (*)(CUpgradeState&);

void StartRun(CUpgradeState& sheet) {
  sheet.ReleaseRunTables();
  sheet.m_failure.Clear();
  sheet.m_handshakeLimit = 0;  // the first attempt waits for the receiver as long as it takes
  CrcMakeTable();
}

// What becomes of a phase whose part failed: it fails at once, or stays open for the caller to
// decide whether the run is started again.
enum class OnFailure { Fail, LeaveOpen };

// Runs the parts of one phase in order; the report hears of its start and of its end, or of its
// failure at the first part that fails.
bool Step(CUpgradeState& sheet, CPhaseReport& report, RunPhase phase,
          std::initializer_list<PhasePart> parts, OnFailure onFailure = OnFailure::Fail) {
  report.Begin(sheet, phase);
  for (const PhasePart part : parts) {
    if (part(sheet) != 1) {
      if (onFailure == OnFailure::Fail) report.Fail();
      return false;
    }
  }
  report.End();
  return true;
}

int ShowInfoLabel(CUpgradeState& sheet) {
  sheet.View().ShowControl(kIdcInfoCheck, true);
  return 1;
}

// One attempt at everything before "burn", in order; a failed phase is left open. The image is
// checked first, before the port is opened: every run, also the next receiver's, sends only the
// file the user chose, as it was when the block table was read from it. Nothing here changes the
// receiver's flash: this is the part of a run that Cancel may abandon at any point, and the part
// that is started over from the handshake after the line failed it.
bool AttemptUntilBurn(CUpgradeState& sheet, CPhaseReport& report) {
  constexpr OnFailure open = OnFailure::LeaveOpen;
  return Step(sheet, report, RunPhase::ImageCheck, {CheckImagePhase}, open) &&
         Step(sheet, report, RunPhase::PortCheck, {ConnectPhase}, open) &&
         Step(sheet, report, RunPhase::ReceiverInfo,
              {ShowInfoLabel, ReadVersionAgainAfterTheLine, DecidePlan}, open) &&
         Step(sheet, report, RunPhase::Loading, {AddressPhase, TransferPhase}, open);
}

// After attempts attempts, the failed phase still open: starts the run again when the line failed
// it (the report hears of the retry, the line is made ready for the next handshake) and returns
// true; otherwise the phase fails and false is returned.
bool StartAgain(CUpgradeState& sheet, CPhaseReport& report, int attempts,
                bool (*ready)(CUpgradeState&) = nullptr) {
  const std::optional<RunPhase> phase = report.Current();
  if (!phase || !MayStartAgain(sheet, *phase, attempts) || (ready != nullptr && !ready(sheet))) {
    // The user's next run, or the next receiver's, must not meet what is left of this one.
    if (phase && LineFailedBeforeBurn(sheet, *phase)) LeaveTheLineClean(sheet);
    report.Fail();
    return false;
  }
  PrepareNextAttempt(sheet);
  // A Cancel meanwhile has closed the port: the next attempt would open it again.
  if (sheet.m_Run.StopRequested() || !sheet.m_Port.IsOpen()) {
    report.Fail();
    return false;
  }
  report.Retry(attempts + 1, sheet.m_failure.Text());
  return true;
}

bool RunUntilBurn(CUpgradeState& sheet, CPhaseReport& report) {
  for (int attempts = 1;; ++attempts) {
    if (AttemptUntilBurn(sheet, report)) return true;
    if (!StartAgain(sheet, report, attempts)) return false;
  }
}

// A dump started again writes a new file beside the chosen one; the user's file stays as it was
// until one attempt has the whole flash.
bool ReopenDumpFile(CUpgradeState& sheet) {
  CFile& file = sheet.m_Page1.m_File;
  file.Close();
  return file.OpenReplace(sheet.m_Page1.m_strPath);
}

int PauseBeforeBurn(CUpgradeState& sheet) { return sheet.m_Run.Pause(5) ? 1 : 0; }

// Waits until the front end shows the flash writing (page 3's activation), then burns. The wait
// ends early when the run is stopped.
bool RunBurn(CUpgradeState& sheet, CPhaseReport& report) {
  if (!sheet.m_burnEvent.Wait(sheet.m_Run)) return false;
  return Step(sheet, report, RunPhase::WritingFlash, {PauseBeforeBurn, BurnPhase});
}

// The read-back, when the command line asked for one. A stop that waited for the burn's end
// reads nothing back: the user asked to stop, and only the burn was worth waiting for.
bool RunVerify(CUpgradeState& sheet, CPhaseReport& report) {
  if (sheet.m_verify == VerifyMode::None) return true;
  if (report.StopAfterBurn()) return false;
  return Step(sheet, report, RunPhase::Verifying, {VerifyPhase});
}

// Closes the port once an abort in progress has written its marker.
void ClosePort(CUpgradeState& sheet) {
  std::lock_guard abortLock(sheet.m_Page2.m_abortMutex);
  sheet.m_Port.Close();
}

void SetButtons(CUpgradeState& sheet, bool back, bool next, bool finish, bool cancel) {
  IWizardView& view = sheet.View();
  view.EnableButton(kBtnBack, back);
  view.EnableButton(kBtnNext, next);
  view.EnableButton(kBtnFinish, finish);
  view.EnableButton(kBtnCancel, cancel);
}

}  // namespace

int UpgradeThreadProc(CUpgradeState& sheet, CPhaseReport& report) {
  StartRun(sheet);
  if (RunUntilBurn(sheet, report)) {
    sheet.View().Post(Window::Page2, WM_TRANSFER_DONE);
    if (RunBurn(sheet, report)) {
      if (!RunVerify(sheet, report)) {
        // A receiver whose flash does not hold what was sent, or was not read back, is not
        // rebooted: it stays in its boot monitor, ready for the upgrade to be run again. The burn
        // itself reported success, so page 2's failure text does not apply.
        SetButtons(sheet, /*back=*/true, /*next=*/false, /*finish=*/false, /*cancel=*/true);
        ClosePort(sheet);
        sheet.ReleaseRunTables();
        report.RunEnded(false);
        return 1;
      }
      // The port stays open: page 3 reboots the receiver, which closes it.
      sheet.ReleaseRunTables();
      sheet.View().Post(Window::Page3, WM_BURN_DONE);
      report.RunEnded(true);
      return 1;
    }
  }
  report.Fail();  // stopped while waiting for page 3: no phase runs
  sheet.View().ShowControl(kIdcTransferFailed, true);
  SetButtons(sheet, /*back=*/true, /*next=*/false, /*finish=*/false, /*cancel=*/true);
  ClosePort(sheet);
  sheet.ReleaseRunTables();
  report.RunEnded(false);
  return 1;
}

int DumpThreadProc(CUpgradeState& sheet, CPhaseReport& report) {
  StartRun(sheet);
  constexpr OnFailure open = OnFailure::LeaveOpen;
  bool done = false;
  for (int attempts = 1;; ++attempts) {
    done = Step(sheet, report, RunPhase::PortCheck, {ConnectPhase}, open) &&
           Step(sheet, report, RunPhase::Unloading, {DumpPhase}, open);
    if (done || !StartAgain(sheet, report, attempts, ReopenDumpFile)) break;
  }
  ClosePort(sheet);
  if (done) {
    report.RunEnded(true);
    return 1;
  }
  // Whatever failed, a dump file still open is discarded and the user's earlier file kept.
  sheet.m_Page1.m_File.Close();
  SetButtons(sheet, /*back=*/true, /*next=*/false, /*finish=*/false, /*cancel=*/false);
  report.RunEnded(false);
  return 0;
}

int UpgradeThreadProc(CUpgradeState& sheet) {
  CPhaseReport nobody;
  return UpgradeThreadProc(sheet, nobody);
}

int DumpThreadProc(CUpgradeState& sheet) {
  CPhaseReport nobody;
  return DumpThreadProc(sheet, nobody);
}

int OnStartWorker(CUpgradeState& sheet, CPhaseReport* report) {
  const bool upgrade = sheet.m_Page1.m_bUpgradeMode != 0;
  if (!upgrade && sheet.m_Page1.m_bDumpMode == 0) return 1;
  // Page 2 is entered again only when the previous worker is finishing: join it first.
  sheet.m_pWorker.reset();
  sheet.m_Run.Reset();
  if (upgrade) sheet.m_burnEvent.Reset();
  sheet.m_pWorker = std::make_unique<CWorker>([&sheet, report, upgrade] {
    if (report == nullptr) return upgrade ? UpgradeThreadProc(sheet) : DumpThreadProc(sheet);
    return upgrade ? UpgradeThreadProc(sheet, *report) : DumpThreadProc(sheet, *report);
  });
  return 1;
}

int OnCancelDump(CUpgradeState&) { return 1; }

void SignalBurnEvent(CUpgradeState& sheet) { sheet.m_burnEvent.Set(); }

}  // namespace stb
