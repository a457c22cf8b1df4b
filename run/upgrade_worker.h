// Starting and running the worker of an upgrade or a dump, and the burn event the upgrade worker
// waits on until the flash-writing page is on view.
#pragma once

namespace stb {

struct CUpgradeState;

// Handler of WM_START_WORKER on the sheet: starts the worker of the selected mode in m_pWorker
// (after joining the worker of the previous run, which has ended by then). Returns 1.
int OnStartWorker(CUpgradeState& sheet);
// Handler of WM_CANCEL_DUMP on the sheet: nothing to do, returns 1.
int OnCancelDump(CUpgradeState& sheet);

// The runs themselves, on the worker thread. UpgradeThreadProc returns 1 in every case;
// DumpThreadProc 1 after a complete dump, 0 after a failure.
int UpgradeThreadProc(CUpgradeState& sheet);
int DumpThreadProc(CUpgradeState& sheet);

// Page 3's activation: releases the upgrade worker into the burn.
void SignalBurnEvent(CUpgradeState& sheet);

}  // namespace stb
