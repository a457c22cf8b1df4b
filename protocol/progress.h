// The progress rule shared by the transfer, the burn and the dump: a bar with a percent label.
#pragma once

#include <cstdint>

namespace stb {

struct CUpgradeState;

// Bar at 0, label "0%", range 0..100.
void ResetProgress(CUpgradeState& sheet, int bar, int label);
// Bar at percent, label percent followed by "%".
void ShowProgress(CUpgradeState& sheet, int bar, int label, int percent);

// done × 100 ÷ total in 32-bit unsigned arithmetic (the product wraps as the receiver's tools
// always have); above 100 counts as 0, and a total of 0 gives 0.
std::uint32_t TransferPercent(std::uint32_t done, std::uint32_t total);

// The transfer's forward-only rule: shows m_nBytesDone over total on page 2's bar when it is above
// what has been shown so far in this phase.
void AdvanceTransferProgress(CUpgradeState& sheet, std::uint32_t total);

}  // namespace stb
