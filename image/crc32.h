// CRC-32 as the receiver and the image format use it: polynomial 0x04C11DB7, most significant bit
// first, no reflection, no final inversion (the MPEG-2 variant). Every caller starts from
// 0xFFFFFFFF.
#pragma once

#include <cstdint>

namespace stb {

inline constexpr std::uint32_t kCrcInit = 0xFFFFFFFFu;
inline constexpr std::uint32_t kCrcPoly = 0x04C11DB7u;

// Fills the process-wide table. Calling it again stores the same values, so it is harmless at any
// time, also while other threads compute checksums.
void CrcMakeTable();

// Continues a running checksum over len bytes. len <= 0 returns crc unchanged. The table must have
// been built. Consecutive calls chain: pieces give the same result as one call over all of them.
std::uint32_t CrcUpdate(std::uint32_t crc, const void* data, std::int32_t len);

// One table entry, for tests and diagnostics.
std::uint32_t CrcTableEntry(int index);

// Convenience for callers that want the checksum of one buffer in one call (builds the table).
std::uint32_t Crc32Of(const void* data, std::int32_t len);

}  // namespace stb
