// What a dump makes of blocks that passed their CRC: totals no flash has, kilobytes that come
// twice, a damaged address (a jump) caught by the block sent again after it, receivers out of
// order, and dumps that make no progress.
#include <gtest/gtest.h>

#include <vector>

#include "image/crc32.h"
#include "protocol/dump_ledger.h"

namespace stb {
namespace {

using Bytes = std::vector<std::uint8_t>;
using V = DumpVerdict;

Bytes Kib(std::uint8_t fill) { return Bytes(1024, fill); }

class DumpLedgerTest : public testing::Test {
 protected:
  void SetUp() override { CrcMakeTable(); }

  // Feeds (address, content) pairs; returns the verdicts.
  std::vector<V> Feed(std::uint32_t total,
                      const std::vector<std::pair<std::uint32_t, Bytes>>& blocks) {
    ledger.Start(total);
    std::vector<V> verdicts;
    for (const auto& [address, data] : blocks) verdicts.push_back(ledger.Judge(address, data));
    return verdicts;
  }
  CDumpLedger ledger;
};

TEST(DumpTotal, OnlyWholeKilobytesUpToTheLargestFlash) {
  for (const std::uint32_t total : {1024u, 48u * 1024, 2048u * 1024})
    EXPECT_TRUE(IsDumpTotal(total));
  for (const std::uint32_t total : {0u, 50u, 1023u, 3000u, 2049u * 1024, 0x40000000u})
    EXPECT_FALSE(IsDumpTotal(total)) << total;
}

TEST_F(DumpLedgerTest, EachKilobyteOnceInsideTheTotal) {
  EXPECT_EQ(Feed(3 * 1024, {{0, Kib(0)}, {3, Kib(3)}, {1, Kib(1)}, {0, Kib(0)}, {2, Kib(2)}}),
            (std::vector<V>{V::Store, V::Reject, V::Store, V::Again, V::Store}));
  EXPECT_TRUE(ledger.Complete());

  ledger.Start(2048);
  EXPECT_EQ(ledger.Judge(0, Bytes(512, 0)), V::Reject) << "a block shorter than its kilobyte";
  EXPECT_EQ(ledger.Judge(0x400000, Kib(0)), V::Reject) << "far beyond the total";
  EXPECT_FALSE(ledger.Complete());
}

TEST_F(DumpLedgerTest, AKilobyteThatComesAgainWithOtherBytesEndsTheDump) {
  EXPECT_EQ(Feed(4 * 1024, {{0, Kib(0)}, {1, Kib(1)}, {0, Kib(7)}}),
            (std::vector<V>{V::Store, V::Store, V::Conflict}));
  EXPECT_EQ(ledger.ConflictKilobyte(), 0u);
}

// A rising receiver at kilobyte 1 whose address came as 3 (one bit): it sends kilobyte 1 again,
// which shows the jump for what it was.
TEST_F(DumpLedgerTest, AJumpSentAgainWhereTheReceiverWasIsDoubtedUntilItsKilobyteComes) {
  EXPECT_EQ(Feed(4 * 1024, {{0, Kib(0)}, {3, Kib(1)}, {1, Kib(1)}, {2, Kib(2)}}),
            (std::vector<V>{V::Store, V::Store, V::Store, V::Store}));
  EXPECT_FALSE(ledger.Complete()) << "kilobyte 3 holds kilobyte 1's bytes";
  EXPECT_EQ(ledger.Judge(3, Kib(3)), V::Store) << "its own bytes replace the doubted copy";
  EXPECT_TRUE(ledger.Complete());

  // Onto the last kilobyte: the dump does not end one block early.
  Feed(3 * 1024, {{0, Kib(0)}, {2, Kib(1)}, {1, Kib(1)}});
  EXPECT_FALSE(ledger.Complete());
  EXPECT_EQ(ledger.Judge(2, Kib(1)), V::Again) << "the same bytes after all: confirmed";
  EXPECT_TRUE(ledger.Complete());
}

TEST_F(DumpLedgerTest, AReceiverOutOfOrderEndsWithItsLastKilobyteEvenAmongIdenticalOnes) {
  const Bytes erased = Kib(0xFF);
  EXPECT_EQ(Feed(5 * 1024, {{3, Kib(3)}, {1, erased}, {4, erased}, {0, erased}, {2, erased}}),
            (std::vector<V>(5, V::Store)));
  EXPECT_TRUE(ledger.Complete());
}

TEST_F(DumpLedgerTest, ADumpWithoutProgressStalls) {
  ledger.Start(4 * 1024);
  for (int i = 1; i < kMaxRejectionsInARow; ++i) ledger.Rejected();
  EXPECT_FALSE(ledger.Stalled());
  ledger.Judge(0, Kib(0));  // progress: the count starts again
  for (int i = 1; i < kMaxRejectionsInARow; ++i) ledger.Rejected();
  EXPECT_FALSE(ledger.Stalled());
  ledger.Rejected();
  EXPECT_TRUE(ledger.Stalled());
  EXPECT_EQ(ledger.RejectionsInARow(), kMaxRejectionsInARow);

  // Accepted blocks that bring nothing new count too.
  ledger.Start(4 * 1024);
  ledger.Judge(0, Kib(0));
  for (int i = 1; i < kMaxBlocksWithoutProgress; ++i) ledger.Judge(0, Kib(0));
  EXPECT_FALSE(ledger.Stalled());
  ledger.Judge(0, Kib(0));
  EXPECT_TRUE(ledger.Stalled());
}

}  // namespace
}  // namespace stb
