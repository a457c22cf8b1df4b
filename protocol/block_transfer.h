// Placing the new firmware in the receiver's memory: "address", then "move" or "transfer" per plan
// step, or one "transferraw" of the whole file; the frame rule and the progress rule.
#pragma once

#include <cstdint>

namespace stb {

struct CUpgradeState;

int AddressPhase(CUpgradeState& sheet);
int TransferPhase(CUpgradeState& sheet);

int SendAddress(CUpgradeState& sheet);
int MoveBlock(CUpgradeState& sheet, int stbIndex, std::uint32_t size);
int TransferBlock(CUpgradeState& sheet, int imageIndex);
int TransferRaw(CUpgradeState& sheet);

// Sends total bytes in frames of at most 1024 bytes plus CRC-32, each answered 'O' or 'E'.
// percentTotal is the denominator of the progress shown on bar 1012 (bytes acknowledged are added
// to m_nBytesDone for the plan steps; the whole-file transfer counts its own bytes).
int SendFrames(CUpgradeState& sheet, const std::uint8_t* data, std::uint32_t total,
               bool countsTowardsPlan, std::uint32_t percentTotal);

void ResetProgress(CUpgradeState& sheet, int bar, int label);
void ShowProgress(CUpgradeState& sheet, int bar, int label, int percent);

}  // namespace stb
