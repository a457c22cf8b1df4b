#include "sim/dump_session.h"

#include <algorithm>

#include "base/big_endian.h"
#include "base/texts.h"
#include "image/crc32.h"
#include "sim/flash_layout.h"
#include "sim/monitor_replies.h"

namespace stb::sim {

DumpSession::DumpSession(std::uint32_t total, const SimFaults& faults, const ReceiverStyle& style,
                         std::mt19937_64& rng)
    : m_total(total),
      m_badCrcBlock(faults.dumpBadCrcBlock),
      m_badCrcLeft(faults.dumpBadCrcTimes),
      m_badLength(faults.dumpBadLength) {
  const std::uint32_t blocks = total / 1024 + (total % 1024 != 0 ? 1 : 0);
  std::vector<bool> listed(blocks, false);
  for (const std::uint32_t block : style.dumpOrder) {
    if (block < blocks) {
      m_order.push_back(block);
      listed[block] = true;
    }
  }
  for (std::uint32_t i = 0; i < blocks; ++i) {
    if (!listed[i]) {
      m_order.push_back(i);
    }
  }
  if (faults.dumpShuffle) {
    // Fisher-Yates over the engine's raw output, so one seed gives one order on every platform.
    for (std::size_t i = m_order.size(); i > 1; --i) {
      std::swap(m_order[i - 1], m_order[rng() % i]);
    }
  }
}

Bytes DumpSession::NextBlock(const Bytes& flash) {
  const std::uint32_t block = CurrentBlock();
  m_lastFault = nullptr;
  bool badCrc = false;
  std::uint32_t length = std::min<std::uint32_t>(1024, m_total - block * 1024);
  if (m_badCrcBlock == block && m_badCrcLeft > 0) {
    badCrc = true;
    --m_badCrcLeft;
    m_lastFault = "bad crc";
  }
  if (m_badLength && m_badLength->block == block) {
    length = m_badLength->length;
    m_badLength.reset();
    m_lastFault = badCrc ? "bad crc and length" : "bad length";
  }
  return DumpBlock(flash, block, length, badCrc);
}

DumpSession::Ack DumpSession::TakeAck(const std::array<std::uint8_t, 9>& ack) {
  const bool crcOk = LoadBe32(ack.data() + 5) == Crc32Of(ack.data(), 5);
  const bool sameBlock = LoadBe32(ack.data() + 1) == CurrentBlock();
  if (!crcOk || !sameBlock) {
    return Ack::Malformed;
  }
  if (ack[0] == static_cast<std::uint8_t>(wire::kAck)) {
    ++m_position;
    return Ack::Accepted;
  }
  return ack[0] == static_cast<std::uint8_t>(wire::kNak) ? Ack::Rejected : Ack::Malformed;
}

}  // namespace stb::sim
