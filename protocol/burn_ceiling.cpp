#include "protocol/burn_ceiling.h"

#include <cstdio>

#include "protocol/burn_report.h"

namespace stb {

namespace {

std::string SecondsText(std::chrono::nanoseconds length) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", std::chrono::duration<double>(length).count());
  return text;
}

}  // namespace

CBurnCeiling::CBurnCeiling(std::uint64_t bytes, std::chrono::nanoseconds poll,
                           Clock::time_point start)
    : m_window(poll * (kBurnRecordStartPolls + bytes * kCeilingPollsPerByte)),
      m_lastProgress(start) {}

void CBurnCeiling::Burnt(std::uint32_t count, Clock::time_point now) {
  if (!m_highest || count > *m_highest) {
    m_highest = count;
    m_lastProgress = now;
    m_recordsSince = 0;
  } else {
    ++m_recordsSince;
  }
}

std::string CBurnCeiling::Expected() const {
  return "'F' or a 'B' record with a higher count within " + SecondsText(m_window);
}

std::string CBurnCeiling::Came(Clock::time_point now) const {
  std::string came = "no progress came for " + SecondsText(now - m_lastProgress);
  if (m_highest) {
    came += "; the highest count was " + std::to_string(*m_highest / 1024) + " KiB, " +
            std::to_string(m_recordsSince) + " records since it";
  }
  return came;
}

}  // namespace stb
