// What a dump makes of blocks that passed their own checks: any total up to the largest flash,
// a short last block, any order, kilobytes that come again (with the same bytes, or with others),
// and the limits of a dump that makes no progress.
#include <gtest/gtest.h>

#include <vector>

#include "protocol/dump_ledger.h"
#include "protocol/receiver_info.h"

namespace stb {
namespace {

using Bytes = std::vector<std::uint8_t>;
using V = DumpVerdict;

Bytes Fill(std::uint8_t fill, std::size_t n = 1024) { return Bytes(n, fill); }

class DumpLedgerTest : public testing::Test {
 protected:
  // Feeds (address, content) pairs; returns the verdicts.
  std::vector<V> Feed(std::uint32_t total,
                      const std::vector<std::pair<std::uint32_t, Bytes>>& blocks) {
    m_ledger.Start(total);
    std::vector<V> verdicts;
    for (const auto& [address, data] : blocks) verdicts.push_back(m_ledger.Judge(address, data));
    return verdicts;
  }
  Bytes Image() const { return Bytes(m_ledger.Image().begin(), m_ledger.Image().end()); }
  CDumpLedger m_ledger;
};

TEST(DumpTotal, AnythingUpToTheLargestFlash) {
  for (const std::uint32_t total : {0u, 50u, 1023u, 3000u, 2048u * 1024}) {
    EXPECT_TRUE(IsDumpTotal(total)) << total;
  }
  EXPECT_EQ(LargestFlashSize(), 2048u * 1024);
  for (const std::uint32_t total : {2048u * 1024 + 1, 0x40000000u}) {
    EXPECT_FALSE(IsDumpTotal(total)) << total;
  }
}

TEST_F(DumpLedgerTest, ADumpIsCompleteWithEveryByteBelowTheTotalInWhateverOrder) {
  // Falling, with the last kilobyte short, and two kilobytes alike (erased) side by side.
  const std::uint32_t total = 3 * 1024 + 100;
  EXPECT_EQ(Feed(total, {{3, Fill(3, 100)}, {2, Fill(0xFF)}, {1, Fill(0xFF)}, {0, Fill(0)}}),
            (std::vector<V>(4, V::Store)));
  EXPECT_TRUE(m_ledger.Complete());
  Bytes expected = Fill(0);
  for (const Bytes& part : {Fill(0xFF), Fill(0xFF), Fill(3, 100)})
    expected.insert(expected.end(), part.begin(), part.end());
  EXPECT_EQ(Image(), expected);

  // A jump, then back where it was, with the same (erased) bytes: nothing waits for the jump's
  // kilobyte to come again.
  EXPECT_EQ(Feed(4 * 1024, {{0, Fill(0)}, {3, Fill(0xFF)}, {1, Fill(0xFF)}, {2, Fill(2)}}),
            (std::vector<V>(4, V::Store)));
  EXPECT_TRUE(m_ledger.Complete());

  m_ledger.Start(0);
  EXPECT_TRUE(m_ledger.Complete()) << "a total of 0 holds nothing and is complete at once";
  EXPECT_TRUE(m_ledger.Image().empty());
}

TEST_F(DumpLedgerTest, ABlockOutsideTheTotalIsRejected) {
  EXPECT_EQ(Feed(2 * 1024 + 12, {{2, Fill(1, 13)},  // past the short last kilobyte
                                 {2, Fill(1, 12)},
                                 {0x400000, Fill(0)},  // far beyond
                                 {0, Fill(0)},
                                 {1, Fill(1)}}),
            (std::vector<V>{V::Reject, V::Store, V::Reject, V::Store, V::Store}));
  EXPECT_TRUE(m_ledger.Complete());
}

TEST_F(DumpLedgerTest, AKilobyteThatComesAgainMustBringTheSameBytes) {
  EXPECT_EQ(Feed(2 * 1024, {{0, Fill(0)}, {0, Fill(0)}, {1, Fill(1)}}),
            (std::vector<V>{V::Store, V::Again, V::Store}));
  EXPECT_TRUE(m_ledger.Complete());

  EXPECT_EQ(Feed(4 * 1024, {{0, Fill(0)}, {1, Fill(1)}, {0, Fill(7)}}),
            (std::vector<V>{V::Store, V::Store, V::Conflict}));
  EXPECT_EQ(m_ledger.ConflictKilobyte(), 0u);

  // A shorter block first: a longer one must agree where they overlap, and brings the rest.
  Bytes longer = Fill(5);
  EXPECT_EQ(Feed(1024, {{0, Fill(5, 100)}, {0, longer}, {0, Fill(5, 50)}}),
            (std::vector<V>{V::Store, V::Store, V::Again}));
  EXPECT_TRUE(m_ledger.Complete());
  longer[10] = 6;
  EXPECT_EQ(Feed(1024, {{0, Fill(5, 100)}, {0, longer}}), (std::vector<V>{V::Store, V::Conflict}));
  EXPECT_EQ(Feed(1024, {{0, Fill(5, 100)}}), (std::vector<V>{V::Store}));
  EXPECT_FALSE(m_ledger.Complete()) << "the kilobyte is not whole yet";
}

TEST_F(DumpLedgerTest, ADumpWithoutProgressStallsAtLimitsALegalReceiverNeverReaches) {
  m_ledger.Start(4 * 1024);
  for (int i = 1; i < kMaxRejectionsInARow; ++i) m_ledger.Rejected();
  EXPECT_EQ(m_ledger.Stalled(), DumpStall::None);
  m_ledger.Judge(0, Fill(0));  // an accepted block: the count starts again
  for (int i = 1; i < kMaxRejectionsInARow; ++i) m_ledger.Rejected();
  EXPECT_EQ(m_ledger.Stalled(), DumpStall::None);
  m_ledger.Rejected();
  EXPECT_EQ(m_ledger.Stalled(), DumpStall::Rejections);
  EXPECT_EQ(m_ledger.RejectionsInARow(), kMaxRejectionsInARow);

  // Accepted blocks that bring nothing new: twice the dump's blocks, and never fewer than twice
  // the rejections in a row.
  for (const std::uint32_t kilobytes : {4u, 100u}) {
    SCOPED_TRACE(kilobytes);
    m_ledger.Start(kilobytes * 1024);
    const int limit = std::max(2 * static_cast<int>(kilobytes), 2 * kMaxRejectionsInARow);
    EXPECT_EQ(m_ledger.NoProgressLimit(), limit);
    m_ledger.Judge(0, Fill(0));
    for (int i = 1; i < limit; ++i) m_ledger.Judge(0, Fill(0));
    EXPECT_EQ(m_ledger.Stalled(), DumpStall::None);
    m_ledger.Judge(0, Fill(0));
    EXPECT_EQ(m_ledger.Stalled(), DumpStall::NoNewBytes);
  }

  // However they mix, no dump asks for more blocks than its ceiling.
  m_ledger.Start(2 * 1024);
  std::uint64_t asked = 0;
  while (m_ledger.Stalled() == DumpStall::None) {
    if (asked % 8 == 0)
      m_ledger.Judge(0,
                     Fill(0, 12 + static_cast<std::size_t>(asked / 8)));  // a little more each time
    else
      m_ledger.Rejected();
    ++asked;
  }
  EXPECT_EQ(m_ledger.Stalled(), DumpStall::Ceiling);
  EXPECT_EQ(asked, m_ledger.RequestCeiling());
  EXPECT_EQ(m_ledger.RequestCeiling(), std::uint64_t{kMaxRejectionsInARow} * 2 + 32);
}

}  // namespace
}  // namespace stb
