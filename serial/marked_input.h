// The received bytes of a terminal device that marks damaged input (termios PARMRK with INPCK):
// the terminal layer sends a byte that arrived with a parity or framing error as 0xFF 0x00 and the
// byte, a break as 0xFF 0x00 0x00, and a good 0xFF as 0xFF 0xFF. This buffer takes the raw bytes
// and gives back the good ones, with each damaged byte reported in its place. Marks may be split
// across reads: an incomplete one waits for the rest.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace stb {

class CMarkedInput {
 public:
  // Take's result when the next byte was damaged (the damaged byte is dropped).
  static constexpr std::ptrdiff_t kDamaged = -2;

  // Room for raw bytes from the device: at most RoomSize() bytes at Room(), then Added(count).
  std::uint8_t* Room();
  std::size_t RoomSize();
  void Added(std::size_t count);

  // Up to max good bytes into out, stopping before a damaged one; kDamaged when the next byte is
  // a damaged one (it is consumed); 0 when nothing complete is held.
  std::ptrdiff_t Take(std::uint8_t* out, std::size_t max);
  // Whether Take would return something other than 0.
  bool Ready() const;
  // Whether the next thing held is a damaged byte.
  bool DamagedNext() const { return Unit(m_start) == 3; }
  // Raw bytes held (a marked byte counts as the two or three bytes of its mark).
  std::size_t Held() const { return m_end - m_start; }
  // Whether the bytes held end in an incomplete mark, which needs more raw bytes to be read.
  bool Incomplete() const;
  void Clear() { m_start = m_end = 0; }

 private:
  // The length of the mark or byte at the start (1, 2 or 3), 0 when it is still incomplete.
  std::size_t Unit(std::size_t at) const;

  std::array<std::uint8_t, 4096> m_raw{};
  std::size_t m_start = 0;
  std::size_t m_end = 0;
};

}  // namespace stb
