#include "wizard/logic/port_check_watch.h"

#include "wizard/logic/dialogs.h"

namespace stb::wizard {

void CPortCheckWatch::BeginRun() { m_state.store(State::Before, std::memory_order_release); }

bool CPortCheckWatch::Over() const {
  return m_state.load(std::memory_order_acquire) == State::Over;
}

bool CPortCheckWatch::RunningFor(std::chrono::nanoseconds wait) const {
  if (m_state.load(std::memory_order_acquire) != State::Running) return false;
  const Clock::time_point since(Clock::duration(m_since.load(std::memory_order_relaxed)));
  return Clock::now() - since >= wait;
}

void CPortCheckWatch::OnPhaseStart(RunPhase phase) {
  if (phase != RunPhase::PortCheck) return;
  m_since.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
  m_state.store(State::Running, std::memory_order_release);
}

void CPortCheckWatch::Ended(RunPhase phase) {
  if (phase != RunPhase::PortCheck) return;
  m_state.store(State::Over, std::memory_order_release);
  m_view.ShowControl(kIdcPortHint, false);
}

}  // namespace stb::wizard
