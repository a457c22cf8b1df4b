// The worker of an upgrade or a dump: the phases of one run in order, on a thread of its own, and
// what the run leaves behind when one fails. The front end's side of the sequence (starting a run,
// the burn's release, the reboot, the next receiver, cancel) is CRunSequence.
#pragma once

namespace stb {

struct CUpgradeState;
class CPhaseReport;

// Handler of WM_START_WORKER on the sheet: starts the worker of the selected mode in m_pWorker
// (after joining the worker of the previous run, which has ended by then). Its phases go to report,
// which must outlive the worker; without one nobody hears of them. Returns 1.
int OnStartWorker(CUpgradeState& sheet, CPhaseReport* report = nullptr);
// Handler of WM_CANCEL_DUMP on the sheet: nothing to do, returns 1.
int OnCancelDump(CUpgradeState& sheet);

// The runs themselves, on the worker thread. UpgradeThreadProc returns 1 in every case;
// DumpThreadProc 1 after a complete dump, 0 after a failure.
int UpgradeThreadProc(CUpgradeState& sheet, CPhaseReport& report);
int DumpThreadProc(CUpgradeState& sheet, CPhaseReport& report);
// The same, heard by nobody.
int UpgradeThreadProc(CUpgradeState& sheet);
int DumpThreadProc(CUpgradeState& sheet);

// Page 3's activation: releases the upgrade worker into the burn.
void SignalBurnEvent(CUpgradeState& sheet);

}  // namespace stb
