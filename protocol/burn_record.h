// The receiver's burn status records: the count of a 'B' record, the address of an 'E' record.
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

// The error address of the eight bytes after 'E': the 2nd to 7th, ending early at a zero byte. A
// byte that does not print is shown as \xHH, so that no control character of the line reaches a
// terminal or a message box.
std::string BurnErrorAddress(std::span<const std::uint8_t, 8> record);

// Whether the first four of six bytes after a 'B' hold a count as the receiver writes one: blanks,
// an optional sign, then at least one digit.
bool HoldsBurnCount(std::span<const std::uint8_t, 6> record);

}  // namespace stb
