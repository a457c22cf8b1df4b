#include "protocol/dump_ledger.h"

#include <algorithm>
#include <cstring>

#include "protocol/receiver_info.h"

namespace stb {

namespace {

constexpr std::uint32_t kKilobyte = 1024;

}  // namespace

bool IsDumpTotal(std::uint32_t total) { return total <= LargestFlashSize(); }

void CDumpLedger::Start(std::uint32_t total) {
  m_total = total;
  m_blocks = total / kKilobyte + (total % kKilobyte != 0 ? 1 : 0);
  if (m_capacity < total) {
    // Only bytes that came are ever read: no need to clear them.
    m_image = std::make_unique_for_overwrite<std::uint8_t[]>(total);
    m_capacity = total;
  }
  m_covered.assign(m_blocks, 0);
  m_missing = m_blocks;
  m_rejectionsInARow = 0;
  m_withoutProgress = 0;
  m_requests = 0;
  m_conflict = 0;
}

std::uint32_t CDumpLedger::Share(std::uint32_t kilobyte) const {
  return std::min(kKilobyte, m_total - kilobyte * kKilobyte);
}

DumpVerdict CDumpLedger::Judge(std::uint32_t address, std::span<const std::uint8_t> data) {
  const std::uint64_t start = std::uint64_t{address} * kKilobyte;
  if (data.empty() || data.size() > kKilobyte || start + data.size() > m_total) {
    Rejected();
    return DumpVerdict::Reject;
  }
  ++m_requests;
  m_rejectionsInARow = 0;
  std::uint8_t* const at = m_image.get() + start;
  std::uint16_t& covered = m_covered[address];
  const std::size_t common = std::min<std::size_t>(covered, data.size());
  if (std::memcmp(at, data.data(), common) != 0) {
    m_conflict = address;
    return DumpVerdict::Conflict;
  }
  if (data.size() <= covered) {
    ++m_withoutProgress;
    return DumpVerdict::Again;
  }
  std::memcpy(at + common, data.data() + common, data.size() - common);
  covered = static_cast<std::uint16_t>(data.size());
  if (covered == Share(address)) --m_missing;
  m_withoutProgress = 0;
  return DumpVerdict::Store;
}

void CDumpLedger::Rejected() {
  ++m_requests;
  ++m_rejectionsInARow;
  ++m_withoutProgress;
}

int CDumpLedger::NoProgressLimit() const {
  return static_cast<int>(std::max<std::uint32_t>(2 * m_blocks, 2 * kMaxRejectionsInARow));
}

std::uint64_t CDumpLedger::RequestCeiling() const {
  return std::uint64_t{kMaxRejectionsInARow} * m_blocks +
         static_cast<std::uint64_t>(NoProgressLimit());
}

DumpStall CDumpLedger::Stalled() const {
  if (m_rejectionsInARow >= kMaxRejectionsInARow) return DumpStall::Rejections;
  if (m_withoutProgress >= NoProgressLimit()) return DumpStall::NoNewBytes;
  if (m_requests >= RequestCeiling()) return DumpStall::Ceiling;
  return DumpStall::None;
}

std::span<const std::uint8_t> CDumpLedger::Image() const {
  return std::span<const std::uint8_t>(m_image.get(), m_total);
}

}  // namespace stb
