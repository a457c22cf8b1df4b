// One entry of the image block table. Entry 0 is the "allcode" entry; entry i > 0 describes block i
// of the image's chain.
#pragma once

#include <cstdint>
#include <string>

namespace stb {

inline constexpr int kMaxImageBlocks = 16;
inline constexpr std::uint32_t kBlockHeaderSize = 128;
inline constexpr std::uint32_t kMaxImageNext = 0x200000;  // largest `next` accepted in an image

struct ImageBlock {
  std::uint32_t id = 0;
  std::uint32_t length = 0;  // bytes after the block's first 16
  std::uint32_t next = 0;    // distance to the next block's start; 0 for the last
  std::uint32_t offset = 0;  // file offset of the block's start
  std::uint32_t crc = 0;     // the header's crc field ("NCRC" for none); entry 0: the first block's
  int selected = 0;          // chosen for sending (upgrade-type rule)
  std::string name;
};

// One entry of the upgrade-type list: the name shown and the image block index it stands for
// (the number of blocks for "allcode + bootloader"). Blocks held back from the list keep later
// positions naming the block they show.
struct UpgradeTypeEntry {
  std::string name;
  int blockIndex = 0;
};

}  // namespace stb
