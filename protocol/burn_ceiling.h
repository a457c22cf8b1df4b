// How long a burn may go on without progress. The receiver reports its writing in 'B' records and
// ends it with 'F'; a receiver that keeps sending records without ever getting further (or without
// ever finishing) would hold the run for ever, since each record arrives well within its
// allowance. Progress is a 'B' record whose count of bytes burnt is above every count this burn
// reported before; repeated, lower or unreadable counts and bytes between records are none.
//
// The window without progress is derived from the plan: the longest silence a record may keep
// (kBurnRecordStartPolls) plus the time to write the larger of the flash the plan fills and the
// receiver's whole flash (which the receiver may rewrite, and erase first) at a slow flash's rate
// of kCeilingPollsPerByte polls a byte (about 63 s a MiB with the default timing). A receiver that
// erases its whole flash before it reports a first count still ends well inside it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace stb {

inline constexpr int kCeilingPollsPerByte = 6;

class CBurnCeiling {
 public:
  using Clock = std::chrono::steady_clock;

  // bytes: the larger of the plan's flash bytes and the flash size; poll: one poll's length.
  CBurnCeiling(std::uint64_t bytes, std::chrono::nanoseconds poll, Clock::time_point start);

  // A 'B' record's count, at now.
  void Burnt(std::uint32_t count, Clock::time_point now);
  // The window has passed since the last progress (or the start).
  bool Passed(Clock::time_point now) const { return now - m_lastProgress > m_window; }

  std::chrono::nanoseconds Window() const { return m_window; }
  // What the failure names: "'F' or a 'B' record with a higher count within 21.3 s".
  std::string Expected() const;
  // "no progress came for 21.4 s; the highest count was 64 KiB, 5 records since it"
  std::string Came(Clock::time_point now) const;

 private:
  std::chrono::nanoseconds m_window;
  Clock::time_point m_lastProgress;
  std::optional<std::uint32_t> m_highest;
  unsigned m_recordsSince = 0;
};

}  // namespace stb
