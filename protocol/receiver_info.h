// "version": the receiver's flash type, slave flag and block list.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "state/stb_block.h"

namespace stb {

struct CUpgradeState;

// The reply buffer: a payload longer than this is refused before any of it is read.
inline constexpr int kVersionBufferSize = 6400;
inline constexpr int kVersionRecordSize = 128;

// Flash size for a flash type 1..16, or 0 for an unknown type.
std::uint32_t FlashSizeForType(int flashType);
// The largest of those sizes.
std::uint32_t LargestFlashSize();

// What a "version" reply says, decoded from its payload (CRC already checked). No byte outside
// the payload is read: a payload shorter than 2 bytes reads its missing type and flag as 0 and
// has no records. Record texts are cut to 15 characters so each stays terminated in its field.
struct VersionInfo {
  int flashType = 0;
  int slaveFlag = 0;
  std::vector<StbBlock> blocks;
};
VersionInfo DecodeVersionPayload(std::span<const std::uint8_t> payload);

// A complete reply judged: accepted, or refused for its length, its CRC or its flash type.
enum class VersionReply { Accepted, TooLong, BadCrc, UnknownType };
// Checks the payload (at most kVersionBufferSize bytes, else TooLong) against the CRC that
// followed it, then its flash type; info is filled only when the reply is accepted.
VersionReply JudgeVersionReply(std::span<const std::uint8_t> payload, std::uint32_t crc,
                               VersionInfo& info);

// Sends "version\r" and decodes the reply into the state. 1 success, 0 failure (own messages).
// A reply announcing more than kVersionBufferSize payload bytes is refused as a transfer error
// without reading the payload. showTransferError false: a reply that came damaged (its length
// or its CRC) is noted as the line's failure without the message box, for a caller that asks
// again.
int ReadVersion(CUpgradeState& sheet, bool showTransferError = true);

}  // namespace stb
