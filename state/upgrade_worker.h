// Starting and running the worker of an upgrade or a dump, and the burn event the upgrade worker
// waits on until the flash-writing page is on view.
#pragma once

namespace stb {

struct CUpgradeState;

// Handler of WM_START_WORKER on the sheet. Returns 1.
int OnStartWorker(CUpgradeState& sheet);
// Handler of WM_CANCEL_DUMP on the sheet: nothing to do, returns 1.
int OnCancelDump(CUpgradeState& sheet);

int UpgradeThreadProc(CUpgradeState& sheet);
int DumpThreadProc(CUpgradeState& sheet);

// Page 3's activation: releases the upgrade worker into the burn.
void SignalBurnEvent(CUpgradeState& sheet);

// Ends a running worker and joins it: stop request, pending waits released, port closed. Called
// when the program ends and by the owner of the state before it is destroyed.
void StopWorker(CUpgradeState& sheet);

}  // namespace stb
