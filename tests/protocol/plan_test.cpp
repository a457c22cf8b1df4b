// The upgrade type as block marks, the comparison of the image with the receiver, the plan with
// its totals, and the slave-data rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "base/texts.h"
#include "base/ui_ids.h"
#include "protocol/upgrade_plan.h"
#include "state/upgrade_state.h"
#include "tests/support/recording_view.h"

namespace stb {

void PrintTo(const PlanStep& s, std::ostream* os) {
  *os << "{" << s.kind << "," << s.index << "," << s.size << "}";
}

namespace {

struct Block {
  std::uint32_t id, length, next;
};

// Image entries 0..3 (entry 0 is "allcode"), and a receiver holding the same chain with blocks of
// other lengths, so moved and sent steps count differently in the totals.
const std::vector<Block> kImage = {{0x01FE0000, 0x2F80, 0x80},
                                   {0x02FD0000, 0x0F00, 0x1000},
                                   {0x03FC0000, 0x0700, 0x800},
                                   {0x04FB0000, 0x0300, 0}};
const std::vector<Block> kReceiver = {{0x01FE0000, 0x60, 0x80},
                                      {0x02FD0000, 0x0E00, 0x1000},
                                      {0x03FC0000, 0x0600, 0x800},
                                      {0x04FB0000, 0x0200, 0}};

class PlanTest : public testing::Test {
 protected:
  PlanTest() {
    m_sheet.m_pView = &m_view;
    m_sheet.m_Run.SetTiming({std::chrono::microseconds(1), 1000});
    m_sheet.m_Page1.m_strPath = "image.bin";
    m_sheet.m_nFlashSize = 0x200000;
  }

  void SetImage(const std::vector<Block>& blocks) {
    m_sheet.m_nImageBlocks = static_cast<int>(blocks.size());
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      ImageBlock& e = m_sheet.m_aImageBlocks[i];
      e.id = blocks[i].id, e.length = blocks[i].length, e.next = blocks[i].next;
    }
  }
  void SetReceiver(const std::vector<Block>& blocks) {
    m_sheet.m_nStbBlocks = static_cast<int>(blocks.size());
    m_sheet.m_pStbBlocks = std::make_unique<StbBlock[]>(blocks.size());
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      StbBlock& b = m_sheet.m_pStbBlocks[i];
      b.id = blocks[i].id, b.length = blocks[i].length, b.next = blocks[i].next;
    }
  }
  // Chooses a type position the way page 1's Next does.
  int Choose(int position) {
    m_sheet.m_Page1.m_nType = position;
    return ApplyUpgradeType(m_sheet);
  }
  std::vector<PlanStep> Plan() const {
    if (!m_sheet.m_pPlan) return {};
    return {m_sheet.m_pPlan.get(), m_sheet.m_pPlan.get() + m_sheet.m_nPlanSteps};
  }
  std::vector<int> Selected() const {
    std::vector<int> marks;
    for (int i = 0; i < m_sheet.m_nImageBlocks; ++i)
      marks.push_back(m_sheet.m_aImageBlocks[i].selected);
    return marks;
  }

  test::RecordingView m_view;
  CUpgradeState m_sheet;
};

TEST_F(PlanTest, UpgradeTypeBecomesBlockMarksOrTheWholeFile) {
  struct Case {
    int position;
    std::vector<int> marks;
    int whole;
  };
  const Case cases[] = {
      {0, {0, 1, 1, 1}, 0},  // "allcode": every block after the first
      {2, {0, 0, 1, 0}, 0},  // one block
      {4, {0, 0, 0, 0}, 1},  // "allcode + bootloader"
      {9, {0, 0, 0, 0}, 1},  // past the list's end means the same
  };
  SetImage(kImage);
  for (const Case& c : cases) {
    ASSERT_EQ(Choose(c.position), 1) << c.position;
    EXPECT_EQ(Selected(), c.marks) << c.position;
    EXPECT_EQ(m_sheet.m_bWholeImage, c.whole) << c.position;
  }
  EXPECT_TRUE(m_view.Boxes().empty());
}

