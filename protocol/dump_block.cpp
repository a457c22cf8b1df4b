#include "protocol/dump_block.h"

#include <algorithm>
#include <cstring>

#include "base/big_endian.h"
#include "base/texts.h"
#include "image/crc32.h"

namespace stb {

namespace {

constexpr std::uint32_t kMarkerSize = 8;
constexpr std::uint32_t kCrcSize = 4;
constexpr std::uint64_t kFlashSpace = std::uint64_t{1} << 32;

std::uint32_t MarkerCrc() { return CrcUpdate(kCrcInit, wire::kBlankMarker.data(), kMarkerSize); }

}  // namespace

void CDumpBlockReader::Start(std::uint32_t address, std::uint32_t length) {
  m_address = address;
  m_length = length;
  m_received = 0;
  m_crcBytes = 0;
  m_consumed = 0;
  m_accepted = false;
  m_blank = false;
  m_quiet = false;
  m_lengthFits = length >= kDumpBlockMin && length <= kDumpBlockMax;
  m_stage = m_lengthFits ? Stage::Head : Stage::Done;
}

DumpRead CDumpBlockReader::Next() const {
  switch (m_stage) {
    case Stage::Head:
      return {kDumpBlockMin - m_received, false};
    case Stage::Body:
      return {m_length - m_received, false};
    case Stage::Crc:
      return {kCrcSize - m_crcBytes, m_crcBytes == 0};
    case Stage::Done:
      break;
  }
  return {};
}

void CDumpBlockReader::Take(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > Next().count) return Finish(false);
  for (const std::uint8_t byte : bytes) TakeByte(byte);
}

void CDumpBlockReader::TakeByte(std::uint8_t byte) {
  ++m_consumed;
  switch (m_stage) {
    case Stage::Head:
      return TakeHeadByte(byte);
    case Stage::Body:
      m_buffer[m_received++] = byte;
      if (m_received == m_length) m_stage = Stage::Crc;
      return;
    case Stage::Crc:
      m_crc[m_crcBytes++] = byte;
      if (m_crcBytes == kCrcSize) {
        Finish(LoadBe32(m_crc.data()) ==
               CrcUpdate(kCrcInit, m_buffer.data(), static_cast<std::int32_t>(m_length)));
      }
      return;
    case Stage::Done:
      return;
  }
}

void CDumpBlockReader::TakeHeadByte(std::uint8_t byte) {
  m_buffer[m_received++] = byte;
  if (m_received < kDumpBlockMin) return;
  if (std::memcmp(m_buffer.data(), wire::kBlankMarker.data(), kMarkerSize) == 0 &&
      LoadBe32(m_buffer.data() + kMarkerSize) == MarkerCrc()) {
    m_blank = true;
    std::fill_n(m_buffer.begin(), m_length, std::uint8_t{0xFF});
    return Finish(true);
  }
  m_stage = m_received == m_length ? Stage::Crc : Stage::Body;
}

void CDumpBlockReader::Missing() {
  m_quiet = true;
  Finish(false);
}

void CDumpBlockReader::Damaged() {
  if (m_stage != Stage::Done) ++m_consumed;
  Finish(false);
}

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

// What the receiver sends after the header: 12 bytes for a blank block, length + 4 for data. The
// form is clear once a byte differs from the marker, or once the head is complete.
CDumpBlockReader::Form CDumpBlockReader::KnownForm() const {
  if (m_received >= kDumpBlockMin) return m_blank ? Form::Blank : Form::Data;
  const std::uint32_t seen = std::min(m_received, kMarkerSize);
  if (std::memcmp(m_buffer.data(), wire::kBlankMarker.data(), seen) != 0) return Form::Data;
  return Form::Unknown;
}

std::optional<std::uint32_t> CDumpBlockReader::LeftOnTheLine() const {
  if (m_quiet) return 0;
  if (!m_lengthFits) return std::nullopt;
  std::uint32_t sent = 0;
  switch (KnownForm()) {
    case Form::Unknown:
      return std::nullopt;
    case Form::Blank:
      sent = kDumpBlockMin;
      break;
    case Form::Data:
      sent = m_length + kCrcSize;
      break;
  }
  return sent > m_consumed ? sent - m_consumed : 0;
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
