/*
 * Lays out test flash images: ChainFlash takes each block's offset from ChainOffsets, encodes the
 * block with BlockBytes and copies it over an erased 0xFF buffer.
 */
#include "flash_chain.h"

#include <algorithm>

#include "image/crc32.h"

namespace stb::sim::test {

Bytes Pattern(std::size_t count, std::uint8_t seed) {
  Bytes out(count);
  for (std::size_t i = 0; i < count; ++i) {
    out[i] = static_cast<std::uint8_t>((i * 31 + seed * 7 + (i >> 8)) & 0xFF);
  }
  return out;
}

Bytes BlockBytes(const BlockSpec& block) {
  // The 112 header bytes after id, length, next and CRC, then the data; the name takes at most 111
  // of them, so a zero byte follows it.
  const std::uint32_t length = 112 + block.dataBytes;
  Bytes tail(length, 0);  // header bytes 16..127, then the data
  std::copy_n(block.name.begin(), std::min<std::size_t>(block.name.size(), 111), tail.begin());
  const Bytes data = Pattern(block.dataBytes, block.seed);
  std::copy(data.begin(), data.end(), tail.begin() + 112);
  return Concat({Be32(block.id), Be32(length), Be32(block.next), Crc32Bytes(tail), tail});
}

std::vector<std::uint32_t> ChainOffsets(const std::vector<BlockSpec>& blocks) {
  std::vector<std::uint32_t> offsets;
  std::uint32_t at = 0;
  for (const BlockSpec& block : blocks) {
    offsets.push_back(at);
    // Offsets add up the next distances: next values 256 and 512 give offsets 0, 256 and 768.
    at += block.next;
  }
  return offsets;
}

Bytes ChainFlash(const std::vector<BlockSpec>& blocks, std::uint32_t flashSize) {
  Bytes flash(flashSize, 0xFF);
  const std::vector<std::uint32_t> offsets = ChainOffsets(blocks);
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    // A block starting at or past the end stops the layout; one running past the end is cut at
    // flashSize.
    if (offsets[i] >= flashSize) {
      break;
    }
    const Bytes bytes = BlockBytes(blocks[i]);
    const std::size_t room = flashSize - offsets[i];
    std::copy_n(bytes.begin(), std::min(bytes.size(), room), flash.begin() + offsets[i]);
  }
  return flash;
}

}  // namespace stb::sim::test