TEST_F(PlanTest, TypeListPositionsNameTheBlockTheyShowWhenABlockIsHeldBack) {
  SetImage(kImage);
  // Block 2 (id 05 FA ...) is not offered: the list reads allcode, block 1, block 3, whole file.
  m_sheet.m_aImageBlocks[2].id = 0x05FA0002;
  m_sheet.m_typeList = {{"allcode", 0}, {"one", 1}, {"three", 3}, {"allcode + bootloader", 4}};
  ASSERT_EQ(Choose(2), 1);
  EXPECT_EQ(Selected(), (std::vector<int>{0, 0, 0, 1}));
  EXPECT_EQ(ChosenBlockIndex(m_sheet), 3);
  ASSERT_EQ(Choose(3), 1);
  EXPECT_EQ(m_sheet.m_bWholeImage, 1);
  EXPECT_EQ(Selected(), (std::vector<int>{0, 0, 0, 0}));
}

TEST_F(PlanTest, NextIsRefusedWithoutPathTypeOrBlocks) {
  struct Case {
    std::string path;
    int position;
    int blocks;
    std::string_view warning;
  };
  const Case cases[] = {
      {"", 0, 4, text::kSpecifyFile},
      {"image.bin", -1, 4, text::kSelectUpgradeType},
      {"image.bin", 0, 0, text::kSpecifyFile},  // a file that failed validation left no blocks
  };
  for (const Case& c : cases) {
    SetImage(kImage);
    m_sheet.m_nImageBlocks = c.blocks;
    m_sheet.m_Page1.m_strPath = c.path;
    const std::size_t before = m_view.Boxes().size();
    EXPECT_EQ(Choose(c.position), 0);
    const auto boxes = m_view.Boxes();
    ASSERT_EQ(boxes.size(), before + 1);
    EXPECT_EQ(boxes.back().text, c.warning);
    EXPECT_EQ(boxes.back().caption, text::kWarning);
    EXPECT_EQ(boxes.back().style, kMbOk | kMbIconExclamation);
    EXPECT_EQ(boxes.back().owner, BoxOwner::Page1);
  }
}

struct PlanCase {
  const char* name;
  std::vector<Block> image;
  std::vector<Block> receiver;
  int position;
  std::optional<int> answer;  // to the block-list question, when it is asked
  int result;
  std::vector<PlanStep> steps;
  std::string box;  // the message shown, if any
};

