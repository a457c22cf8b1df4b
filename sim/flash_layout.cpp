#include "sim/flash_layout.h"

#include "base/big_endian.h"

namespace stb::sim {

std::optional<std::uint32_t> FlashSizeForType(std::uint8_t type) {
  switch (type) {
    case 1:
    case 2:
    case 7:
    case 10:
      return 0x80000u;
    case 3:
    case 4:
    case 8:
    case 9:
    case 11:
    case 13:
      return 0x100000u;
    case 5:
    case 6:
    case 12:
    case 14:
    case 15:
    case 16:
      return 0x200000u;
    default:
      return std::nullopt;
  }
}

std::vector<ChainBlock> WalkChain(const Bytes& flash) {
  std::vector<ChainBlock> chain;
  std::uint64_t offset = 0;
  while (chain.size() < kMaxVersionRecords && offset + kHeaderSize <= flash.size()) {
    const std::uint8_t* header = flash.data() + offset;
    ChainBlock block;
    block.offset = static_cast<std::uint32_t>(offset);
    block.id = LoadBe32(header);
    block.length = LoadBe32(header + 4);
    block.next = LoadBe32(header + 8);
    if (block.id == 0xFFFFFFFFu) {
      break;  // erased flash from here on
    }
    chain.push_back(block);
    if (block.next == 0) {
      break;
    }
    offset += block.next;
  }
  return chain;
}

void AppendBe16(Bytes& out, std::uint16_t value) {
  out.resize(out.size() + 2);
  StoreBe16(out.data() + out.size() - 2, value);
}

void AppendBe32(Bytes& out, std::uint32_t value) {
  out.resize(out.size() + 4);
  StoreBe32(out.data() + out.size() - 4, value);
}

}  // namespace stb::sim
