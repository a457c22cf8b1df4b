// One dump block from header to verdict: the blank marker, data with its CRC, lengths that do
// not fit, a byte that does not come; and the 9-byte acknowledgement.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "image/crc32.h"
#include "protocol/dump_block.h"

namespace stb {
namespace {

using Bytes = std::vector<std::uint8_t>;

const Bytes kMarker = {0x42, 0x4C, 0x41, 0x4E, 0x4B, 0x50, 0x43, 0x4B, 0x8F, 0xA5, 0x14, 0x70};

struct Outcome {
  bool accepted;
  std::size_t consumed;  // bytes the reader took off the line
  Bytes data;
  bool sawCrcPause;
};

// Plays the line: each read takes what the reader asks for, or what is left when the bytes run
// out (and then the rest is missing). pieceSize cuts per-byte reads into smaller pieces.
Outcome Feed(std::uint32_t address, std::uint32_t length, const Bytes& line,
             std::size_t pieceSize = 1024) {
  CDumpBlockReader reader;
  reader.Start(address, length);
  Outcome out{false, 0, {}, false};
  for (DumpRead read = reader.Next(); read.count > 0; read = reader.Next()) {
    out.sawCrcPause |= read.pauseFirst;
    std::size_t n = read.count;
    if (read.perByte) n = std::min(n, pieceSize);
    const std::size_t left = line.size() - out.consumed;
    if (n > left) {
      if (read.perByte) reader.Take(std::span(line.data() + out.consumed, left));
      out.consumed += read.perByte ? left : 0;
      reader.Missing();
      continue;
    }
    reader.Take(std::span(line.data() + out.consumed, n));
    out.consumed += n;
  }
  out.accepted = reader.Accepted();
  const auto data = reader.Data();
  out.data.assign(data.begin(), data.end());
  return out;
}

Bytes WithCrc(Bytes data) {
  const std::uint32_t crc = Crc32Of(data.data(), static_cast<std::int32_t>(data.size()));
  for (int shift = 24; shift >= 0; shift -= 8)
    data.push_back(static_cast<std::uint8_t>(crc >> shift));
  return data;
}

Bytes Pattern(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return b;
}

class DumpBlockTest : public testing::Test {
 protected:
  void SetUp() override { CrcMakeTable(); }
};

TEST_F(DumpBlockTest, BlankMarkerStandsForLengthBytesOfFF) {
  const Outcome out = Feed(5, 1024, kMarker);
  EXPECT_TRUE(out.accepted);
  EXPECT_EQ(out.consumed, 12u);
  EXPECT_EQ(out.data, Bytes(1024, 0xFF));
  EXPECT_FALSE(out.sawCrcPause);
}

TEST_F(DumpBlockTest, MarkerWithAWrongCrcIsRejectedWhateverFollows) {
  Bytes line = kMarker;
  line[11] ^= 1;
  Bytes tail = Pattern(100);
  line.insert(line.end(), tail.begin(), tail.end());
  const Outcome out = Feed(5, 12, line);
  EXPECT_FALSE(out.accepted);
  EXPECT_EQ(out.consumed, 12u);
  EXPECT_TRUE(out.data.empty());
}

TEST_F(DumpBlockTest, DataBlocksAreCheckedAgainstTheirCrc) {
  for (std::uint32_t length : {12u, 13u, 700u, 1024u}) {
    const Bytes data = Pattern(length);
    const Outcome good = Feed(3, length, WithCrc(data));
    EXPECT_EQ(Feed(3, length, WithCrc(data), 5).data, data) << "the same when read in pieces";
    EXPECT_TRUE(good.accepted) << length;
    EXPECT_EQ(good.data, data) << length;
    EXPECT_EQ(good.consumed, length + 4) << length;
    EXPECT_TRUE(good.sawCrcPause) << length;

    Bytes corrupt = WithCrc(data);
    corrupt[length / 2] ^= 0x40;
    const Outcome bad = Feed(3, length, corrupt);
    EXPECT_FALSE(bad.accepted) << length;
    EXPECT_EQ(bad.consumed, length + 4) << length;
    EXPECT_TRUE(bad.data.empty()) << length;
  }
}

TEST_F(DumpBlockTest, AMissingByteRejectsTheBlockAndEndsItsReading) {
  const Bytes line = WithCrc(Pattern(100));
  for (std::size_t cut : {0u, 5u, 12u, 60u, 101u}) {
    const Outcome out = Feed(0, 100, Bytes(line.begin(), line.begin() + static_cast<long>(cut)));
    EXPECT_FALSE(out.accepted) << cut;
    EXPECT_LE(out.consumed, cut) << cut;
  }
}

TEST_F(DumpBlockTest, LengthsThatDoNotFitAreReadOffTheLineAndRejected) {
  struct Case {
    std::uint32_t length;
    std::size_t offered;   // bytes the receiver sends after the header
    std::size_t consumed;  // bytes taken off the line
  };
  const Case cases[] = {
      {1025, 1025 + 4, 1025 + 4},  // data and CRC of a block too long for the buffer
      {1025, 12, 12},              // or a blank marker: reading stops at the first gap
      {5, 5 + 4, 9},               // a short data block sends fewer than 12 bytes
      {0, 12, 12},
      {0xFFFFFFFF, 70000, 0x10000 + 4},  // absurd lengths: no more than 64 KiB and a CRC
  };
  for (const Case& c : cases) {
    const Outcome out = Feed(1, c.length, Pattern(c.offered));
    EXPECT_FALSE(out.accepted) << c.length;
    EXPECT_EQ(out.consumed, c.consumed) << c.length;
    EXPECT_TRUE(out.data.empty()) << c.length;
  }
}

TEST_F(DumpBlockTest, ABlockBeyondThe32BitFlashSpaceIsRejected) {
  EXPECT_TRUE(Feed(0x3FFFFF, 1024, kMarker).accepted);  // ends exactly at 4 GiB
  EXPECT_FALSE(Feed(0x400000, 1024, kMarker).accepted);
}

TEST_F(DumpBlockTest, AcknowledgementCarriesCodeAddressAndTheirCrc) {
  const auto accept = DumpAck(true, 1);
  const auto reject = DumpAck(false, 1);
  EXPECT_EQ(Bytes(accept.begin(), accept.end()),
            (Bytes{0x4F, 0x00, 0x00, 0x00, 0x01, 0xFF, 0x11, 0x89, 0x67}));
  EXPECT_EQ(Bytes(reject.begin(), reject.end()),
            (Bytes{0x45, 0x00, 0x00, 0x00, 0x01, 0x2C, 0xE2, 0x41, 0x7B}));
}

}  // namespace
}  // namespace stb