TEST_F(PlanTest, PlansFromImageAndReceiverLists) {
  std::vector<Block> nextDiffers = kReceiver;
  nextDiffers[2].next = 0x900;
  std::vector<Block> idDiffers = kReceiver;
  idDiffers[2].id = 0x07F80000;
  std::vector<Block> fiveBlocks = kReceiver;
  fiveBlocks.push_back({0x06F90000, 0x10, 0});

  const PlanCase cases[] = {
      {"allcode ignores a receiver of another block count",
       kImage,
       fiveBlocks,
       0,
       {},
       1,
       {{2, 0, 0x80}, {2, 1, 0x1000}, {2, 2, 0x800}, {2, 3, 0}},
       ""},
      {"two-block image with its one block is planned like allcode",
       {kImage[0], {0x02FD0000, 0x100, 0}},
       fiveBlocks,
       1,
       {},
       1,
       {{2, 0, 0x80}, {2, 1, 0}},
       ""},
      {"one block: sent in its place, the others kept",
       kImage,
       kReceiver,
       2,
       {},
       1,
       {{2, 0, 0x80}, {1, 1, 0x1000}, {2, 2, 0x800}, {1, 3, 0}},
       ""},
      {"block count differs",
       kImage,
       fiveBlocks,
       2,
       {},
       0,
       {},
       std::string(text::kBlockNumberNotMatch)},
      {"next differs, answered Yes",
       kImage,
       nextDiffers,
       2,
       kIdYes,
       1,
       {{2, 0, 0x80}, {1, 1, 0x1000}, {2, 2, 0x800}, {1, 3, 0}},
       std::string(text::kBlockListNotMatch)},
      {"next differs, answered No",
       kImage,
       nextDiffers,
       2,
       kIdNo,
       0,
       {},
       std::string(text::kBlockListNotMatch)},
      {"id differs, answered Yes: the chosen block has no receiver counterpart",
       kImage,
       idDiffers,
       2,
       kIdYes,
       1,
       {{2, 0, 0x80}, {1, 1, 0x1000}, {1, 2, 0x800}, {1, 3, 0}},
       std::string(text::kBlockListNotMatch)},
  };
  for (const PlanCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = m_view.Boxes().size();
    m_sheet.ReleaseRunTables();
    SetImage(c.image);
    SetReceiver(c.receiver);
    ASSERT_EQ(Choose(c.position), 1);
    if (c.answer) m_view.QueueAnswer(*c.answer);
    EXPECT_EQ(BuildPlan(m_sheet), c.result);
    EXPECT_EQ(Plan(), c.steps);
    const auto boxes = m_view.Boxes();
    if (c.box.empty()) {
      EXPECT_EQ(boxes.size(), before);
      continue;
    }
    ASSERT_EQ(boxes.size(), before + 1);
    EXPECT_EQ(boxes.back().text, c.box);
    if (c.answer) {
      EXPECT_EQ(boxes.back().owner, BoxOwner::Application);
      EXPECT_EQ(boxes.back().style, kMbYesNo | kMbIconExclamation);
    } else {
      EXPECT_EQ(boxes.back().owner, BoxOwner::Sheet);
      EXPECT_EQ(boxes.back().caption, text::kError);
      // An error that stops the run, with the stop icon.
      EXPECT_EQ(boxes.back().style, kMbOk | kMbIconStop);
    }
  }
}

TEST_F(PlanTest, TotalsCountNextOrTheLastBlocksOwnSizeAndMustFitTheFlash) {
  SetImage(kImage);
  SetReceiver(kReceiver);
  ASSERT_EQ(Choose(2), 1);
  // Steps: image 0 (next 0x80), kept 1 (0x1000), image 2 (0x800), kept 3 (last: 0x200 + 16).
  const std::uint32_t flashBytes = 0x80 + 0x1000 + 0x800 + 0x210;
  const std::uint32_t sentOrKept = (0x2F80 + 16) + (0x0E00 + 16) + (0x0700 + 16) + (0x0200 + 16);

  m_sheet.m_nFlashSize = flashBytes;
  EXPECT_EQ(BuildPlan(m_sheet), 1);
  EXPECT_EQ(m_sheet.m_nBytesTotal, flashBytes);
  EXPECT_EQ(m_sheet.m_nTransferTotal, sentOrKept);

  m_sheet.ReleaseRunTables();
  SetReceiver(kReceiver);
  m_sheet.m_nFlashSize = flashBytes - 1;
  EXPECT_EQ(BuildPlan(m_sheet), 0);
  EXPECT_TRUE(m_sheet.m_pPlan) << "a plan that does not fit stays allocated until the run ends";
  EXPECT_TRUE(m_view.Boxes().empty()) << "too big for the flash has no message of its own";
}

