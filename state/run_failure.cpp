#include "state/run_failure.h"

namespace stb {

void CRunFailure::Clear() {
  std::lock_guard lock(m_mutex);
  m_phase.clear();
  m_text.clear();
  m_cause = Cause::Decided;
}

void CRunFailure::Forget() {
  std::lock_guard lock(m_mutex);
  m_text.clear();
  m_cause = Cause::Decided;
}

void CRunFailure::SetPhase(std::string_view phase) {
  std::lock_guard lock(m_mutex);
  m_phase = phase;
}

std::string CRunFailure::Phase() const {
  std::lock_guard lock(m_mutex);
  return m_phase;
}

void CRunFailure::Note(std::string_view expected, std::string_view came, Cause cause) {
  std::lock_guard lock(m_mutex);
  if (!m_text.empty()) return;
  m_cause = cause;
  m_text = (m_phase.empty() ? std::string("run") : m_phase) + ": expected " + std::string(expected);
  if (!came.empty()) m_text += ", but " + std::string(came);
}

bool CRunFailure::Noted() const {
  std::lock_guard lock(m_mutex);
  return !m_text.empty();
}

bool CRunFailure::ByTheLine() const {
  std::lock_guard lock(m_mutex);
  return !m_text.empty() && m_cause == Cause::Line;
}

std::string CRunFailure::Text() const {
  std::lock_guard lock(m_mutex);
  return m_text;
}

}  // namespace stb
