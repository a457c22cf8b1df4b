// IMAGE and TYPE, the same for every command that takes them (info, upgrade, verify): the image is
// chosen as the source page's "..." chooses it, and TYPE names an entry of the image's upgrade-type
// list by its name or by its position, then becomes the block marks as page 1's Next makes them.
// Messages go to the sheet's view. An image or a type that can not be used is bad input: these
// return kExitOk or kExitUsage.
#pragma once

#include <string>
#include <vector>

#include "image/upgrade_types.h"

namespace stb {
struct CUpgradeState;
}

namespace stb::cli {

// The image is looked at first (a regular file, not larger than any a run can use), then chosen.
int ChooseImageArgument(CUpgradeState& sheet, const std::string& image);

// The position of TYPE in the list: the entry of that name, else the position TYPE writes in
// digits; -1 when it names no entry.
int UpgradeTypePosition(const std::vector<UpgradeTypeEntry>& types, const std::string& type);

// After ChooseImageArgument: TYPE chosen for the image, its block marks made.
int ChooseUpgradeTypeArgument(CUpgradeState& sheet, const std::string& image,
                              const std::string& type);

}  // namespace stb::cli
