#include "image/crc32.h"

#include <array>
#include <atomic>

namespace stb {
namespace {

// Entries are relaxed atomics: a rebuild on one thread while another thread reads stores the very
// same values, and the atomics make that overlap well defined without costing the reader anything.
std::array<std::atomic<std::uint32_t>, 256> g_table{};

// The bitwise generator: the definition the table is derived from.
std::uint32_t CrcBitwise(std::uint32_t crc, const std::uint8_t* data, int count) {
  for (int i = 0; i < count; ++i) {
    crc ^= static_cast<std::uint32_t>(data[i]) << 24;
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 0x80000000u) ? (crc << 1) ^ kCrcPoly : (crc << 1);
    }
  }
  return crc;
}

}  // namespace

void CrcMakeTable() {
  const std::uint8_t zero = 0;
  for (std::uint32_t i = 0; i < 256; ++i) {
    g_table[i].store(CrcBitwise(i << 24, &zero, 1), std::memory_order_relaxed);
  }
}

std::uint32_t CrcUpdate(std::uint32_t crc, const void* data, std::int32_t len) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  for (std::int32_t i = 0; i < len; ++i) {
    const std::uint32_t index = ((crc >> 24) ^ bytes[i]) & 0xFFu;
    crc = (crc << 8) ^ g_table[index].load(std::memory_order_relaxed);
  }
  return crc;
}

std::uint32_t CrcTableEntry(int index) {
  return g_table[static_cast<std::size_t>(index) & 0xFFu].load(std::memory_order_relaxed);
}

std::uint32_t Crc32Of(const void* data, std::int32_t len) {
  static const bool built = (CrcMakeTable(), true);
  (void)built;
  return CrcUpdate(kCrcInit, data, len);
}

}  // namespace stb
