// The receiver's burn report read by its grammar, without I/O: BurnFlash asks what to read next
// and within how many polls, reads it and hands over what came; the reader says what the report
// has become.
//
// The grammar: 'B' and 6 bytes (the kilobytes burnt so far, read as written: blanks skipped, an
// optional sign, digits up to the first other character), 'F' (finished), 'E' and 8 bytes (the
// error address in the 2nd to 7th). Any other byte starts no record and is passed over, so a
// receiver may put line ends, blanks or anything else between its records.
//
// What stays refused is what only damage can produce:
// - a read that fails: a byte with a parity or framing error, or silence past its allowance;
// - an 'F' directly followed by the rest of a 'B' record (a count, within a record's time): 'B'
//   (0x42) and 'F' (0x46) are one bit apart, and a receiver that has finished does not go on with
//   a count. Fewer bytes after the 'F', or bytes that hold no count (a line end), end the report as
//   finished.
// On a line without parity other damage can still pass for a report the protocol allows (an 'E'
// damaged into another byte, with an 'F' among the address characters after it): only reading
// the flash back (--verify) shows it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace stb {

inline constexpr int kBurnRecordStartPolls = 2000000;  // the first byte of each record
inline constexpr int kBurnRecordTailPolls = 100000;    // the 6 or 8 bytes after 'B' or 'E'
// An 'F' is "directly followed" by what comes within this many polls (0.1 s as written).
inline constexpr int kBurnAfterFinishPolls = 10000;

// The next read: count bytes (1 to 8), all within polls.
struct BurnReportRead {
  int count = 0;
  int polls = 0;
};

enum class BurnReportStep {
  More,       // read on
  Progress,   // a 'B' record or a byte passed over: show the count again, read on
  Finished,   // the flash is written
  BurnError,  // the receiver reported an error: ErrorAddress()
  Refused,    // the report can not be taken for what the receiver sent: Expected(), Damaged()
};

class CBurnReportReader {
 public:
  BurnReportRead Next() const;
  // Every byte of the read Next() asked for.
  BurnReportStep Take(std::span<const std::uint8_t> bytes);
  // The read did not complete: a byte came damaged (parity or framing), or silence.
  BurnReportStep Failed(bool damaged);

  // Bytes burnt as last reported (kilobytes × 1024, 32-bit unsigned arithmetic); 0 before a 'B'.
  std::uint32_t Count() const { return m_count; }
  // The address of an 'E' record, bytes that do not print shown as \xHH.
  std::string ErrorAddress() const;

  // Once refused: what was awaited, and whether damage was seen on the line (else silence, or
  // for the flipped 'B' the bytes of FlippedRecord()).
  std::string_view Expected() const { return m_expected; }
  bool Damaged() const { return m_damaged; }
  // The 6 bytes that followed an 'F' as the rest of a 'B' record, when that refused the report.
  std::span<const std::uint8_t> FlippedRecord() const;

 private:
  enum class Stage { RecordStart, ProgressTail, ErrorTail, AfterFinish, AfterFinishTail, Done };
  BurnReportStep Refuse(std::string_view expected, bool damaged);
  std::string_view Awaited() const;

  Stage m_stage = Stage::RecordStart;
  std::uint32_t m_count = 0;
  std::array<std::uint8_t, 8> m_error{};
  std::array<std::uint8_t, 6> m_afterFinish{};  // what came directly after an 'F'
  bool m_flipped = false;
  std::string_view m_expected;
  bool m_damaged = false;
};

}  // namespace stb
