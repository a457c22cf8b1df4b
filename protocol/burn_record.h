// Reading the receiver's burn status records: 'B' with kilobytes burnt, 'E' with an error address.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace stb {

// Bytes burnt from the six bytes after 'B': the first four are the kilobytes as decimal text
// (leading blanks skipped, an optional sign, digits up to the first other character, 0 when there
// is no digit), times 1024 in 32-bit unsigned arithmetic.
std::uint32_t BurnBytesFromRecord(std::span<const std::uint8_t, 6> record);

// count × 100 ÷ total (remainder dropped); a count at or above the total shows 100, so a receiver
// reporting more than the plan holds never turns the bar back to 0. Nothing burnt shows 0, also
// with a total of 0.
int BurnPercent(std::uint32_t count, std::uint32_t total);

// The error address of the eight bytes after 'E': the 2nd to 7th, ending early at a zero byte.
std::string BurnErrorAddress(std::span<const std::uint8_t, 8> record);

// Whether a record has its form, so that a record damaged on the line is not read as another:
// after 'B', four characters of kilobytes (decimal digits, blanks before them allowed; the last
// two bytes are not used); after 'E', an address of printable characters up to the 7th byte or a
// zero byte (the first and last bytes are not used).
bool IsProgressRecord(std::span<const std::uint8_t, 6> record);
bool IsErrorRecord(std::span<const std::uint8_t, 8> record);

}  // namespace stb
