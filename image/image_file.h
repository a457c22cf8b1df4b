// The firmware image file: a chain of blocks, each opened by a 128-byte big-endian header
// (id, length, next, crc, then a 112-byte name) and, unless its crc reads "NCRC", protected by a
// CRC-32 over the `length` bytes that follow the header's first 16.
//
// Validation walks the whole chain and checks every rule; the fill pass then reads only the
// headers into the block table, trusting the validation that ran just before on the same file.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "image/byte_source.h"
#include "image/image_block.h"

namespace stb {

inline constexpr std::uint32_t kNoCrcMarker = 0x4E435243u;  // "NCRC"
inline constexpr std::uint32_t kBlockNameSize = 112;

// Number of blocks in the chain, or 0 when the file can't be opened or any rule is broken. Builds
// the CRC table. maxNext bounds every block's `next` (the source page passes 0x200000).
int ValidateImage(const std::string& path, std::uint32_t maxNext);
int ValidateImage(IByteSource& source, std::uint32_t maxNext);

// Fills entries 0 .. n-1 of table from the block headers. Entry 0 is the "allcode" entry: the
// first block's id and next, and the span from block 1 onwards that the receiver takes as its
// whole code. n larger than the table is cut to the table. An unreadable file leaves the table
// as it was; a short read stops the pass where it is.
void LoadImageBlocks(const std::string& path, int n, std::span<ImageBlock> table);
void LoadImageBlocks(IByteSource& source, int n, std::span<ImageBlock> table);

}  // namespace stb
