#include "protocol/dump_ledger.h"

#include "image/crc32.h"
#include "protocol/receiver_info.h"

namespace stb {

namespace {

constexpr std::uint32_t kKilobyte = 1024;

}  // namespace

bool IsDumpTotal(std::uint32_t total) {
  return total != 0 && total % kKilobyte == 0 && total <= LargestFlashSize();
}

void CDumpLedger::Start(std::uint32_t total) {
  m_total = total;
  m_missing = total / kKilobyte;
  m_kilobytes.assign(m_missing, Kilobyte{});
  m_rising = true;
  m_next = 0;
  m_last.reset();
  m_rejectionsInARow = 0;
  m_withoutProgress = 0;
  m_conflict = 0;
}

void CDumpLedger::Hold(std::uint32_t kilobyte, std::uint32_t crc) {
  Kilobyte& slot = m_kilobytes[kilobyte];
  if (slot.held != Held::Yes) --m_missing;
  slot = {Held::Yes, crc};
  m_withoutProgress = 0;
}

DumpVerdict CDumpLedger::Judge(std::uint32_t address, std::span<const std::uint8_t> data) {
  // Only whole kilobytes inside the total: a shorter block could not cover its kilobyte, and the
  // receiver sends each again when it is answered 'E'.
  if (data.size() != kKilobyte || address >= m_kilobytes.size()) {
    Rejected();
    return DumpVerdict::Reject;
  }
  m_rejectionsInARow = 0;
  ++m_withoutProgress;
  const std::uint32_t crc =
      CrcUpdate(kCrcInit, data.data(), static_cast<std::int32_t>(data.size()));
  Kilobyte& slot = m_kilobytes[address];
  switch (slot.held) {
    case Held::Yes:
      if (slot.crc != crc) {
        m_conflict = address;
        return DumpVerdict::Conflict;
      }
      Acknowledged(address, crc, false);
      return DumpVerdict::Again;
    case Held::Doubted: {
      // It came again: this copy is the kilobyte's own, the doubted one may not have been.
      const bool same = slot.crc == crc;
      Hold(address, crc);
      Acknowledged(address, crc, true);
      return same ? DumpVerdict::Again : DumpVerdict::Store;
    }
    case Held::No:
      break;
  }
  Hold(address, crc);
  Acknowledged(address, crc, true);
  return DumpVerdict::Store;
}

// The rising-order rule, once the block after a jump has come.
void CDumpLedger::Acknowledged(std::uint32_t kilobyte, std::uint32_t crc, bool stored) {
  if (m_last && m_last->newAndOutOfOrder) {
    const bool whereItWas = kilobyte == m_next || (m_next > 0 && kilobyte == m_next - 1);
    if (m_rising && whereItWas && crc == m_last->crc) {
      // The jump was this block with a damaged address.
      m_kilobytes[m_last->kilobyte].held = Held::Doubted;
      ++m_missing;
    } else {
      m_rising = false;  // it really sends out of order
    }
  }
  const bool inOrder = stored && kilobyte == m_next;
  if (inOrder) m_next = kilobyte + 1;
  m_last = Last{kilobyte, crc, stored && !inOrder};
}

void CDumpLedger::Rejected() {
  ++m_rejectionsInARow;
  ++m_withoutProgress;
}

bool CDumpLedger::Complete() const {
  // A rising receiver ends on the kilobyte its sequence reaches, never on a jump.
  return m_missing == 0 && !(m_rising && m_last && m_last->newAndOutOfOrder);
}

bool CDumpLedger::Stalled() const {
  return m_rejectionsInARow >= kMaxRejectionsInARow ||
         m_withoutProgress >= kMaxBlocksWithoutProgress;
}

}  // namespace stb
