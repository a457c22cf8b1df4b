#include "image/image_file.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "base/big_endian.h"
#include "image/image_builder.h"
#include "tests/support/temp_folder.h"

namespace stb {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kFirstId = 0x11223344u;  // the first block's id is never tested
constexpr std::uint32_t kCodeId = ComplementId(0x01, 0x0001);
constexpr std::uint32_t kDataId = ComplementId(0x02, 0x0001);

int Validate(const Bytes& bytes, std::uint32_t maxNext = kMaxImageNext) {
  CMemorySource source(bytes);
  return ValidateImage(source, maxNext);
}

Bytes Cut(Bytes bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

Bytes Blocks(int count) {
  CImageBuilder b;
  b.Block(kFirstId, "loader");
  for (int i = 1; i < count; ++i)
    b.BlockOfSize(ComplementId(static_cast<std::uint8_t>(i), 1), "b", 40);
  return b.Build();
}

struct ValidationCase {
  const char* what;
  Bytes bytes;
  int blocks;  // expected count, 0 for refused
};

TEST(ValidateImage, ChainRules) {
  const Bytes twoBlocks = CImageBuilder().Block(kFirstId, "loader").Block(kCodeId, "code").Build();
  // A last block without data ends exactly at the end of its header.
  const Bytes endsAtHeader = twoBlocks;
  const Bytes ncrcEndsAtHeader =
      CImageBuilder().Block(kFirstId, "loader").Block(kCodeId, "code").Length(5000).NoCrc().Build();
  const std::uint32_t wrap = 0xFFFFFFF0u;  // 16 + wrap is 0 in 32 bits

  const std::vector<ValidationCase> cases = {
      {"empty file", {}, 0},
      {"shorter than a header", Cut(CImageBuilder().Block(kFirstId, "x").NoCrc().Build(), 127), 0},
      {"one block", CImageBuilder().Block(kFirstId, "only").Build(), 1},
      {"one block read in several pieces", CImageBuilder().BlockOfSize(kFirstId, "x", 5000).Build(),
       1},
      {"two blocks", twoBlocks, 2},
      {"any first id", CImageBuilder().Block(0x05FB0000u, "a").Block(kCodeId, "b").Build(), 2},
      {"first id of ones", CImageBuilder().Block(0xFFFFFFFFu, "a").Block(kCodeId, "b").Build(), 2},
      {"0x05FA0001 later", CImageBuilder().Block(kFirstId, "a").Block(0x05FA0001u, "s").Build(), 2},
      {"0x00FF0000 later", CImageBuilder().Block(kFirstId, "a").Block(0x00FF0000u, "s").Build(), 2},
      {"0x05FB0000 later", CImageBuilder().Block(kFirstId, "a").Block(0x05FB0000u, "s").Build(), 0},
      {"wrong crc, first block",
       CImageBuilder().Block(kFirstId, "a").WrongCrc().Block(kCodeId, "b").Build(), 0},
      {"wrong crc, last block",
       CImageBuilder().Block(kFirstId, "a").Block(kCodeId, "b").WrongCrc().Build(), 0},
      {"NCRC last block longer than the file",
       CImageBuilder()
           .Block(kFirstId, "a")
           .BlockOfSize(kCodeId, "b", 100)
           .Length(0x100000)
           .NoCrc()
           .Build(),
       2},
      {"crc last block longer than the file",
       CImageBuilder().Block(kFirstId, "a").BlockOfSize(kCodeId, "b", 100).Length(0x100000).Build(),
       0},
      {"next = length + 16",
       CImageBuilder().BlockOfSize(kFirstId, "a", 100).Next(16 + 212).Block(kCodeId, "b").Build(),
       2},
      {"next = length + 15",
       CImageBuilder().BlockOfSize(kFirstId, "a", 100).Next(15 + 212).Block(kCodeId, "b").Build(),
       0},
      {"NCRC block longer than its next",
       CImageBuilder()
           .Block(kFirstId, "a")
           .Length(200)
           .NoCrc()
           .Next(128)
           .Block(kCodeId, "b")
           .Build(),
       0},
      {"gap between blocks",
       CImageBuilder().Block(kFirstId, "a").Gap(3000).Block(kCodeId, "b").Build(), 2},
      {"next beyond the file", CImageBuilder().Block(kFirstId, "a").Next(4096).Build(), 0},
      {"next 0 ends the chain early",
       CImageBuilder()
           .Block(kFirstId, "a")
           .Next(0)
           .Block(kCodeId, "b")
           .Block(0x12345678u, "junk")
           .Build(),
       1},
      {"trailing bytes",
       CImageBuilder().Block(kFirstId, "a").Block(kCodeId, "b").Trailing(Bytes(777, 0x42)).Build(),
       2},
      {"file ends at the last header", endsAtHeader, 2},
      {"file one byte short of the last header", Cut(endsAtHeader, endsAtHeader.size() - 1), 0},
      {"NCRC file ends at the last header", ncrcEndsAtHeader, 2},
      {"NCRC file one byte short of the last header",
       Cut(ncrcEndsAtHeader, ncrcEndsAtHeader.size() - 1), 0},
      {"16 blocks", Blocks(16), 16},
      {"17 blocks overflow the table", Blocks(17), 0},
      {"NCRC length wraps 32 bits",
       CImageBuilder()
           .Block(kFirstId, "a")
           .Length(wrap)
           .NoCrc()
           .Next(128)
           .Block(kCodeId, "b")
           .Build(),
       0},
      {"crc block end wraps 32 bits",
       CImageBuilder()
           .Block(kFirstId, "a")
           .Block(kCodeId, "b")
           .Length(0xFFFFFFFFu - 128 - 16 + 1)
           .Build(),
       0},
  };
  for (const ValidationCase& c : cases) {
    EXPECT_EQ(Validate(c.bytes), c.blocks) << c.what;
  }
}

TEST(ValidateImage, NextIsBoundedByTheLargestDistance) {
  struct Case {
    std::uint32_t next;
    std::uint32_t maxNext;
    int blocks;
  };
  for (const Case& c : {Case{0x200000, kMaxImageNext, 2}, Case{0x200001, kMaxImageNext, 0},
                        Case{0x1000, 0x1000, 2}, Case{0x1000, 0xFFF, 0}}) {
    const Bytes bytes =
        CImageBuilder().Block(kFirstId, "a").Next(c.next).Block(kCodeId, "b").Build();
    EXPECT_EQ(Validate(bytes, c.maxNext), c.blocks) << std::hex << c.next << " max " << c.maxNext;
  }
}

// Every byte a CRC covers (header bytes 16-127 included) is guarded; bytes no CRC covers (an
// "NCRC" block, a gap, trailing bytes) are not checked.
TEST(ValidateImage, OneChangedByteBreaksOnlyWhatACrcCovers) {
  CImageBuilder builder;
  builder.BlockOfSize(kFirstId, "loader", 200, 1)
      .BlockOfSize(kCodeId, "maincode", 3000, 2)
      .Gap(100)
      .BlockOfSize(kDataId, "channels", 300, 3)
      .NoCrc()
      .BlockOfSize(ComplementId(0x03, 1), "logo", 500, 4)
      .Trailing(Bytes(50, 0));
  const Bytes good = builder.Build();
  ASSERT_EQ(Validate(good), 4);

  std::vector<bool> covered(good.size(), false);
  for (std::size_t start = 0;;) {
    const std::uint32_t length = LoadBe32(&good[start + 4]);
    const std::uint32_t next = LoadBe32(&good[start + 8]);
    if (LoadBe32(&good[start + 12]) != kNoCrcMarker)
      for (std::size_t i = start + 16; i < start + 16 + length; ++i) covered[i] = true;
    if (next == 0) break;
    start += next;
  }
  std::vector<bool> header(good.size(), false);  // id, length, next and crc fields
  for (std::size_t start = 0; start < good.size();) {
    for (std::size_t i = start; i < start + 16; ++i) header[i] = true;
    const std::uint32_t next = LoadBe32(&good[start + 8]);
    if (next == 0) break;
    start += next;
  }

  for (std::size_t i = 0; i < good.size(); ++i) {
    if (header[i]) continue;  // the header fields have rules of their own
    Bytes bad = good;
    bad[i] ^= 0x01;
    EXPECT_EQ(Validate(bad), covered[i] ? 0 : 4) << "byte " << i;
  }
}

TEST(ValidateImage, ReadsFilesByPath) {
  test::TempFolder dir;
  const Bytes bytes = CImageBuilder().BlockOfSize(kFirstId, "a", 3000).Block(kCodeId, "b").Build();
  EXPECT_EQ(ValidateImage(dir.Write("good.bin", bytes), kMaxImageNext), 2);
  EXPECT_EQ(ValidateImage(dir.Write("short.bin", Cut(bytes, bytes.size() - 1)), kMaxImageNext), 0);
  EXPECT_EQ(ValidateImage(dir.Path("missing.bin"), kMaxImageNext), 0);
}

// ---- the fill pass ----

using Table = std::array<ImageBlock, kMaxImageBlocks>;

Table Load(const Bytes& bytes, int n) {
  Table table{};
  CMemorySource source(bytes);
  LoadImageBlocks(source, n, table);
  return table;
}

TEST(LoadImageBlocks, EntriesFollowTheChain) {
  const Bytes bytes = CImageBuilder()
                          .BlockOfSize(kFirstId, "loader", 100)
                          .BlockOfSize(kCodeId, "maincode", 1000)
                          .Gap(24)
                          .BlockOfSize(kDataId, "fonts", 2000)
                          .NoCrc()
                          .BlockOfSize(ComplementId(0x03, 7), "logo", 50)
                          .Build();
  ASSERT_EQ(Validate(bytes), 4);
  const Table t = Load(bytes, 4);

  struct Expected {
    std::uint32_t id, length, next, offset;
    const char* name;
  };
  const std::uint32_t at1 = 228, at2 = at1 + 1128 + 24, at3 = at2 + 2128;
  const Expected expected[] = {
      {kFirstId, 0, at1, 0, "allcode"},  // length and offset completed below
      {kCodeId, 1112, 1152, at1, "maincode"},
      {kDataId, 2112, 2128, at2, "fonts"},
      {ComplementId(0x03, 7), 162, 0, at3, "logo"},
  };
  for (std::size_t i = 1; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(t[i].id, expected[i].id);
    EXPECT_EQ(t[i].length, expected[i].length);
    EXPECT_EQ(t[i].next, expected[i].next);
    EXPECT_EQ(t[i].offset, expected[i].offset);
    EXPECT_EQ(t[i].name, expected[i].name);
  }
  // Entry 0 starts at block 1 and, read as 16 + length bytes, reaches through block 3's header,
  // which follows block 2 directly.
  EXPECT_EQ(t[0].id, kFirstId);
  EXPECT_EQ(t[0].next, at1);
  EXPECT_EQ(t[0].name, "allcode");
  EXPECT_EQ(t[0].offset, at1);
  EXPECT_EQ(t[0].offset + 16 + t[0].length, at3 + kBlockHeaderSize);
  EXPECT_EQ(t[0].length, t[2].offset + t[2].length + 128 - at1);
}

TEST(LoadImageBlocks, AllcodeEntryOfShortImages) {
  struct Case {
    const char* what;
    Bytes bytes;
    std::uint32_t offset;
    std::uint32_t length;
  };
  const std::vector<Case> cases = {
      // A single block is its own "allcode": the whole block is sent.
      {"one block", CImageBuilder().BlockOfSize(kFirstId, "only", 500).Build(), 0, 612},
      {"one NCRC block", CImageBuilder().Block(kFirstId, "only").Length(9000).NoCrc().Build(), 0,
       9000},
      {"two blocks", CImageBuilder().BlockOfSize(kFirstId, "a", 10).Block(kCodeId, "b").Build(),
       138, 128},
      {"two blocks with a gap",
       CImageBuilder().BlockOfSize(kFirstId, "a", 10).Gap(62).Block(kCodeId, "b").Build(), 200,
       128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int n = Validate(c.bytes);
    ASSERT_GT(n, 0);
    const Table t = Load(c.bytes, n);
    EXPECT_EQ(t[0].offset, c.offset);
    EXPECT_EQ(t[0].length, c.length);
    EXPECT_EQ(t[0].name, "allcode");
  }
}

TEST(LoadImageBlocks, NamesEndAtTheirZeroOrAfter112Bytes) {
  const std::string longName(130, 'n');
  const Bytes bytes = CImageBuilder()
                          .Block(kFirstId, "loader")
                          .Block(kCodeId, longName)
                          .Block(kDataId, std::string("main\0code", 9))
                          .Block(ComplementId(0x03, 1), "")
                          .Build();
  ASSERT_EQ(Validate(bytes), 4);
  const Table t = Load(bytes, 4);
  EXPECT_EQ(t[1].name, std::string(112, 'n'));
  EXPECT_EQ(t[2].name, "main");
  EXPECT_EQ(t[3].name, "");
}

TEST(LoadImageBlocks, LeavesWhatItDoesNotOwnAlone) {
  const Bytes bytes = CImageBuilder().Block(kFirstId, "a").Block(kCodeId, "b").Build();
  Table t{};
  for (auto& e : t) {
    e.selected = 1;
    e.name = "old";
    e.id = 0xDEADBEEF;
  }
  CMemorySource source(bytes);

  LoadImageBlocks(source, 0, t);  // no block: nothing to fill
  EXPECT_EQ(t[0].name, "old");
  EXPECT_EQ(t[0].id, 0xDEADBEEFu);

  LoadImageBlocks(source, 2, t);
  EXPECT_EQ(t[1].name, "b");
  EXPECT_EQ(t[2].name, "old");                       // beyond n
  for (const auto& e : t) EXPECT_EQ(e.selected, 1);  // the upgrade-type rule owns `selected`
}

TEST(LoadImageBlocks, NeverWritesPastTheTable) {
  // Seventeen blocks in a chain and a count larger than the table: the pass stops at the table's
  // end.
  const Bytes bytes = Blocks(17);
  std::array<ImageBlock, kMaxImageBlocks + 1> storage{};
  storage.back().name = "guard";
  CMemorySource source(bytes);
  LoadImageBlocks(source, 40, std::span<ImageBlock>(storage.data(), kMaxImageBlocks));
  EXPECT_EQ(storage[kMaxImageBlocks - 1].id, ComplementId(15, 1));
  EXPECT_EQ(storage.back().name, "guard");
  EXPECT_EQ(storage.back().id, 0u);
}

TEST(LoadImageBlocks, ReadsFilesByPath) {
  test::TempFolder dir;
  const Bytes bytes = CImageBuilder().Block(kFirstId, "a").Block(kCodeId, "code").Build();
  Table t{};
  LoadImageBlocks(dir.Write("image.bin", bytes), 2, t);
  EXPECT_EQ(t[1].name, "code");

  Table untouched{};
  untouched[0].name = "old";
  LoadImageBlocks(dir.Path("missing.bin"), 2, untouched);
  EXPECT_EQ(untouched[0].name, "old");
}

}  // namespace
}  // namespace stb
