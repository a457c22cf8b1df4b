// The progress rule of the transfer, the burn and the dump, and the burn's status records.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "base/ui_ids.h"
#include "protocol/burn_record.h"
#include "protocol/dump_block.h"
#include "protocol/progress.h"
#include "state/upgrade_state.h"
#include "tests/support/recording_view.h"

namespace stb {
namespace {

TEST(Progress, ResetPutsBarAndLabelAtZeroBeforeSettingTheRange) {
  test::RecordingView view;
  CUpgradeState sheet;
  sheet.m_pView = &view;
  ResetProgress(sheet, kIdcLoadProgress, kIdcLoadPercent);
  ShowProgress(sheet, kIdcLoadProgress, kIdcLoadPercent, 42);
  EXPECT_EQ(view.Events(),
            (std::vector<std::string>{"pos 1012 0", "text 1013 0%", "range 1012 0 100",
                                      "pos 1012 42", "text 1013 42%"}));
}

TEST(Progress, TransferPercentWrapsIn32BitsAndNeverShowsAbove100) {
  struct Case {
    std::uint32_t done, total, percent;
  };
  const Case cases[] = {
      {512, 1024, 50},
      {1023, 1024, 99},  // the remainder is dropped
      {1024, 1024, 100},
      {1034, 1024, 100},         // 100.97: still 100
      {1035, 1024, 0},           // 101: above 100 counts as 0
      {5, 0, 0},                 // no total: no division
      {50000000, 100000000, 7},  // the product wraps modulo 2^32
  };
  for (const Case& c : cases) EXPECT_EQ(TransferPercent(c.done, c.total), c.percent) << c.done;
}

TEST(Progress, TransferBarOnlyMovesForward) {
  test::RecordingView view;
  CUpgradeState sheet;
  sheet.m_pView = &view;
  for (std::uint32_t done : {100u, 300u, 250u, 300u, 1000u, 2000u}) {
    sheet.m_nBytesDone = done;
    AdvanceTransferProgress(sheet, 1000);
  }
  // 250 would drop, 300 repeats, 2000 is above 100 and counts as 0.
  EXPECT_EQ(view.ProgressPositions(kIdcLoadProgress), (std::vector<int>{10, 30, 100}));
  EXPECT_EQ(view.Text(kIdcLoadPercent), "100%");
  EXPECT_EQ(sheet.m_nPercentShown, 100);
}

TEST(BurnRecord, CountIsTheDecimalTextOfTheFirstFourBytesInKilobytes) {
  struct Case {
    const char* record;  // six bytes
    std::uint32_t bytes;
  };
  const Case cases[] = {
      {"051299", 512 * 1024},  // the last two bytes are not part of the count
      {" 12x00", 12 * 1024},   // leading blank, digits up to the first other character
      {"+7  00", 7 * 1024},   {"abcd00", 0},  // no digit
      {"-001 0", 0u - 1024u},                 // a sign is honoured; the percent then shows 100
  };
  for (const Case& c : cases) {
    std::array<std::uint8_t, 6> r{};
    std::memcpy(r.data(), c.record, 6);
    EXPECT_EQ(BurnBytesFromRecord(r), c.bytes) << c.record;
  }
}

TEST(BurnRecord, PercentOfTheBytesTotal) {
  EXPECT_EQ(BurnPercent(512 * 1024, 1048576), 50);
  EXPECT_EQ(BurnPercent(1048576, 1048576), 100);
  EXPECT_EQ(BurnPercent(1048576 - 1, 1048576), 99);  // the remainder is dropped
  // More than the plan holds has burnt all of it: 100, never 0.
  EXPECT_EQ(BurnPercent(1048576 + 1024 * 11, 1048576), 100);
  EXPECT_EQ(BurnPercent(0u - 1024u, 1048576), 100);
  EXPECT_EQ(BurnPercent(50000u * 1024, 1048576), 100);  // count × 100 would wrap in 32 bits
  EXPECT_EQ(BurnPercent(0, 0), 0);                      // empty whole-file upgrade
  EXPECT_EQ(BurnPercent(4096, 0), 100);
}

TEST(BurnRecord, ErrorAddressIsTheSecondToSeventhByte) {
  std::array<std::uint8_t, 8> full{'x', '0', '1', 'F', '2', 'A', '0', 'y'};
  EXPECT_EQ(BurnErrorAddress(full), "01F2A0");
  std::array<std::uint8_t, 8> shorter{'x', '1', '2', 0, '9', '9', '9', 'y'};
  EXPECT_EQ(BurnErrorAddress(shorter), "12");
}

TEST(DumpProgress, PercentOfTheTotalWithoutEverDividingByZero) {
  struct Case {
    std::uint64_t end;
    std::uint32_t total;
    int percent;
  };
  const Case cases[] = {
      {2047u * 1024 + 1024, 2097152, 100},  // divisor 20971: the last block shows 100
      {1048576, 2097152, 50},
      {10, 50, 0},       // total below 100: 0 until the end...
      {50, 50, 100},     // ...then 100
      {1024, 150, 100},  // a block past an odd total shows no more than 100
  };
  for (const Case& c : cases) EXPECT_EQ(DumpPercent(c.end, c.total), c.percent) << c.end;
}

}  // namespace
}  // namespace stb
