// Burning the flash with progress records, rebooting the receiver, and abandoning a transfer.
#pragma once

namespace stb {

struct CUpgradeState;

int BurnPhase(CUpgradeState& sheet);
int BurnFlash(CUpgradeState& sheet);
// Sends "reboot\r" and closes the port; 0 (port left as it was) when the echo fails.
int Reboot(CUpgradeState& sheet);
// Handler of WM_ABORT_TRANSFER on the user-interface thread. In upgrade mode it takes the port
// from the worker (whose port operations fail from then on, so it ends through its failure path),
// drains and writes the abort marker. Never suspends a thread; harmless once the worker has ended.
// Returns 1.
int OnAbortTransfer(CUpgradeState& sheet);

}  // namespace stb
