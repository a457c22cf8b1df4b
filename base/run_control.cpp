#include "base/run_control.h"

namespace stb {

std::chrono::microseconds RunControl::PauseLength(unsigned ms) const {
  const unsigned divisor = m_timing.pauseDivisor == 0 ? 1 : m_timing.pauseDivisor;
  return std::chrono::microseconds(static_cast<long long>(ms) * 1000 / divisor);
}

bool RunControl::Pause(unsigned ms) {
  const std::chrono::microseconds length = PauseLength(ms);
  m_pausedUs.fetch_add(length.count(), std::memory_order_relaxed);
  std::unique_lock lock(m_mutex);
  return !m_wake.wait_for(lock, length, [this] { return StopRequested(); });
}

void RunControl::RequestStop() {
  {
    std::lock_guard lock(m_mutex);
    m_stop.store(true, std::memory_order_release);
  }
  m_wake.notify_all();
}

void RunControl::Reset() {
  std::lock_guard lock(m_mutex);
  m_stop.store(false, std::memory_order_release);
}

}  // namespace stb
