// Does a dump hold what an upgrade sent? The receiver writes each block it is sent at its write
// cursor, which starts at 0 ("address 0") and moves on by each block's byte count; so the dump of a
// freshly upgraded receiver holds, one after another, the bytes of each step of the upgrade's plan
// (or the whole file for "allcode + bootloader"). Only plans made of image blocks can be checked:
// a kept receiver block has no bytes in the image to compare with.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace stb {
struct CUpgradeState;
}

namespace stb::cli {

struct SentRange {
  std::uint32_t fileOffset = 0;   // where the bytes are in the image file
  std::uint32_t flashOffset = 0;  // where the receiver put them
  std::uint32_t length = 0;
  std::string name;
};

// The ranges the upgrade chosen in sheet (ApplyUpgradeType done, image loaded) sends, given the
// image file's length. Empty with reason set when they can't be known.
std::vector<SentRange> SentRanges(CUpgradeState& sheet, std::uint64_t imageLength,
                                  std::uint32_t flashSize, std::string& reason);

struct RangeCheck {
  SentRange range;
  bool matches = false;
  std::uint64_t firstDifference = 0;  // flash offset of the first differing byte
};

std::vector<RangeCheck> CheckRanges(const std::vector<SentRange>& ranges,
                                    std::span<const std::uint8_t> image,
                                    std::span<const std::uint8_t> dump);

}  // namespace stb::cli
