// Whole upgrades against the simulated receiver: what the receiver got (its command lines, frames
// and wire bytes) and what the user saw, then a dump of its flash compared with what the image
// says the flash must now hold.
#include <gtest/gtest.h>

#include "base/texts.h"
#include "base/ui_ids.h"
#include "image/image_builder.h"
#include "protocol/burn.h"
#include "protocol/burn_record.h"
#include "tests/protocol/sim_bench.h"

namespace stb::test {
namespace {

constexpr std::uint32_t kFlashSize = 64 * 1024;

// A receiver holding an older image of the same layout, on a short flash of a 2 MiB flash type.
sim::SimConfig Receiver(const Bytes& flash) {
  sim::SimConfig config;
  config.flashType = 5;
  config.flashSize = kFlashSize;
  config.flash = flash;
  return config;
}

Bytes Padded(Bytes flash) {
  flash.resize(kFlashSize, 0xFF);
  return flash;
}

std::string Transfer(const ImageBlock& b) { return "transfer " + std::to_string(b.length + 16); }

struct TypeCase {
  const char* name;
  int position;
  UpgradeKind kind;
  int block;
  Timing timing;
};

void PrintTo(const TypeCase& c, std::ostream* os) { *os << c.name; }

class UpgradeTypes : public testing::TestWithParam<TypeCase> {};

TEST_P(UpgradeTypes, ReceiverGetsThePlanAndItsFlashEndsAsTheImageSays) {
  const TypeCase& c = GetParam();
  const Bytes before = Padded(SampleImage(100));
  const Bytes image = SampleImage(7);
  SimBench bench(Receiver(before), c.timing);
  bench.LoadImage(image);
  ASSERT_EQ(bench.ChooseType(c.position), 1);

  ASSERT_EQ(bench.Upgrade(), 1);
  const RecordingView& view = bench.view;
  EXPECT_EQ(view.Posts(), (std::vector<std::pair<Window, unsigned>>{
                              {Window::Page2, WM_TRANSFER_DONE}, {Window::Page3, WM_BURN_DONE}}));
  for (int id :
       {kIdcPortCheckDone, kIdcInfoCheckDone, kIdcLoadDone, kIdcBurnWarning, kIdcBurnSucceeded})
    EXPECT_TRUE(view.Visible(id)) << id;
  EXPECT_FALSE(view.Visible(kIdcTransferFailed));
  EXPECT_FALSE(view.Visible(kIdcBurnFailed));
  EXPECT_EQ(view.Text(kIdcLoadLabel), text::kLoading);
  EXPECT_EQ(view.ProgressPos(kIdcLoadProgress), 100);
  EXPECT_EQ(view.Text(kIdcLoadPercent), "100%");
  EXPECT_EQ(view.ProgressPos(kIdcBurnProgress), 100);
  EXPECT_TRUE(view.Enabled(kBtnNext));
  EXPECT_TRUE(view.Enabled(kBtnFinish));
  EXPECT_TRUE(view.Boxes().empty());
  EXPECT_FALSE(bench.sheet.m_pStbBlocks);
  EXPECT_FALSE(bench.sheet.m_pPlan);
  EXPECT_TRUE(bench.sheet.m_Port.IsOpen()) << "the reboot closes the port, not the worker";

  const auto& blocks = bench.sheet.m_aImageBlocks;
  std::vector<std::string> expected = {"comtest 10", "version", "address 0"};
  switch (c.kind) {
    case UpgradeKind::Allcode:
      for (int k = 0; k < 4; ++k) expected.push_back(Transfer(blocks[k]));
      break;
    case UpgradeKind::OneBlock:
      expected.push_back(Transfer(blocks[0]));
      expected.push_back("move " + std::to_string(blocks[1].id) + " " +
                         std::to_string(blocks[1].next));
      expected.push_back(Transfer(blocks[2]));
      expected.push_back("move " + std::to_string(blocks[3].id) + " 0");
      break;
    case UpgradeKind::WholeFile:
      expected.push_back("transferraw " + std::to_string(image.size()));
      break;
  }
  expected.push_back("burn");
  EXPECT_EQ(bench.Commands(), expected);
  // Each command went out as its pieces with nothing between them, ended by a carriage return.
  for (const std::string& line : expected)
    EXPECT_TRUE(Contains(bench.HostBytes(), line + "\r") || line == "comtest 10") << line;
  EXPECT_EQ(bench.receiver.Counters().framesRejected, 0u);
  EXPECT_FALSE(Contains(bench.HostBytes(), wire::kAbortMarker));

  ASSERT_EQ(Reboot(bench.sheet), 1);
  EXPECT_FALSE(bench.sheet.m_Port.IsOpen());
  EXPECT_EQ(bench.Commands().back(), "reboot");

  const Bytes want = ExpectedFlash(before, image, blocks[0].length, c.kind, c.block);
  EXPECT_EQ(bench.receiver.Flash(), want);
  ASSERT_EQ(bench.Dump(), 1);
  EXPECT_EQ(SimBench::ReadFile(bench.Path("dump.bin")), want);
}

INSTANTIATE_TEST_SUITE_P(
    Protocol, UpgradeTypes,
    testing::Values(TypeCase{"Allcode", 0, UpgradeKind::Allcode, 0, kQuick},
                    TypeCase{"OneBlockKeepsTheOthers", 2, UpgradeKind::OneBlock, 2, kQuick},
                    TypeCase{"WholeFile", 4, UpgradeKind::WholeFile, 0, kQuick},
                    TypeCase{"AllcodeWithTheWrittenTiming", 0, UpgradeKind::Allcode, 0, Timing{}}),
    [](const testing::TestParamInfo<TypeCase>& param) { return std::string(param.param.name); });

TEST(UpgradeRefused, BlockListsThatDoNotMatchStopTheRunUnlessTheUserGoesOn) {
  struct Case {
    const char* name;
    Bytes receiverFlash;
    std::optional<int> answer;
    std::string_view box;
    int uploaded;  // 1 when the run goes on to the burn
  };
  Bytes threeBlocks = CImageBuilder()
                          .Block(0x00FF0000, "loader", PseudoRandomBytes(2500, 1))
                          .BlockOfSize(ComplementId(0x01, 1), "maincode", 9000, 2)
                          .BlockOfSize(ComplementId(0x02, 1), "fonts", 4000, 3)
                          .Build();
  Bytes otherNext = CImageBuilder()
                        .Block(0x00FF0000, "loader", PseudoRandomBytes(2500, 1))
                        .BlockOfSize(ComplementId(0x01, 1), "maincode", 9000, 2)
                        .Gap(300)
                        .BlockOfSize(ComplementId(0x02, 1), "fonts", 4000, 3)
                        .Gap(16)
                        .BlockOfSize(ComplementId(0x03, 1), "settings", 700, 4)
                        .Build();
  const Case cases[] = {
      {"block count differs", threeBlocks, {}, text::kBlockNumberNotMatch, 0},
      {"next differs, No", otherNext, kIdNo, text::kBlockListNotMatch, 0},
      {"next differs, Yes", otherNext, kIdYes, text::kBlockListNotMatch, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimBench bench(Receiver(c.receiverFlash));
    bench.LoadImage(SampleImage(7));
    ASSERT_EQ(bench.ChooseType(2), 1);
    if (c.answer) bench.view.QueueAnswer(*c.answer);
    ASSERT_EQ(bench.Upgrade(), 1);
    const auto boxes = bench.view.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, c.box);
    if (c.uploaded == 1) {
      EXPECT_EQ(bench.view.Posts().back().second, WM_BURN_DONE);
      EXPECT_EQ(bench.Commands().back(), "burn");
    } else {
      ExpectFailedUpgrade(bench);
      ExpectNoTransfer(bench);
    }
  }
}

TEST(UpgradeRefused, DestroyedSlaveDataTakesOnlyTheWholeCode) {
  struct Case {
    int position;
    bool goesOn;
  };
  const Case cases[] = {{0, true}, {4, true}, {2, false}};  // allcode, whole file, one block
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    sim::SimConfig config = Receiver(SampleImage(100));
    config.slaveFlag = 1;
    SimBench bench(config);
    bench.LoadImage(SampleImage(7));
    ASSERT_EQ(bench.ChooseType(c.position), 1);
    ASSERT_EQ(bench.Upgrade(), 1);
    if (c.goesOn) {
      EXPECT_TRUE(bench.view.Boxes().empty());
      EXPECT_EQ(bench.Commands().back(), "burn");
      continue;
    }
    const auto boxes = bench.view.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, text::kSlaveDataDestroyed);
    EXPECT_EQ(boxes[0].owner, BoxOwner::Application);
    ExpectFailedUpgrade(bench);
    ExpectNoTransfer(bench);
  }
}

