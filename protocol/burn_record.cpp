#include "protocol/burn_record.h"

namespace stb {

namespace {

bool IsBlank(std::uint8_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

std::uint32_t BurnBytesFromRecord(std::span<const std::uint8_t, 6> record) {
  constexpr std::size_t kDigits = 4;  // the last two bytes of the record are not part of the count
  std::size_t i = 0;
  while (i < kDigits && IsBlank(record[i])) ++i;
  bool negative = false;
  if (i < kDigits && (record[i] == '+' || record[i] == '-')) negative = record[i++] == '-';
  std::uint32_t kilobytes = 0;
  for (; i < kDigits && record[i] >= '0' && record[i] <= '9'; ++i)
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
  std::string address;
  for (std::size_t i = 1; i < 7 && record[i] != 0; ++i)
    address.push_back(static_cast<char>(record[i]));
  return address;
}

bool IsProgressRecord(std::span<const std::uint8_t, 6> record) {
  std::size_t i = 0;
  while (i < 4 && record[i] == ' ') ++i;
  if (i == 4) return false;  // no digit at all
  for (; i < 4; ++i)
    if (record[i] < '0' || record[i] > '9') return false;
  return true;
}

bool IsErrorRecord(std::span<const std::uint8_t, 8> record) {
  for (std::size_t i = 1; i < 7 && record[i] != 0; ++i)
    if (record[i] < 0x20 || record[i] > 0x7E) return false;
  return true;
}

}  // namespace stb
