// Placing the new firmware in the receiver's memory: "address", then "move" or "transfer" per plan
// step, or one "transferraw" of the whole file.
#pragma once

#include <cstdint>
#include <span>

#include "protocol/progress.h"

namespace stb {

struct CUpgradeState;

int AddressPhase(CUpgradeState& sheet);
int TransferPhase(CUpgradeState& sheet);

int SendAddress(CUpgradeState& sheet);
int MoveBlock(CUpgradeState& sheet, int stbIndex, std::uint32_t size);
// One image block, or the whole file: the bytes are read and checked against the block table
// first (own messages: "Can not open file!", "Read file error!", "Image file changed, please
// choose it again!"), then announced with "transfer" or "transferraw" and sent in frames. A step
// that fails once the command is on its way sends the abort marker before it returns.
int TransferBlock(CUpgradeState& sheet, int imageIndex);
int TransferRaw(CUpgradeState& sheet);

// Sends data in frames of at most 1024 bytes, each followed by its CRC-32 and answered 'O'
// (accepted) or 'E' (sent once more; a second 'E' in a row fails). Every accepted byte is added
// to m_nBytesDone, and page 2's bar shows m_nBytesDone over percentTotal.
int SendFrames(CUpgradeState& sheet, std::span<const std::uint8_t> data,
               std::uint32_t percentTotal);

}  // namespace stb