TEST_F(PlanTest, TotalsThatDoNotFit32BitsFailAsTooLargeForTheFlash) {
  struct Case {
    const char* name;
    std::vector<Block> image, receiver;
    int position;
  };
  const auto with = [](std::vector<Block> blocks, std::size_t at, Block block) {
    blocks[at] = block;
    return blocks;
  };
  const Case cases[] = {
      // Its length plus 16 wraps to 8; summed in 32 bits the plan would fit.
      {"the image's last block", with(kImage, 3, {kImage[3].id, 0xFFFFFFF8u, 0}), kReceiver, 0},
      // Kept as the last step: its flash bytes are its length plus 16, which wraps to 0.
      {"the receiver's last block", kImage, with(kReceiver, 3, {kReceiver[3].id, 0xFFFFFFF0u, 0}),
       2},
      // Kept in the middle: the flash bytes fit, the bytes moved do not.
      {"a kept block's length", kImage,
       with(kReceiver, 1, {kReceiver[1].id, 0xFFFFFFF0u, kReceiver[1].next}), 2},
      // A next the user accepted at the question; the flash bytes sum past 4 GiB.
      {"a kept block's next", kImage, with(kReceiver, 1, {kReceiver[1].id, 0x60, 0xFFFFFF00u}), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_sheet.ReleaseRunTables();
    SetImage(c.image);
    SetReceiver(c.receiver);
    ASSERT_EQ(Choose(c.position), 1);
    m_view.QueueAnswer(kIdYes);
    m_sheet.m_nFlashSize = 0xFFFFFFFFu;
    EXPECT_EQ(BuildPlan(m_sheet), 0);
    EXPECT_EQ(m_sheet.m_nBytesTotal, 0u);
    EXPECT_EQ(m_sheet.m_nTransferTotal, 0u);
  }
}

TEST_F(PlanTest, AnImageWithoutBlocksNeverReachesAPlan) {
  SetReceiver(kReceiver);
  m_sheet.m_nImageBlocks = 0;
  m_sheet.m_nBytesTotal = 77;
  EXPECT_EQ(BuildPlan(m_sheet), 0);
  EXPECT_FALSE(m_sheet.m_pPlan);
  EXPECT_EQ(m_sheet.m_nBytesTotal, 0u);
}

TEST_F(PlanTest, CompareLooksAtIdsThenNextsAfterTheFirstBlock) {
  SetImage(kImage);
  struct Case {
    int block;
    std::uint32_t id, next;
    int expected;
  };
  const Case cases[] = {
      {0, 0x12345678, 0x4444, 0},  // block 0 is never compared
      {1, 0x07F80000, 0x1000, 2},
      {2, kReceiver[2].id, 0x900, 3},
      {3, 0x07F80000, 0x10, 2},  // the id is looked at first
  };
  for (const Case& c : cases) {
    std::vector<Block> receiver = kReceiver;
    receiver[static_cast<std::size_t>(c.block)].id = c.id;
    receiver[static_cast<std::size_t>(c.block)].next = c.next;
    SetReceiver(receiver);
    EXPECT_EQ(CompareBlocks(m_sheet), c.expected) << c.block;
  }
}

TEST_F(PlanTest, DestroyedSlaveDataAcceptsOnlyAllcodeOrTheWholeFile) {
  struct Case {
    int slave;
    int position;
    int result;
    bool planned;
  };
  const Case cases[] = {
      {1, 0, 1, true},   // allcode: planned as usual
      {1, 4, 1, false},  // whole file: no plan
      {1, 2, 0, false},  // one block: refused
      {0, 2, 1, true},   // a sound receiver takes one block
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "slave " << c.slave << " position " << c.position);
    test::RecordingView caseView;
    m_sheet.m_pView = &caseView;
    m_sheet.ReleaseRunTables();
    SetImage(kImage);
    SetReceiver(kReceiver);
    m_sheet.m_bSlaveDestroyed = c.slave;
    ASSERT_EQ(Choose(c.position), 1);

    EXPECT_EQ(DecidePlan(m_sheet), c.result);
    EXPECT_EQ(static_cast<bool>(m_sheet.m_pPlan), c.planned);
    EXPECT_EQ(caseView.Visible(kIdcInfoCheckDone), c.result == 1);
    const auto boxes = caseView.Boxes();
    if (c.result == 1) {
      EXPECT_TRUE(boxes.empty());
      continue;
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, text::kSlaveDataDestroyed);
    EXPECT_EQ(boxes[0].owner, BoxOwner::Application);
    EXPECT_EQ(boxes[0].style, kMbOk | kMbIconExclamation);
    EXPECT_TRUE(caseView.Enabled(kBtnBack));
    const auto events = caseView.Events();
    EXPECT_NE(std::find(events.begin(), events.end(), "disable " + std::to_string(kBtnNext)),
              events.end());
  }
}

}  // namespace
}  // namespace stb
