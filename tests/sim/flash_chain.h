// Flash contents for tests: blocks with the 128-byte header of the image format (id, length, next,
// CRC-32, name) laid out as a chain from offset 0, the rest erased.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host_line.h"

namespace stb::sim::test {

struct BlockSpec {
  std::uint32_t id = 0;
  std::string name;
  std::uint32_t dataBytes = 0;  // after the header; the block's length is 112 + dataBytes
  std::uint32_t next = 0;       // 0 for the last block
  std::uint8_t seed = 0;        // varies the data
};

// Header and data of one block.
Bytes BlockBytes(const BlockSpec& spec);
// The blocks placed one after the other at their `next` distances, in a flash of flashSize bytes.
Bytes ChainFlash(const std::vector<BlockSpec>& blocks, std::uint32_t flashSize);
// Where each block of ChainFlash starts.
std::vector<std::uint32_t> ChainOffsets(const std::vector<BlockSpec>& blocks);
// count bytes of a pattern that is not all 0xFF.
Bytes Pattern(std::size_t count, std::uint8_t seed);

}  // namespace stb::sim::test
