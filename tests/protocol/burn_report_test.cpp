// The burn report by its grammar: every shape a receiver may give its records ends as it says,
// and only what damage alone produces (a failed read, an 'F' followed at once by the rest of a
// 'B' record) is refused.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "protocol/burn_report.h"

namespace stb {
namespace {

using namespace std::string_view_literals;

struct Played {
  BurnReportStep end = BurnReportStep::More;
  std::uint32_t count = 0;
  int progress = 0;  // times the bar was shown again
  std::string address;
  bool damaged = false;
  std::string_view expected;
  std::size_t consumed = 0;
};

// Plays the line: each read takes the bytes the reader asks for while they last; then the line is
// silent, or a byte comes damaged when damagedAt says so (the bytes before it are read first).
Played Play(std::string_view line, std::size_t damagedAt = std::string_view::npos) {
  CBurnReportReader reader;
  Played out;
  const std::size_t usable = std::min(line.size(), damagedAt);
  for (;;) {
    const BurnReportRead read = reader.Next();
    const std::size_t n = static_cast<std::size_t>(read.count);
    BurnReportStep step;
    if (out.consumed + n <= usable) {
      step = reader.Take(
          std::span(reinterpret_cast<const std::uint8_t*>(line.data()) + out.consumed, n));
      out.consumed += n;
    } else {
      step = reader.Failed(damagedAt != std::string_view::npos && damagedAt < out.consumed + n);
    }
    if (step == BurnReportStep::Progress) ++out.progress;
    if (step == BurnReportStep::More || step == BurnReportStep::Progress) continue;
    out.end = step;
    out.count = reader.Count();
    if (step == BurnReportStep::BurnError) out.address = reader.ErrorAddress();
    out.damaged = reader.Damaged();
    out.expected = reader.Expected();
    return out;
  }
}

TEST(BurnReport, EveryShapeOfRecordsTheProtocolAllowsEndsAsTheReceiverSaid) {
  struct Case {
    const char* what;
    std::string_view line;
    BurnReportStep end;
    std::uint32_t kilobytes;
    int progress;
  };
  const Case cases[] = {
      {"digits", "B0064KBB0128KBF", BurnReportStep::Finished, 128, 2},
      {"'F' first", "F", BurnReportStep::Finished, 0, 0},
      {"a byte before the first 'B' shows 0 % and is passed over", ".B0064KBF",
       BurnReportStep::Finished, 64, 2},
      {"junk between records", "B0064KB#*B0128KB~F", BurnReportStep::Finished, 128, 5},
      {"CR LF after every record, the 'F' too", "B0064KB\r\nB0128KB\r\nF\r\n",
       BurnReportStep::Finished, 128, 6},
      {"blanks before the count", "B  64KBF", BurnReportStep::Finished, 64, 1},
      {"a sign", "B+128KBF", BurnReportStep::Finished, 128, 1},
      {"a count ended by blanks", "B64  \r\nF", BurnReportStep::Finished, 64, 1},
      {"a count without a digit reads 0", "BKB    F", BurnReportStep::Finished, 0, 1},
      {"after the 'F', six bytes that hold no count", "B0064KBF\r\nOK\r\n",
       BurnReportStep::Finished, 64, 1},
      {"a 'B' record whose tail holds 'F' and 'E'", "BFE0001F", BurnReportStep::Finished, 0, 1},
      {"an error", "B0016KBEX00A1B2Y", BurnReportStep::BurnError, 16, 1},
      {"an error whose address holds an 'F'", "EX00F1B2Y", BurnReportStep::BurnError, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Played p = Play(c.line);
    EXPECT_EQ(p.end, c.end);
    EXPECT_EQ(p.count, c.kilobytes * 1024);
    EXPECT_EQ(p.progress, c.progress);
  }
  EXPECT_EQ(Play("EX00A1B2Y").address, "00A1B2");
  EXPECT_EQ(Play("E\x01\x1B[2J\x00zz"sv).address, "\\x1B[2J")
      << "no control byte reaches a terminal";
}

TEST(BurnReport, OnlyWhatDamageAloneProducesIsRefused) {
  struct Case {
    const char* what;
    std::string_view line;
    std::size_t damagedAt;
    bool damaged;
    std::string_view expected;
  };
  const std::size_t none = std::string_view::npos;
  const Case cases[] = {
      {"'B' damaged into 'F' (one bit)", "F0064KBB0128KBF", none, false,
       "nothing after the 'F' that ends the report"},
      {"the last 'B' damaged into 'F', the 'F' after it", "B0064KBF0128KBF", none, false,
       "nothing after the 'F' that ends the report"},
      {"'B' into 'F' with blanks in the count", "F  64KB", none, false,
       "nothing after the 'F' that ends the report"},
      {"a record's first byte with a parity error", "B0064KBB0128KBF", 7, true,
       "a status record ('B', 'F' or 'E')"},
      {"a byte of a 'B' record damaged", "B0064KBF", 3, true, "the 6 bytes of a 'B' record"},
      {"a byte right after the 'F' damaged", "B0064KBF\r\n", 8, true,
       "nothing after the 'F' that ends the report"},
      {"silence instead of a record", "B0064KB", none, false, "a status record ('B', 'F' or 'E')"},
      {"a 'B' record cut short", "B006", none, false, "the 6 bytes of a 'B' record"},
      {"an 'E' record cut short", "EX00A", none, false, "the 8 bytes of an 'E' record"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Played p = Play(c.line, c.damagedAt);
    EXPECT_EQ(p.end, BurnReportStep::Refused);
    EXPECT_EQ(p.damaged, c.damaged);
    EXPECT_EQ(p.expected, c.expected);
  }
}

TEST(BurnReport, AfterTheFinishTheReaderWaitsOnlyBrieflyThenForTheRestOfARecord) {
  CBurnReportReader reader;
  const std::uint8_t f = 'F';
  EXPECT_EQ(reader.Next().polls, kBurnRecordStartPolls);
  EXPECT_EQ(reader.Take(std::span(&f, 1)), BurnReportStep::More);
  EXPECT_EQ(reader.Next().count, 1);
  EXPECT_EQ(reader.Next().polls, kBurnAfterFinishPolls);
  EXPECT_EQ(reader.Failed(false), BurnReportStep::Finished) << "the line fell quiet";
}

}  // namespace
}  // namespace stb
