#include "run/upgrade_worker.h"

#include <memory>
#include <mutex>
#include <string_view>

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
#include "state/upgrade_state.h"

namespace stb {

namespace {

void StartRun(CUpgradeState& sheet) {
  sheet.ReleaseRunTables();
  sheet.m_Failure.Clear();
  CrcMakeTable();
}

// Runs one phase under the name a failure's reason gives it.
bool RunPhase(CUpgradeState& sheet, std::string_view name, int (*phase)(CUpgradeState&)) {
  sheet.m_Failure.SetPhase(name);
  return phase(sheet) == 1;
}

// The image is checked first, before the port is opened: every run, also the next receiver's,
// sends only the file the user chose, as it was when the block table was read from it.
bool RunTransfer(CUpgradeState& sheet) {
  return RunPhase(sheet, "image check", CheckImagePhase) &&
         RunPhase(sheet, "port check", ConnectPhase) &&
         RunPhase(sheet, "receiver information", InfoPhase) &&
         RunPhase(sheet, "loading", AddressPhase) && RunPhase(sheet, "loading", TransferPhase);
}

// Waits until page 3 is on view, then burns. The wait ends early when the run is stopped.
bool RunBurn(CUpgradeState& sheet) {
  if (!sheet.m_BurnEvent.Wait(sheet.m_Run)) return false;
  return sheet.m_Run.Pause(5) && RunPhase(sheet, "writing flash", BurnPhase);
}

// Closes the port once an abort in progress has written its marker.
void ClosePort(CUpgradeState& sheet) {
  std::lock_guard abortLock(sheet.m_Page2.m_csAbort);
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

int UpgradeThreadProc(CUpgradeState& sheet) {
  StartRun(sheet);
  if (RunTransfer(sheet)) {
    sheet.View().Post(Window::Page2, WM_TRANSFER_DONE);
    if (RunBurn(sheet)) {
      if (VerifyPhase(sheet) != 1) {
        // A receiver whose flash does not hold what was sent is not rebooted: it stays in its boot
        // monitor, ready for the upgrade to be run again. The burn itself reported success, so
        // page 2's failure text does not apply.
        SetButtons(sheet, /*back=*/true, /*next=*/false, /*finish=*/false, /*cancel=*/true);
        ClosePort(sheet);
        sheet.ReleaseRunTables();
        return 1;
      }
      // The port stays open: page 3 reboots the receiver, which closes it.
      sheet.ReleaseRunTables();
      sheet.View().Post(Window::Page3, WM_BURN_DONE);
      return 1;
    }
  }
  sheet.View().ShowControl(kIdcTransferFailed, true);
  SetButtons(sheet, /*back=*/true, /*next=*/false, /*finish=*/false, /*cancel=*/true);
  ClosePort(sheet);
  sheet.ReleaseRunTables();
  return 1;
}

int DumpThreadProc(CUpgradeState& sheet) {
  StartRun(sheet);
  const bool done =
      RunPhase(sheet, "port check", ConnectPhase) && RunPhase(sheet, "unloading", DumpPhase);
  ClosePort(sheet);
  if (done) return 1;
  // Whatever failed, a dump file still open is discarded and the user's earlier file kept.
  sheet.m_Page1.m_File.Close();
  SetButtons(sheet, /*back=*/true, /*next=*/false, /*finish=*/false, /*cancel=*/false);
  return 0;
}

int OnStartWorker(CUpgradeState& sheet) {
  const bool upgrade = sheet.m_Page1.m_bUpgradeMode != 0;
  if (!upgrade && sheet.m_Page1.m_bDumpMode == 0) return 1;
  // Page 2 is entered again only when the previous worker is finishing: join it first.
  sheet.m_pWorker.reset();
  sheet.m_Run.Reset();
  if (upgrade) {
    sheet.m_BurnEvent.Reset();
    sheet.m_pWorker = std::make_unique<CWorker>([&sheet] { return UpgradeThreadProc(sheet); });
  } else {
    sheet.m_pWorker = std::make_unique<CWorker>([&sheet] { return DumpThreadProc(sheet); });
  }
  return 1;
}

int OnCancelDump(CUpgradeState&) { return 1; }

void SignalBurnEvent(CUpgradeState& sheet) { sheet.m_BurnEvent.Set(); }

}  // namespace stb
