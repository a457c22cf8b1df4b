#include "serial/marked_input.h"

#include <cstring>

namespace stb {

namespace {

constexpr std::uint8_t kEscape = 0xFF;
constexpr std::uint8_t kMark = 0x00;

}  // namespace

std::uint8_t* CMarkedInput::Room() {
  if (m_start > 0) {  // keep what is held at the front, so the room is as large as it can be
    std::memmove(m_raw.data(), m_raw.data() + m_start, m_end - m_start);
    m_end -= m_start;
    m_start = 0;
  }
  return m_raw.data() + m_end;
}

std::size_t CMarkedInput::RoomSize() {
  Room();
  return m_raw.size() - m_end;
}

void CMarkedInput::Added(std::size_t count) { m_end += count; }

std::size_t CMarkedInput::Unit(std::size_t at) const {
  const std::size_t left = m_end - at;
  if (left == 0) return 0;
  if (m_raw[at] != kEscape) return 1;
  if (left < 2) return 0;
  if (m_raw[at + 1] != kMark) return 2;  // 0xFF 0xFF: a good 0xFF (anything else: the same)
  return left < 3 ? 0 : 3;
}

bool CMarkedInput::Ready() const { return Unit(m_start) != 0; }

bool CMarkedInput::Incomplete() const { return m_start < m_end && Unit(m_start) == 0; }

std::ptrdiff_t CMarkedInput::Take(std::uint8_t* out, std::size_t max) {
  std::size_t count = 0;
  while (count < max) {
    const std::size_t unit = Unit(m_start);
    if (unit == 0) break;
    if (unit == 3) {
      if (count > 0) break;  // the good bytes first; the damage is reported by the next call
      m_start += 3;
      return kDamaged;
    }
    // 0xFF followed by anything but 0xFF or 0x00 cannot come from the terminal layer; the 0xFF
    // alone is taken as a byte then, and what follows it as the next.
    out[count++] = m_raw[m_start];
    m_start += unit == 2 && m_raw[m_start + 1] == kEscape ? 2 : 1;
  }
  return static_cast<std::ptrdiff_t>(count);
}

}  // namespace stb
