// One dump block from header to verdict: the blank marker, data with its CRC, lengths that do
// not fit, a byte that does not come or comes damaged (and what is left of the block on the
// line); and the 9-byte acknowledgement.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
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
  std::optional<std::uint32_t> left;  // what the receiver is still sending, as the reader says
};

// Plays the line: each read takes what the reader asks for, or what is left when the bytes run
// out (and then the line is quiet, or the next byte comes damaged when damagedAt says so).
// pieceSize cuts reads into smaller pieces.
Outcome Feed(std::uint32_t address, std::uint32_t length, const Bytes& line,
             std::size_t pieceSize = 1024, std::size_t damagedAt = SIZE_MAX) {
  CDumpBlockReader reader;
  reader.Start(address, length);
  Outcome out{false, 0, {}, false, {}};
  const std::size_t usable = std::min(line.size(), damagedAt);
  for (DumpRead read = reader.Next(); read.count > 0; read = reader.Next()) {
    out.sawCrcPause |= read.pauseFirst;
    const std::size_t n = std::min<std::size_t>(read.count, pieceSize);
    const std::size_t left = usable - out.consumed;
    reader.Take(std::span(line.data() + out.consumed, std::min(n, left)));
    out.consumed += std::min(n, left);
    if (n <= left) continue;
    if (damagedAt < line.size()) {
      reader.Damaged();
      ++out.consumed;
    } else {
      reader.Missing();
    }
  }
  out.accepted = reader.Accepted();
  const auto data = reader.Data();
  out.data.assign(data.begin(), data.end());
  out.left = reader.LeftOnTheLine();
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

// The marker is the 12 bytes together; data that only begins with "BLANKPCK" is data.
TEST_F(DumpBlockTest, DataThatBeginsWithTheMarkerIsReadAsData) {
  Bytes data(kMarker.begin(), kMarker.begin() + 8);
  const Bytes rest = Pattern(92);
  data.insert(data.end(), rest.begin(), rest.end());
  const Outcome out = Feed(5, 100, WithCrc(data));
  EXPECT_TRUE(out.accepted);
  EXPECT_EQ(out.data, data);
  EXPECT_EQ(out.consumed, 104u);

  // A marker damaged in its CRC is read on as data, and the line falls quiet after its 12 bytes.
  Bytes damaged = kMarker;
  damaged[11] ^= 1;
  const Outcome quiet = Feed(5, 1024, damaged);
  EXPECT_FALSE(quiet.accepted);
  EXPECT_EQ(quiet.consumed, 12u);
  EXPECT_EQ(quiet.left, 0u);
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
    EXPECT_EQ(bad.left, 0u) << "all of it came: the answer may go at once";
  }
}

TEST_F(DumpBlockTest, AMissingByteRejectsTheBlockAndEndsItsReading) {
  const Bytes line = WithCrc(Pattern(100));
  for (std::size_t cut : {0u, 5u, 12u, 60u, 101u}) {
    const Outcome out = Feed(0, 100, Bytes(line.begin(), line.begin() + static_cast<long>(cut)));
    EXPECT_FALSE(out.accepted) << cut;
    EXPECT_LE(out.consumed, cut) << cut;
    EXPECT_EQ(out.left, 0u) << "the line has been quiet for a byte's allowance";
  }
}

// No receiver announces such a length: what it sends after it can not be told.
TEST_F(DumpBlockTest, LengthsOutOfRangeAreRejectedAtOnceWithTheirEndUnknown) {
  for (const std::uint32_t length : {0u, 5u, 11u, 1025u, 0xFFFFFFFFu}) {
    const Outcome out = Feed(1, length, Pattern(2000));
    EXPECT_FALSE(out.accepted) << length;
    EXPECT_EQ(out.consumed, 0u) << length;
    EXPECT_EQ(out.left, std::nullopt) << length;
  }
}

// After a damaged byte the rest of the block is still coming: how much, once its form is clear.
TEST_F(DumpBlockTest, ADamagedByteLeavesTheRestOfTheBlockToLetPass) {
  const Bytes data = WithCrc(Pattern(1024));
  struct Case {
    const char* what;
    Bytes line;
    std::size_t damagedAt;
    std::optional<std::uint32_t> left;
  };
  const Case cases[] = {
      {"in the data", data, 500, 1028 - 501},
      {"in the CRC", data, 1025, 2},
      {"the first byte: marker or data can not be told", data, 0, std::nullopt},
      {"after a byte that is not the marker's", data, 3, 1028 - 4},
      {"inside what looks like the marker", kMarker, 6, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome out = Feed(2, 1024, c.line, 1024, c.damagedAt);
    EXPECT_FALSE(out.accepted);
    EXPECT_EQ(out.consumed, c.damagedAt + 1);
    EXPECT_EQ(out.left, c.left);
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
