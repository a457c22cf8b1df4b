#include "cli/main_loop.h"

namespace stb::cli {

void CMainLoop::Push(StationEvent event) {
  {
    std::lock_guard lock(m_mutex);
    m_queue.push_back(event);
  }
  m_events.Wake();
}

std::vector<StationEvent> CMainLoop::TakeAll() {
  std::lock_guard lock(m_mutex);
  std::vector<StationEvent> events(m_queue.begin(), m_queue.end());
  m_queue.clear();
  return events;
}

}  // namespace stb::cli
