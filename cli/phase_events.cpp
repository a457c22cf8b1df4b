#include "cli/phase_events.h"

namespace stb::cli {

void CPhaseEvents::SetOutput(CJsonLines* json, std::string port) {
  std::lock_guard lock(m_mutex);
  m_json = json;
  m_port = std::move(port);
}

void CPhaseEvents::Start(std::string_view name) {
  std::lock_guard lock(m_mutex);
  if (m_json == nullptr) return;
  m_phase = std::string(name);
  m_start = m_json->Now();
  m_json->Write(CJsonObject()
                    .Add("event", "phase")
                    .Add("port", m_port)
                    .Add("name", m_phase)
                    .Add("state", "start")
                    .Add("at", m_start));
}

void CPhaseEvents::End() {
  std::lock_guard lock(m_mutex);
  if (m_json != nullptr && !m_phase.empty()) Close("end");
}

void CPhaseEvents::Fail() {
  std::lock_guard lock(m_mutex);
  if (m_json != nullptr && !m_phase.empty()) Close("failed");
}

void CPhaseEvents::Retry(int attempt, std::string_view reason) {
  std::lock_guard lock(m_mutex);
  if (m_json == nullptr || m_phase.empty()) return;
  const std::string phase = m_phase;
  Close("failed");
  m_json->Write(CJsonObject()
                    .Add("event", "retry")
                    .Add("port", m_port)
                    .Add("attempt", attempt)
                    .Add("phase", phase)
                    .Add("reason", reason)
                    .Add("at", m_json->Now()));
}

void CPhaseEvents::Close(std::string_view state) {
  const double now = m_json->Now();
  m_json->Write(CJsonObject()
                    .Add("event", "phase")
                    .Add("port", m_port)
                    .Add("name", m_phase)
                    .Add("state", state)
                    .Add("at", now)
                    .Add("seconds", now - m_start));
  m_phase.clear();
}

}  // namespace stb::cli
