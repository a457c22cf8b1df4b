// "version": the receiver's flash type, slave flag and block list.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "protocol/stb_block.h"

namespace stb {

struct CUpgradeState;

inline constexpr int kVersionBufferSize = 6400;

// Flash size for a flash type 1..16, or 0 for an unknown type.
std::uint32_t FlashSizeForType(int flashType);

// What a "version" reply says, decoded from its payload (CRC already checked). No byte outside
// the payload is read; a payload shorter than 2 bytes yields no records.
struct VersionInfo {
  int flashType = 0;
  int slaveFlag = 0;
  std::vector<StbBlock> blocks;
};
VersionInfo DecodeVersionPayload(std::span<const std::uint8_t> payload);

// Sends "version\r" and decodes the reply into the state. 1 success, 0 failure (own messages).
int ReadVersion(CUpgradeState& sheet);

}  // namespace stb
