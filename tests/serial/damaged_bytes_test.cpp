// Bytes that arrive damaged (parity or framing errors, breaks) on POSIX: the terminal layer marks
// them and the backend unmarks them. What the port does with one, on every backend, is part of its
// contract (serial_port_contract_test.cpp).
#include <gtest/gtest.h>

#include <string>

#include "serial/marked_input.h"
#include "serial/serial_port.h"
#include "tests/serial/pty_peer.h"

namespace stb {
namespace {

using namespace std::chrono_literals;
using test::PtyPeer;

// What a caller taking up to max bytes a time gets from raw input fed in pieces: good bytes as
// text, each damaged byte as '!'.
std::string Unmarked(const std::vector<std::string>& pieces, std::size_t max) {
  CMarkedInput input;
  std::string got;
  for (const std::string& piece : pieces) {
    std::copy(piece.begin(), piece.end(), input.Room());
    input.Added(piece.size());
    std::uint8_t out[16];
    for (std::ptrdiff_t n; (n = input.Take(out, max)) != 0;) {
      if (n == CMarkedInput::kDamaged)
        got += '!';
      else
        got.append(out, out + n);
    }
  }
  return got;
}

TEST(MarkedInput, GoodBytesComeBackAndEachDamagedOneIsReportedInItsPlace) {
  using P = std::vector<std::string>;
  const std::string mark("\xFF\x00", 2);
  EXPECT_EQ(Unmarked(P{"ab" + mark + "Xcd"}, 16), "ab!cd");
  EXPECT_EQ(Unmarked(P{"a\xFF\xFF"
                       "b"},
                     16),
            "a\xFF"
            "b")
      << "a good 0xFF comes doubled";
  EXPECT_EQ(Unmarked(P{mark + std::string(1, '\0') + "a"}, 16), "!a") << "a break";
  EXPECT_EQ(Unmarked(P{mark + "X" + mark + "Y"}, 16), "!!");
  // Marks split across reads wait for their rest.
  EXPECT_EQ(Unmarked(P{"a\xFF", std::string("\x00", 1), "Xb"}, 16), "a!b");
  EXPECT_EQ(Unmarked(P{"a\xFF",
                       "\xFF"
                       "b"},
                     16),
            "a\xFF"
            "b");
  // Taken one byte at a time, nothing changes.
  EXPECT_EQ(Unmarked(P{"ab" + mark + "X\xFF\xFF"}, 1), "ab!\xFF");
}

TEST(DamageOnPlainPty, BytesThatLookLikeAMarkAreDataWhenTheTerminalLayerMarks) {
  // Here the terminal layer does the marking: it doubles a good 0xFF, so a receiver that sends
  // 0xFF 0x00 as data is never taken for a damaged byte.
  PtyPeer peer;
  CSerialPort port;
  port.SetPollLength(1us);
  ASSERT_EQ(port.Open(peer.Device(), 115200), 1) << port.LastOpenErrorText();
  const std::string data(
      "\xFF\x00"
      "C\xFF\xFF",
      5);
  peer.Send(data);
  char buffer[5] = {};
  ASSERT_EQ(port.ReadExact(buffer, 5, 2000000), 1) << port.LastFailure();
  EXPECT_EQ(std::string(buffer, 5), data);
  EXPECT_EQ(port.Counts().damaged, 0u);
}

}  // namespace
}  // namespace stb
