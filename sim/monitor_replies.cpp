#include "sim/monitor_replies.h"

#include <algorithm>
#include <cstdio>

#include "base/big_endian.h"
#include "base/texts.h"
#include "image/crc32.h"
#include "sim/flash_layout.h"

namespace stb::sim {
namespace {

std::uint32_t CrcOf(const std::uint8_t* data, std::size_t count) {
  return Crc32Of(data, static_cast<std::int32_t>(count));
}

}  // namespace

Bytes VersionReply(const Bytes& flash, const VersionReplyShape& shape) {
  Bytes payload{shape.flashType, shape.slaveFlag};
  const std::vector<ChainBlock> chain = WalkChain(flash);
  for (const ChainBlock& block : chain) {
    const auto header = flash.begin() + block.offset;
    payload.insert(payload.end(), header, header + kHeaderSize);
  }
  if (shape.blockLength && shape.blockLength->block < chain.size()) {
    StoreBe32(payload.data() + 2 + shape.blockLength->block * kHeaderSize + 4,
              shape.blockLength->length);
  }
  if (shape.length) {
    payload.resize(*shape.length, 0);
  }
  std::uint32_t crc = CrcOf(payload.data(), payload.size());
  if (shape.badCrc) {
    crc = ~crc;
  }
  Bytes reply;
  reply.reserve(payload.size() + 6);
  AppendBe16(reply, static_cast<std::uint16_t>(payload.size()));
  reply.insert(reply.end(), payload.begin(), payload.end());
  AppendBe32(reply, crc);
  return reply;
}

Bytes DumpBlock(const Bytes& flash, std::uint32_t blockKiB, std::uint32_t length, bool badCrc) {
  Bytes data(length, 0xFF);
  const std::uint64_t start = std::uint64_t{blockKiB} * 1024;
  if (start < flash.size()) {
    const std::size_t count = std::min<std::uint64_t>(length, flash.size() - start);
    std::copy_n(flash.begin() + static_cast<std::ptrdiff_t>(start), count, data.begin());
  }
  const bool blank = length == 1024 && std::all_of(data.begin(), data.end(),
                                                   [](std::uint8_t b) { return b == 0xFF; });
  if (blank) {
    data.assign(wire::kBlankMarker.begin(), wire::kBlankMarker.end());
  }
  std::uint32_t crc = CrcOf(data.data(), data.size());
  if (badCrc) {
    crc = ~crc;
  }
  Bytes block;
  block.reserve(data.size() + 12);
  AppendBe32(block, blockKiB);
  AppendBe32(block, length);
  block.insert(block.end(), data.begin(), data.end());
  AppendBe32(block, crc);
  return block;
}

Bytes BurnProgressRecord(std::uint32_t kib, BurnCountStyle style) {
  const unsigned shown = static_cast<unsigned>(kib % 10000);
  char digits[16];
  switch (style) {
    case BurnCountStyle::Zeros:
      std::snprintf(digits, sizeof digits, "%04u", shown);
      break;
    case BurnCountStyle::Blanks:
      std::snprintf(digits, sizeof digits, "%4u", shown);
      break;
    case BurnCountStyle::Sign:  // four characters hold a sign and three digits
      std::snprintf(digits, sizeof digits, shown < 1000 ? "+%03u" : "%04u", shown);
      break;
    case BurnCountStyle::Left:
      std::snprintf(digits, sizeof digits, "%-4u", shown);
      break;
  }
  // Built whole rather than grown from one byte: GCC 12 at -O2 warns (falsely) on the insert.
  return Bytes{static_cast<std::uint8_t>(wire::kBurnProgress),
               static_cast<std::uint8_t>(digits[0]),
               static_cast<std::uint8_t>(digits[1]),
               static_cast<std::uint8_t>(digits[2]),
               static_cast<std::uint8_t>(digits[3]),
               'K',
               'B'};
}

Bytes BurnErrorRecord(std::string_view address) {
  Bytes record{static_cast<std::uint8_t>(wire::kBurnError), 'X'};
  for (std::size_t i = 0; i < 6; ++i) {
    record.push_back(i < address.size() ? static_cast<std::uint8_t>(address[i]) : '0');
  }
  record.push_back('Y');
  return record;
}

}  // namespace stb::sim
