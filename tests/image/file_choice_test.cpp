#include "protocol/file_choice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/texts.h"
#include "base/ui_ids.h"
#include "image/image_builder.h"
#include "state/upgrade_state.h"
#include "tests/support/recording_view.h"
#include "tests/support/temp_folder.h"

namespace stb {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes GoodImage() {
  return CImageBuilder()
      .Block(0x00FF0001u, "loader")
      .BlockOfSize(ComplementId(1, 1), "maincode", 2000)
      .Block(0x05FA0001u, "serial")
      .Block(ComplementId(2, 1), "logo")
      .Build();
}

// One source page: its state and what it shows.
struct Page {
  Page() { sheet.m_pView = &view; }
  test::RecordingView view;
  CUpgradeState sheet;
};

// Settings as a page would have them before the choice, none equal to what a choice writes.
void SetEarlierSettings(CUpgradeState& sheet) {
  sheet.m_Page1.m_nBaud = 9600;
  sheet.m_Page1.m_nMaxImage = 0;
  sheet.m_Page1.m_nType = 2;
}

void ExpectOneBox(const test::RecordingView& view, std::string_view text, std::string_view caption,
                  unsigned style) {
  const auto boxes = view.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].owner, BoxOwner::Page1);
  EXPECT_EQ(boxes[0].text, text);
  EXPECT_EQ(boxes[0].caption, caption);
  EXPECT_EQ(boxes[0].style, style);
}

TEST(FileChoice, ValidImageFillsTableAndTypeList) {
  test::TempFolder dir;
  Page page;
  CUpgradeState& sheet = page.sheet;
  SetEarlierSettings(sheet);
  const std::string path = dir.Write("good.bin", GoodImage());

  EXPECT_EQ(ChooseImageFile(sheet, path), FileChoice::Loaded);

  EXPECT_TRUE(page.view.Boxes().empty());
  EXPECT_EQ(sheet.m_Page1.m_strPath, path);
  EXPECT_EQ(sheet.m_Page1.m_nMaxImage, 0x200000);
  EXPECT_EQ(sheet.m_Page1.m_nBaud, 115200);
  EXPECT_FALSE(sheet.m_Page1.m_File.IsOpen());
  EXPECT_EQ(sheet.m_nImageBlocks, 4);
  EXPECT_EQ(sheet.m_aImageBlocks[3].name, "logo");
  EXPECT_EQ(sheet.m_Page1.m_nType, 0);
  std::vector<std::pair<std::string, int>> types;
  for (const auto& t : sheet.m_typeList) types.emplace_back(t.name, t.blockIndex);
  const std::vector<std::pair<std::string, int>> expected = {
      {"allcode", 0}, {"maincode", 1}, {"logo", 3}, {"allcode + bootloader", 4}};
  EXPECT_EQ(types, expected);
}

TEST(FileChoice, FileThatCannotBeOpenedChangesNothingButThePath) {
  test::TempFolder dir;
  const std::string earlier = dir.Write("earlier.bin", GoodImage());
  // A missing file, and a folder, which opens for reading on some systems but is no image.
  for (const std::string& path : {dir.Path("missing.bin"), dir.Path("")}) {
    SCOPED_TRACE(path);
    Page page;
    CUpgradeState& sheet = page.sheet;
    ASSERT_EQ(ChooseImageFile(sheet, earlier), FileChoice::Loaded);
    const auto typesBefore = sheet.m_typeList.size();
    SetEarlierSettings(sheet);

    EXPECT_EQ(ChooseImageFile(sheet, path), FileChoice::OpenFailed);

    ExpectOneBox(page.view, text::kCanNotOpenFile, text::kWarning, kMbIconExclamation);
    EXPECT_EQ(sheet.m_Page1.m_strPath, "");
    EXPECT_EQ(sheet.m_Page1.m_nBaud, 9600);
    EXPECT_EQ(sheet.m_Page1.m_nMaxImage, 0);
    EXPECT_EQ(sheet.m_Page1.m_nType, 2);
    EXPECT_EQ(sheet.m_nImageBlocks, 4);
    EXPECT_EQ(sheet.m_aImageBlocks[1].name, "maincode");
    EXPECT_EQ(sheet.m_typeList.size(), typesBefore);
  }
}

TEST(FileChoice, IllegalImageKeepsPathListAndChoice) {
  test::TempFolder dir;
  const Bytes good = GoodImage();
  const std::string earlier = dir.Write("earlier.bin", good);
  Bytes flipped = good;
  flipped[200] ^= 0x80;  // inside the CRC-covered data of block 1
  const std::vector<std::pair<std::string, Bytes>> cases = {
      {"empty", {}},
      {"short", Bytes(good.begin(), good.begin() + 127)},
      {"changed byte", flipped},
  };
  for (const auto& [what, bytes] : cases) {
    SCOPED_TRACE(what);
    Page page;
    CUpgradeState& sheet = page.sheet;
    ASSERT_EQ(ChooseImageFile(sheet, earlier), FileChoice::Loaded);
    const auto typesBefore = sheet.m_typeList.size();
    SetEarlierSettings(sheet);
    const std::string path = dir.Write(what + ".bin", bytes);

    EXPECT_EQ(ChooseImageFile(sheet, path), FileChoice::FormatIllegal);

    ExpectOneBox(page.view, text::kFileFormatIllegal, text::kError, kMbIconStop);
    EXPECT_EQ(sheet.m_nImageBlocks, 0);
    EXPECT_EQ(sheet.m_Page1.m_strPath, path);
    EXPECT_EQ(sheet.m_Page1.m_nBaud, 115200);  // set once the file had opened
    EXPECT_EQ(sheet.m_Page1.m_nMaxImage, 0x200000);
    EXPECT_EQ(sheet.m_Page1.m_nType, 2);
    EXPECT_EQ(sheet.m_typeList.size(), typesBefore);
    EXPECT_EQ(sheet.m_aImageBlocks[1].name, "maincode");  // the earlier table stays
    EXPECT_FALSE(sheet.m_Page1.m_File.IsOpen());
  }
}

}  // namespace
}  // namespace stb
