// How the simulated receiver reads its own flash: the size each flash type stands for, and the
// chain of blocks that starts at offset 0, read from the same 128-byte headers the image uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "sim/sim_config.h"

namespace stb::sim {

inline constexpr std::uint32_t kHeaderSize = 128;
inline constexpr std::size_t kMaxVersionRecords =
    49;  // what fits the host's 6400-byte reply buffer

// 0x80000, 0x100000 or 0x200000; nothing for a type the host does not know (0, 17 and above).
std::optional<std::uint32_t> FlashSizeForType(std::uint8_t type);

struct ChainBlock {
  std::uint32_t offset = 0;
  std::uint32_t id = 0;
  std::uint32_t length = 0;
  std::uint32_t next = 0;
};

// Walks the chain from offset 0: stops after a `next` of 0, at a header that does not fit the
// flash, at an erased header (id 0xFFFFFFFF) and after kMaxVersionRecords blocks.
std::vector<ChainBlock> WalkChain(const Bytes& flash);

// Appends a big-endian field to a reply.
void AppendBe16(Bytes& out, std::uint16_t value);
void AppendBe32(Bytes& out, std::uint32_t value);

}  // namespace stb::sim
