// Where the bytes an upgrade sends end up in the receiver's flash. The receiver lays out what it is
// sent as the image format does: "address 0" puts its cursor at the start of the flash; each step
// writes its bytes at the cursor (a sent block: its length + 16 bytes; a kept block: the receiver's
// own bytes) and moves the cursor on by the step's flash size (the block's `next`, or its own size
// for the last block); the burn then writes that copy, so a later step's bytes replace an earlier
// step's where they overlap, and what no step wrote keeps its old content. The whole-file upgrade
// writes the file at the start of the flash. `stbflash verify` and the read-back after a burn
// compare the flash with this.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace stb {

struct CUpgradeState;

// Bytes of the image file that lie in the flash after the upgrade.
struct SentRange {
  std::uint64_t fileOffset = 0;   // where they are in the image file
  std::uint64_t flashOffset = 0;  // where the receiver put them
  std::uint64_t length = 0;
  std::string name;  // the image block they were sent with ("whole file" for the whole file)
};

// The ranges of the plan in sheet (or of the whole file, given its length), in flash order, each
// cut where a later step wrote over it. The plan and the receiver table must still be there.
std::vector<SentRange> SentLayout(const CUpgradeState& sheet, std::uint64_t imageLength);

// A block the upgrade sent: the image block (its entry in the table), where its header is in the
// file and where the receiver put it. The whole-file upgrade sends every block of the table at its
// own offset.
struct SentBlock {
  int index = 0;
  std::uint64_t fileOffset = 0;
  std::uint64_t flashOffset = 0;
};
std::vector<SentBlock> SentBlocks(const CUpgradeState& sheet);

struct RangeCheck {
  SentRange range;
  bool matches = false;
  std::uint64_t firstDifference = 0;  // flash offset of the first byte that differs (or is missing)
};

// Compares each range of the image with the flash read back.
std::vector<RangeCheck> CheckRanges(const std::vector<SentRange>& ranges,
                                    std::span<const std::uint8_t> image,
                                    std::span<const std::uint8_t> flash);

}  // namespace stb
