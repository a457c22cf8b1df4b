// The upgrade types offered for a loaded image: "allcode", one entry per block, and
// "allcode + bootloader" (the whole file as it stands). Blocks whose id begins with the bytes
// 0x05 0xFA are held back from the list, so every entry keeps the block index it names: a chosen
// position then still selects the block the user saw.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "image/image_block.h"

namespace stb {

// True for a block that is never offered on its own.
bool IsHeldBackBlock(std::uint32_t id);

// The list in display order built from entries 0 .. n-1 of table; the last entry,
// "allcode + bootloader", names block index n.
std::vector<UpgradeTypeEntry> BuildUpgradeTypes(std::span<const ImageBlock> table, int n);

// The block index that list position `position` names; -1 for no choice (position -1) or a
// position the list does not have.
int TypeBlockIndex(const std::vector<UpgradeTypeEntry>& types, int position);

}  // namespace stb
