#include "base/event.h"

namespace stb {

void CEvent::Set() {
  {
    std::lock_guard lock(m_mutex);
    m_signalled = true;
  }
  m_cv.notify_one();
}

void CEvent::Reset() {
  std::lock_guard lock(m_mutex);
  m_signalled = false;
}

bool CEvent::Wait(const RunControl& run) {
  std::unique_lock lock(m_mutex);
  m_cv.wait(lock, [&] { return m_signalled || run.StopRequested(); });
  if (!m_signalled) return false;
  m_signalled = false;  // auto-reset
  return true;
}

void CEvent::Interrupt() {
  { std::lock_guard lock(m_mutex); }
  m_cv.notify_all();
}

}  // namespace stb
