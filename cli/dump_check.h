// Does a dump hold what an upgrade sent? Without the receiver's block list the plan is known only
// when it is made of image blocks ("allcode", "allcode + bootloader"): a type that keeps the
// receiver's other blocks can't be laid out from the image alone. Where the sent bytes lie is
// protocol/sent_layout.h's rule; the read-back after a burn uses the same.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/sent_layout.h"

namespace stb {
struct CUpgradeState;
}

namespace stb::cli {

// The ranges the upgrade chosen in sheet (ApplyUpgradeType done, image loaded) sends, given the
// image file's length, laid out as protocol/sent_layout.h says. Empty with reason set when they
// can't be known.
std::vector<SentRange> SentRanges(CUpgradeState& sheet, std::uint64_t imageLength,
                                  std::uint32_t flashSize, std::string& reason);

}  // namespace stb::cli
