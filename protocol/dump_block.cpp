#include "protocol/dump_block.h"

#include <algorithm>
#include <cstring>

#include "base/big_endian.h"
#include "base/texts.h"
#include "image/crc32.h"

namespace stb {

namespace {

constexpr std::uint32_t kMarkerSize = 8;
constexpr std::uint64_t kFlashSpace = std::uint64_t{1} << 32;

bool StartsWithMarker(const std::uint8_t* bytes) {
  return std::memcmp(bytes, wire::kBlankMarker.data(), kMarkerSize) == 0;
}

std::uint32_t MarkerCrc() { return CrcUpdate(kCrcInit, wire::kBlankMarker.data(), kMarkerSize); }

}  // namespace

void CDumpBlockReader::Start(std::uint32_t address, std::uint32_t length) {
  m_address = address;
  m_length = length;
  m_received = 0;
  m_accepted = false;
  m_blank = false;
  m_buffer.fill(0);
  if (length >= kDumpBlockMin && length <= kDumpBlockMax) {
    m_stage = Stage::Head;
    return;
  }
  // The host reads 12 bytes before it can tell the two forms apart; a long block may send its
  // data and CRC.
  m_discardLeft = length < kDumpBlockMin ? kDumpBlockMin : std::min(length, kDumpDiscardMax) + 4;
  m_stage = Stage::Discard;
}

DumpRead CDumpBlockReader::Next() const {
  switch (m_stage) {
    case Stage::Discard:
      return {m_discardLeft, true, false};
    case Stage::Head:
      return {kDumpBlockMin - m_received, true, false};
    case Stage::Body:
      return {m_length - m_received, true, false};
    case Stage::Crc:
      return {4, false, true};
    case Stage::Done:
      break;
  }
  return {};
}

void CDumpBlockReader::Take(std::span<const std::uint8_t> bytes) {
  const DumpRead read = Next();
  if (bytes.size() > read.count || (!read.perByte && bytes.size() != read.count)) return Missing();
  if (m_stage == Stage::Crc) {
    return Finish(LoadBe32(bytes.data()) ==
                  CrcUpdate(kCrcInit, m_buffer.data(), static_cast<std::int32_t>(m_length)));
  }
  for (const std::uint8_t byte : bytes) TakeByte(byte);
}

void CDumpBlockReader::TakeByte(std::uint8_t byte) {
  switch (m_stage) {
    case Stage::Discard:
      if (--m_discardLeft == 0) Finish(false);
      return;
    case Stage::Head:
      return TakeHeadByte(byte);
    case Stage::Body:
      m_buffer[m_received++] = byte;
      if (m_received == m_length) m_stage = Stage::Crc;
      return;
    case Stage::Crc:
    case Stage::Done:
      return;
  }
}

void CDumpBlockReader::TakeHeadByte(std::uint8_t byte) {
  m_buffer[m_received++] = byte;
  if (m_received < kDumpBlockMin) return;
  if (StartsWithMarker(m_buffer.data())) {
    // Marker or not is decided by these 12 bytes alone; nothing more of the block is read.
    m_blank = LoadBe32(m_buffer.data() + kMarkerSize) == MarkerCrc();
    if (m_blank) std::fill_n(m_buffer.begin(), m_length, std::uint8_t{0xFF});
    return Finish(m_blank);
  }
  m_stage = m_received == m_length ? Stage::Crc : Stage::Body;
}

void CDumpBlockReader::Missing() { Finish(false); }

void CDumpBlockReader::Finish(bool accepted) {
  m_accepted = accepted && Offset() + m_length <= kFlashSpace;
  if (!m_accepted) m_blank = false;
  m_stage = Stage::Done;
}

bool CDumpBlockReader::Accepted() const { return m_stage == Stage::Done && m_accepted; }

std::span<const std::uint8_t> CDumpBlockReader::Data() const {
  if (!Accepted()) return {};
  return std::span(m_buffer.data(), m_length);
}

std::array<std::uint8_t, 9> DumpAck(bool accepted, std::uint32_t address) {
  std::array<std::uint8_t, 9> ack{};
  ack[0] = static_cast<std::uint8_t>(accepted ? wire::kAck : wire::kNak);
  StoreBe32(ack.data() + 1, address);
  StoreBe32(ack.data() + 5, CrcUpdate(kCrcInit, ack.data(), 5));
  return ack;
}

int DumpPercent(std::uint64_t end, std::uint32_t total) {
  const std::uint32_t divisor = total / 100;
  if (divisor == 0) return end >= total ? 100 : 0;
  return static_cast<int>(std::min<std::uint64_t>(end / divisor, 100));
}

}  // namespace stb
