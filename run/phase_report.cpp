#include "run/phase_report.h"

#include "state/upgrade_state.h"

namespace stb {

void CPhaseReport::Begin(CUpgradeState& sheet, RunPhase phase) {
  Fail();  // never two open at once: one that did not end led nowhere
  sheet.m_failure.Clear();
  sheet.m_failure.SetPhase(PhaseName(phase));
  m_current.store(static_cast<int>(phase), std::memory_order_release);
  if (m_observer != nullptr) m_observer->OnPhaseStart(phase);
}

void CPhaseReport::End() {
  const int phase = m_current.exchange(kNone, std::memory_order_acq_rel);
  Closed(phase);
  if (phase != kNone && m_observer != nullptr) m_observer->OnPhaseEnd(static_cast<RunPhase>(phase));
}

void CPhaseReport::Fail() {
  const int phase = m_current.exchange(kNone, std::memory_order_acq_rel);
  Closed(phase);
  if (phase != kNone && m_observer != nullptr)
    m_observer->OnPhaseFailed(static_cast<RunPhase>(phase));
}

void CPhaseReport::Retry(int attempt, std::string_view reason) {
  const int phase = m_current.exchange(kNone, std::memory_order_acq_rel);
  m_attempts.store(attempt, std::memory_order_release);
  if (phase != kNone && m_observer != nullptr)
    m_observer->OnRetry(static_cast<RunPhase>(phase), attempt, reason);
}

void CPhaseReport::Closed(int phase) {
  if (phase == static_cast<int>(RunPhase::WritingFlash))
    m_burnOver.store(true, std::memory_order_release);
}

void CPhaseReport::NewRun() {
  m_burnOver.store(false, std::memory_order_release);
  m_endedWell.store(false, std::memory_order_release);
  m_stopAfterBurn.store(false, std::memory_order_release);
  m_attempts.store(1, std::memory_order_release);
}

void CPhaseReport::Progress(int percent) {
  const std::optional<RunPhase> phase = Current();
  if (phase && m_observer != nullptr) m_observer->OnPhaseProgress(*phase, percent);
}

void CPhaseReport::RunEnded(bool ok) {
  Fail();
  m_endedWell.store(ok, std::memory_order_release);
  if (m_observer != nullptr) m_observer->OnRunEnded(ok);
}

std::optional<RunPhase> CPhaseReport::Current() const {
  const int phase = m_current.load(std::memory_order_acquire);
  if (phase == kNone) return std::nullopt;
  return static_cast<RunPhase>(phase);
}

}  // namespace stb
