// The boot monitor's binary answers, each built whole before it goes out: the "version" reply, one
// dump block, and the burn status records.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "sim/sim_config.h"

namespace stb::sim {

struct VersionReplyShape {
  std::uint8_t flashType = 0;
  std::uint8_t slaveFlag = 0;
  std::optional<std::uint16_t> length;  // forced L: the payload is cut or padded with zeros
  bool badCrc = false;
  std::optional<ReportedBlockLength> blockLength;  // one record's `length` replaced
};

// 2-byte big-endian L, the payload (flash type, slave flag, the 128-byte header of each block of
// the chain), 4-byte CRC-32 of the payload.
Bytes VersionReply(const Bytes& flash, const VersionReplyShape& shape);

// Address in KiB, length, then "BLANKPCK" and its CRC when a whole 1024-byte block is erased, or
// the data and its CRC. Bytes beyond the flash read as erased.
Bytes DumpBlock(const Bytes& flash, std::uint32_t blockKiB, std::uint32_t length, bool badCrc);

// 'B', the KiB burnt so far in four characters written as style says, and two unused bytes.
Bytes BurnProgressRecord(std::uint32_t kib, BurnCountStyle style = BurnCountStyle::Zeros);
// 'E' and eight bytes whose 2nd to 7th are the six-character error address.
Bytes BurnErrorRecord(std::string_view address);

}  // namespace stb::sim
