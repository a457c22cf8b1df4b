#include "image/upgrade_types.h"

#include <algorithm>

#include "base/texts.h"

namespace stb {

bool IsHeldBackBlock(std::uint32_t id) { return (id & 0xFFFF0000u) == 0x05FA0000u; }

std::vector<UpgradeTypeEntry> BuildUpgradeTypes(std::span<const ImageBlock> table, int n) {
  n = std::clamp<int>(n, 0, static_cast<int>(table.size()));
  std::vector<UpgradeTypeEntry> types;
  for (int i = 0; i < n; ++i) {
    const ImageBlock& block = table[static_cast<std::size_t>(i)];
    if (IsHeldBackBlock(block.id)) continue;
    types.push_back({i == 0 ? std::string(text::kAllcode) : block.name, i});
  }
  types.push_back({std::string(text::kAllcodeBootloader), n});
  return types;
}

int TypeBlockIndex(const std::vector<UpgradeTypeEntry>& types, int position) {
  if (position < 0 || position >= static_cast<int>(types.size())) return -1;
  return types[static_cast<std::size_t>(position)].blockIndex;
}

}  // namespace stb
