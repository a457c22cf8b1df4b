// Does a dump hold what an upgrade sent? The receiver lays the blocks it is sent out as the image
// format does: from "address 0" on, each block goes where the previous one's `next` points, so a
// freshly upgraded receiver holds every block sent at its offset in the image file ("allcode" is
// sent from the start of the file; "allcode + bootloader" is the whole file at 0). Only plans made
// of image blocks can be checked: a kept receiver block has no bytes in the image to compare with.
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
