// The burn's ceiling: only a count above every earlier one is progress, and the window comes from
// the flash to be written.
#include <gtest/gtest.h>

#include "protocol/burn_ceiling.h"

namespace stb {
namespace {

using namespace std::chrono_literals;
using Clock = CBurnCeiling::Clock;

TEST(BurnCeiling, OnlyAHigherCountIsProgress) {
  // 1 us polls, 1000 bytes: 2000000 + 6000 polls, a window of 2.006 s.
  const Clock::time_point start{};
  CBurnCeiling ceiling(1000, 1us, start);
  EXPECT_EQ(ceiling.Window(), 2006000us);
  EXPECT_FALSE(ceiling.Passed(start + 2006ms));
  EXPECT_TRUE(ceiling.Passed(start + 2007ms)) << "no record at all";

  struct Record {
    std::chrono::milliseconds at;
    std::uint32_t count;
  };
  // 64 KiB at 1 s, then the same, lower and equal counts again: the clock runs from 1 s.
  const std::vector<Record> records = {
      {1000ms, 65536}, {2000ms, 65536}, {2500ms, 1024}, {2900ms, 65536}};
  for (const Record& r : records) ceiling.Burnt(r.count, start + r.at);
  EXPECT_FALSE(ceiling.Passed(start + 3006ms));
  EXPECT_TRUE(ceiling.Passed(start + 3007ms));
  EXPECT_EQ(ceiling.Came(start + 3100ms),
            "no progress came for 2.1 s; the highest count was 64 KiB, 3 records since it");

  ceiling.Burnt(66560, start + 3000ms);  // 65 KiB: further
  EXPECT_FALSE(ceiling.Passed(start + 5000ms));
  EXPECT_EQ(ceiling.Expected(), "'F' or a 'B' record with a higher count within 2.0 s");
}

}  // namespace
}  // namespace stb
