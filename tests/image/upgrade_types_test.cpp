#include "image/upgrade_types.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "image/image_builder.h"
#include "image/image_file.h"

namespace stb {
namespace {

using Table = std::array<ImageBlock, kMaxImageBlocks>;

Table LoadTable(CImageBuilder& builder, int& n) {
  const std::vector<std::uint8_t> bytes = builder.Build();
  CMemorySource source(bytes);
  n = ValidateImage(source, kMaxImageNext);
  Table table{};
  LoadImageBlocks(source, n, table);
  return table;
}

struct Listed {
  std::string name;
  int block;
  bool operator==(const Listed&) const = default;
};

std::vector<Listed> Listing(const std::vector<UpgradeTypeEntry>& types) {
  std::vector<Listed> out;
  for (const auto& t : types) out.push_back({t.name, t.blockIndex});
  return out;
}

TEST(UpgradeTypes, EveryBlockListedInChainOrder) {
  CImageBuilder b;
  b.Block(0x00FF0001u, "loader")
      .Block(ComplementId(1, 1), "maincode")
      .Block(ComplementId(2, 1), "fonts");
  int n = 0;
  const Table t = LoadTable(b, n);
  ASSERT_EQ(n, 3);
  const std::vector<Listed> expected = {
      {"allcode", 0}, {"maincode", 1}, {"fonts", 2}, {"allcode + bootloader", 3}};
  EXPECT_EQ(Listing(BuildUpgradeTypes(t, n)), expected);
}

// Blocks whose id begins 0x05 0xFA are not offered; the positions after them still name the block
// the user sees.
TEST(UpgradeTypes, HeldBackBlocksKeepPositionsOnTheirBlocks) {
  CImageBuilder b;
  b.Block(0x00FF0001u, "loader")
      .Block(ComplementId(1, 1), "maincode")
      .Block(0x05FA0001u, "serial")
      .Block(ComplementId(3, 1), "logo")
      .Block(0x05FAFFFFu, "keys");
  int n = 0;
  const Table t = LoadTable(b, n);
  ASSERT_EQ(n, 5);
  const auto types = BuildUpgradeTypes(t, n);
  const std::vector<Listed> expected = {
      {"allcode", 0}, {"maincode", 1}, {"logo", 3}, {"allcode + bootloader", 5}};
  EXPECT_EQ(Listing(types), expected);

  struct Case {
    int position;
    int block;
  };
  for (const Case& c :
       {Case{-1, -1}, Case{0, 0}, Case{1, 1}, Case{2, 3}, Case{3, 5}, Case{4, -1}}) {
    EXPECT_EQ(TypeBlockIndex(types, c.position), c.block) << "position " << c.position;
  }
}

TEST(UpgradeTypes, AFirstBlockOfTheHeldBackKindHidesAllcode) {
  CImageBuilder b;
  b.Block(0x05FA1234u, "boot").Block(ComplementId(1, 1), "maincode");
  int n = 0;
  const Table t = LoadTable(b, n);
  ASSERT_EQ(n, 2);
  const std::vector<Listed> expected = {{"maincode", 1}, {"allcode + bootloader", 2}};
  EXPECT_EQ(Listing(BuildUpgradeTypes(t, n)), expected);
}

TEST(UpgradeTypes, OneBlockImageOffersAllcodeAndTheWholeFile) {
  CImageBuilder b;
  b.Block(0x12345678u, "only");
  int n = 0;
  const Table t = LoadTable(b, n);
  ASSERT_EQ(n, 1);
  const std::vector<Listed> expected = {{"allcode", 0}, {"allcode + bootloader", 1}};
  EXPECT_EQ(Listing(BuildUpgradeTypes(t, n)), expected);
}

}  // namespace
}  // namespace stb