TEST(UpgradeRefused, AnImageLargerThanTheFlashEndsTheRunWithoutAMessage) {
  // Flash type 1 stands for 512 KiB; the main code's block reaches further than that.
  const Bytes image = CImageBuilder()
                          .Block(0x00FF0000, "loader", PseudoRandomBytes(2500, 1))
                          .BlockOfSize(ComplementId(0x01, 1), "maincode", 9000, 2)
                          .Next(0x80000)
                          .BlockOfSize(ComplementId(0x03, 1), "settings", 700, 4)
                          .Build();
  sim::SimConfig config = Receiver(SampleImage(100));
  config.flashType = 1;
  SimBench bench(config);
  bench.LoadImage(image);
  ASSERT_EQ(bench.ChooseType(0), 1);
  ASSERT_EQ(bench.Upgrade(), 1);
  EXPECT_TRUE(bench.view.Boxes().empty());
  ExpectFailedUpgrade(bench);
  ExpectNoTransfer(bench);
}

TEST(UpgradeRefused, VersionRepliesThatCannotBeTrustedAreRefused) {
  struct Case {
    const char* name;
    sim::SimFaults faults;
    std::string_view box;
  };
  sim::SimFaults longer, empty, badCrc, type17;
  longer.versionLength = 7000;
  empty.versionLength = 0;
  badCrc.versionBadCrc = true;
  type17.reportedFlashType = 17;
  const Case cases[] = {
      {"longer than the host's buffer", longer, text::kStbInfoTransferError},
      {"empty payload", empty, text::kStbFlashTypeUnknown},
      {"bad CRC", badCrc, text::kStbInfoTransferError},
      {"flash type 17", type17, text::kStbFlashTypeUnknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::SimConfig config = Receiver(SampleImage(100));
    config.faults = c.faults;
    SimBench bench(config);
    bench.LoadImage(SampleImage(7));
    ASSERT_EQ(bench.ChooseType(0), 1);
    ASSERT_EQ(bench.Upgrade(), 1);
    const auto boxes = bench.view.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, c.box);
    EXPECT_EQ(boxes[0].caption, text::kError);
    EXPECT_TRUE(bench.view.Visible(kIdcInfoCheck));
    EXPECT_FALSE(bench.view.Visible(kIdcInfoCheckDone));
    ExpectFailedUpgrade(bench);
    ExpectNoTransfer(bench);
  }
}

