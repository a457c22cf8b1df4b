// Decoding the receiver's "version" payload: flash sizes, record count, fields and texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "image/crc32.h"
#include "protocol/receiver_info.h"

namespace stb {
namespace {

std::vector<std::uint8_t> Record(std::uint32_t id, std::uint32_t length, std::uint32_t next,
                                 std::uint32_t crc, const std::string& name) {
  std::vector<std::uint8_t> r(128, 0);
  const std::uint32_t words[] = {id, length, next, crc};
  for (int w = 0; w < 4; ++w)
    for (int b = 0; b < 4; ++b) r[w * 4 + b] = static_cast<std::uint8_t>(words[w] >> (24 - 8 * b));
  std::memcpy(r.data() + 16, name.data(), std::min<std::size_t>(name.size(), 16));
  return r;
}

TEST(FlashSize, EveryFlashTypeMapsToItsSizeAndTheRestAreUnknown) {
  const std::vector<int> small = {1, 2, 7, 10}, medium = {3, 4, 8, 9, 11, 13},
                         large = {5, 6, 12, 14, 15, 16};
  for (int t : small) EXPECT_EQ(FlashSizeForType(t), 0x80000u) << t;
  for (int t : medium) EXPECT_EQ(FlashSizeForType(t), 0x100000u) << t;
  for (int t : large) EXPECT_EQ(FlashSizeForType(t), 0x200000u) << t;
  for (int t : {0, 17, 128, 255}) EXPECT_EQ(FlashSizeForType(t), 0u) << t;
}

TEST(DecodeVersion, RecordCountFollowsThePayloadLength) {
  struct Case {
    std::size_t length;
    int flashType, slaveFlag;
    std::size_t records;
  };
  const Case cases[] = {
      {0, 0, 0, 0},                // empty payload: type 0, later refused as unknown
      {1, 9, 0, 0},                // only the type: no flag byte is read from outside the payload
      {2, 9, 1, 0},                // type and flag, no records
      {2 + 128 - 1, 9, 1, 0},      // a partial record is ignored
      {2 + 128 * 2 + 5, 9, 1, 2},  // trailing bytes after whole records are ignored
      {6400, 9, 1, 49},            // a full buffer
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> payload(c.length, 0xAB);
    if (c.length > 0) payload[0] = 9;
    if (c.length > 1) payload[1] = 1;
    const VersionInfo info = DecodeVersionPayload(payload);
    EXPECT_EQ(info.flashType, c.flashType) << c.length;
    EXPECT_EQ(info.slaveFlag, c.slaveFlag) << c.length;
    EXPECT_EQ(info.blocks.size(), c.records) << c.length;
  }
}

TEST(DecodeVersion, RecordFieldsAreBigEndianAndTextsStayInsideTheirFields) {
  std::vector<std::uint8_t> payload = {12, 0xFF};
  const auto first = Record(0x05FA0001, 0x00012345, 0x00020000, 0xDEADBEEF, "fifteen chars!!");
  auto second = Record(0x01FE0000, 16, 0, 0x4E435243, "abc");
  std::memcpy(second.data() + 32, "sixteen chars!!!", 16);  // no zero byte inside the field
  second[48 + 3] = 0;
  std::memcpy(second.data() + 48 + 4, "junk", 4);  // bytes after the zero are not copied
  second[48] = 'x', second[49] = 'y', second[50] = 'z';
  payload.insert(payload.end(), first.begin(), first.end());
  payload.insert(payload.end(), second.begin(), second.end());

  const VersionInfo info = DecodeVersionPayload(payload);
  ASSERT_EQ(info.blocks.size(), 2u);
  EXPECT_EQ(info.slaveFlag, 0xFF);
  const StbBlock& a = info.blocks[0];
  EXPECT_EQ(a.id, 0x05FA0001u);
  EXPECT_EQ(a.length, 0x00012345u);
  EXPECT_EQ(a.next, 0x00020000u);
  EXPECT_EQ(a.crc, 0xDEADBEEFu);
  EXPECT_STREQ(a.name, "fifteen chars!!");

  const StbBlock& b = info.blocks[1];
  EXPECT_STREQ(b.name, "abc");
  EXPECT_EQ(std::string(b.text2, 16), std::string("sixteen chars!!") + '\0');
  EXPECT_EQ(std::string(b.text3, 16), std::string("xyz") + std::string(13, '\0'));
}

TEST(JudgeVersion, ReplyIsCheckedForLengthCrcAndFlashTypeBeforeAnythingIsKept) {
  CrcMakeTable();
  std::vector<std::uint8_t> good = {11, 0};
  const auto record = Record(0x02FD0000, 0x100, 0, 0, "code");
  good.insert(good.end(), record.begin(), record.end());
  const auto crcOf = [](const std::vector<std::uint8_t>& p) {
    return CrcUpdate(kCrcInit, p.data(), static_cast<std::int32_t>(p.size()));
  };
  const std::vector<std::uint8_t> empty, tooLong(6401, 0);
  std::vector<std::uint8_t> type17 = good;
  type17[0] = 17;

  struct Case {
    const char* name;
    const std::vector<std::uint8_t>& payload;
    std::uint32_t crc;
    VersionReply verdict;
  };
  const Case cases[] = {
      {"valid", good, crcOf(good), VersionReply::Accepted},
      {"one CRC bit off", good, crcOf(good) ^ 1, VersionReply::BadCrc},
      {"empty payload with its CRC reads type 0", empty, 0xFFFFFFFF, VersionReply::UnknownType},
      {"type 17", type17, crcOf(type17), VersionReply::UnknownType},
      {"longer than the buffer", tooLong, crcOf(tooLong), VersionReply::TooLong},
  };
  for (const Case& c : cases) {
    VersionInfo info;
    info.flashType = -1;
    EXPECT_EQ(JudgeVersionReply(c.payload, c.crc, info), c.verdict) << c.name;
    if (c.verdict == VersionReply::Accepted) {
      EXPECT_EQ(info.flashType, 11);
      ASSERT_EQ(info.blocks.size(), 1u);
      EXPECT_EQ(info.blocks[0].id, 0x02FD0000u);
    } else {
      EXPECT_EQ(info.flashType, -1) << c.name << ": a refused reply leaves nothing behind";
    }
  }
}

}  // namespace
}  // namespace stb
