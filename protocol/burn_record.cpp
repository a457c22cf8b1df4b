#include "protocol/burn_record.h"

namespace stb {

namespace {

// The first four bytes of a 'B' record are the count; the last two are not part of it.
constexpr std::size_t kCountBytes = 4;

bool IsBlank(std::uint8_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

std::uint32_t BurnBytesFromRecord(std::span<const std::uint8_t, 6> record) {
  std::size_t i = 0;
  while (i < kCountBytes && IsBlank(record[i])) ++i;
  bool negative = false;
  if (i < kCountBytes && (record[i] == '+' || record[i] == '-')) negative = record[i++] == '-';
  std::uint32_t kilobytes = 0;
  for (; i < kCountBytes && record[i] >= '0' && record[i] <= '9'; ++i)
    kilobytes = kilobytes * 10 + static_cast<std::uint32_t>(record[i] - '0');
  if (negative) kilobytes = 0u - kilobytes;
  return kilobytes * 1024u;
}

int BurnPercent(std::uint32_t count, std::uint32_t total) {
  // A receiver that reports more than the plan holds has burnt all of it.
  if (count >= total) return count > 0 ? 100 : 0;
  return static_cast<int>(std::uint64_t{count} * 100 / total);
}

std::string BurnErrorAddress(std::span<const std::uint8_t, 8> record) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string address;
  for (std::size_t i = 1; i < 7 && record[i] != 0; ++i) {
    const std::uint8_t c = record[i];
    if (c >= 0x20 && c <= 0x7E) {
      address.push_back(static_cast<char>(c));
    } else {
      address += "\\x";
      address.push_back(kHex[c >> 4]);
      address.push_back(kHex[c & 0x0F]);
    }
  }
  return address;
}

bool HoldsBurnCount(std::span<const std::uint8_t, 6> record) {
  std::size_t i = 0;
  while (i < kCountBytes && IsBlank(record[i])) ++i;
  if (i < kCountBytes && (record[i] == '+' || record[i] == '-')) ++i;
  return i < kCountBytes && record[i] >= '0' && record[i] <= '9';
}

}  // namespace stb
