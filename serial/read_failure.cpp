#include "serial/read_failure.h"

#include <cstdio>

namespace stb {

namespace {

// At most 16 bytes in hex, "..." after more.
std::string Hex(const std::uint8_t* bytes, int count) {
  std::string text;
  char one[4];
  for (int i = 0; i < count && i < 16; ++i) {
    std::snprintf(one, sizeof one, i == 0 ? "%02X" : " %02X", bytes[i]);
    text += one;
  }
  if (count > 16) text += " ...";
  return text;
}

}  // namespace

std::string SecondsText(std::chrono::nanoseconds span) {
  char text[32];
  const double seconds = std::chrono::duration<double>(span).count();
  if (seconds >= 1.0)
    std::snprintf(text, sizeof text, "%.1f s", seconds);
  else
    std::snprintf(text, sizeof text, "%.0f ms", seconds * 1000.0);
  return text;
}

std::string CharacterText(std::uint8_t byte) {
  char text[16];
  if (byte >= 0x20 && byte < 0x7F)
    std::snprintf(text, sizeof text, "'%c' (0x%02X)", byte, byte);
  else
    std::snprintf(text, sizeof text, "0x%02X", byte);
  return text;
}

std::string DescribeRead(ReadEnd end, const std::uint8_t* bytes, int got, int count,
                         std::chrono::nanoseconds budget, bool perByte) {
  std::string came;
  if (got > 0) {
    came = std::to_string(got) + " of " + std::to_string(count) + " bytes came (" +
           Hex(bytes, got) + "), then ";
  }
  switch (end) {
    case ReadEnd::Complete:
      return {};
    case ReadEnd::TimedOut:
      return came + (got > 0 ? "nothing more" : "nothing came") + " within " + SecondsText(budget) +
             (perByte && got > 0 ? " of the last byte" : "");
    case ReadEnd::Damaged:
      return came + (got > 0 ? "a byte with a parity or framing error"
                             : "a byte came with a parity or framing error");
    case ReadEnd::Interrupted:
      return came + "the port was closed or the run stopped";
    case ReadEnd::Failed:
      return came + "the device failed (unplugged or hung up?)";
  }
  return {};
}

}  // namespace stb