TEST(Frames, ARejectedFrameIsSentOnceMoreAndASecondRejectionOrAStrayByteEndsTheStep) {
  struct Case {
    const char* name;
    sim::FrameFaultKind fault;
    bool succeeds;
    unsigned rejected;
  };
  const Case cases[] = {
      {"E then O", sim::FrameFaultKind::NakOnce, true, 1},
      {"E twice", sim::FrameFaultKind::NakTwice, false, 2},
      {"stray byte", sim::FrameFaultKind::Stray, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::SimConfig config = Receiver(SampleImage(100));
    config.faults.frameFaults = {{1, c.fault, 'X'}};
    SimBench bench(config);
    bench.LoadImage(SampleImage(7));
    ASSERT_EQ(bench.ChooseType(0), 1);
    ASSERT_EQ(bench.Upgrade(), 1);
    const sim::SimCounters counters = bench.receiver.Counters();
    EXPECT_EQ(counters.framesRejected, c.rejected);
    const auto events = bench.MonitorEvents();
    EXPECT_EQ(CountOf(events, "frame 1 ok"), c.succeeds ? 1u : 0u);
    if (c.succeeds) {
      // The resent frame counts once: the bar still ends at 100 and only moves forward.
      const auto bar = bench.view.ProgressPositions(kIdcLoadProgress);
      EXPECT_TRUE(std::is_sorted(bar.begin(), bar.end()));
      EXPECT_EQ(bar.back(), 100);
      EXPECT_EQ(bench.sheet.m_nBytesDone, bench.sheet.m_nTransferTotal);
      EXPECT_EQ(bench.Commands().back(), "burn");
      continue;
    }
    EXPECT_EQ(counters.framesAccepted, 1u) << "nothing is sent after the failed frame";
    EXPECT_EQ(bench.sheet.m_Page2.m_bTransferring, 1) << "a failed transfer step leaves the flag";
    ExpectFailedUpgrade(bench);
  }
}

// An image whose blocks take more than 64 KiB of flash, so the receiver's records (one per 64 KiB
// burnt) show between 0 and 100.
Bytes WideImage() {
  return CImageBuilder()
      .Block(0x00FF0000, "loader", PseudoRandomBytes(2500, 1))
      .BlockOfSize(ComplementId(0x01, 1), "maincode", 9000, 2)
      .BlockOfSize(ComplementId(0x02, 1), "fonts", 4000, 3)
      .Gap(120000)
      .BlockOfSize(ComplementId(0x03, 1), "settings", 700, 4)
      .Build();
}

TEST(Burn, ProgressFollowsTheReceiversRecordsAndShows100AboveThePlan) {
  sim::SimConfig config = Receiver({});
  config.flashSize = 256 * 1024;
  SimBench bench(config);
  bench.LoadImage(WideImage());
  ASSERT_EQ(bench.ChooseType(0), 1);
  ASSERT_EQ(bench.Upgrade(), 1);
  // Records at 64, 128, 192 and 256 KiB, then 'F'. The receiver burns its whole flash, more than
  // the plan holds: the last two records are above it and show 100, not 0.
  const std::uint32_t total = bench.sheet.m_nBytesTotal;
  ASSERT_GT(total, 128u * 1024);
  ASSERT_LT(total, 192u * 1024);
  const auto percent = [&](std::uint32_t kib) {
    return static_cast<int>(std::uint64_t{kib} * 1024 * 100 / total);
  };
  EXPECT_EQ(bench.view.ProgressPositions(kIdcBurnProgress),
            (std::vector<int>{0, percent(64), percent(128), 100, 100, 100}));
  EXPECT_EQ(bench.view.Text(kIdcBurnPercent), "100%");
}

TEST(Burn, AnErrorRecordShowsItsAddressAndFailsTheRun) {
  sim::SimConfig config = Receiver(SampleImage(100));
  config.faults.burnError = sim::BurnError{16, "00A1B2"};
  SimBench bench(config);
  bench.LoadImage(SampleImage(7));
  ASSERT_EQ(bench.ChooseType(0), 1);
  ASSERT_EQ(bench.Upgrade(), 1);
  const auto boxes = bench.view.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Burn Flash error, error address:00A1B2");
  EXPECT_EQ(boxes[0].caption, text::kError);
  EXPECT_EQ(boxes[0].style, kMbOk);
  EXPECT_TRUE(bench.view.Visible(kIdcBurnFailed));
  EXPECT_FALSE(bench.view.Visible(kIdcBurnSucceeded));
  ExpectFailedUpgrade(bench);
  EXPECT_EQ(bench.view.Posts(),
            (std::vector<std::pair<Window, unsigned>>{{Window::Page2, WM_TRANSFER_DONE}}));
}

TEST(Reboot, SendsRebootAndClosesThePortAndOnAClosedPortSendsNothing) {
  SimBench bench(Receiver(SampleImage(100)));
  bench.LoadImage(SampleImage(7));
  ASSERT_EQ(bench.ChooseType(3), 1);
  ASSERT_EQ(bench.Upgrade(), 1);
  const std::size_t sent = bench.HostBytes().size();
  EXPECT_EQ(Reboot(bench.sheet), 1);
  EXPECT_FALSE(bench.sheet.m_Port.IsOpen());
  ASSERT_TRUE(bench.receiver.Log().WaitForEvent("reboot", std::chrono::seconds(5)));
  const Bytes host = bench.HostBytes();
  EXPECT_EQ(std::string(host.begin() + static_cast<long>(sent), host.end()), "reboot\r");

  EXPECT_EQ(Reboot(bench.sheet), 0);
  EXPECT_EQ(bench.HostBytes().size(), host.size());
  EXPECT_EQ(bench.receiver.Counters().reboots, 1u);
}

}  // namespace
}  // namespace stb::test
