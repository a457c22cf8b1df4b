#include "sim/one_shot_flip.h"

#include <cstdio>

namespace stb::sim {

OneShotFlip::OneShotFlip(std::optional<BitFlip> fault)
    : m_fault(std::move(fault)), m_counting(m_fault && m_fault->after.empty()) {}

bool OneShotFlip::Flip(std::uint8_t& byte, const char* way, std::string* event) {
  if (m_fault->drop) {
    char text[64];
    std::snprintf(text, sizeof text, "fault %s: byte %u: %02X lost", way, m_fault->byte, byte);
    *event = text;
    m_done = true;
    return true;
  }
  const auto flipped = static_cast<std::uint8_t>(byte ^ (1u << (m_fault->bit % 8)));
  char text[96];
  std::snprintf(text, sizeof text, "fault %s: byte %u bit %u: %02X became %02X%s", way,
                m_fault->byte, m_fault->bit % 8, byte, flipped,
                m_fault->parityError && !m_fault->toReceiver ? " with a parity error" : "");
  *event = text;
  byte = flipped;
  m_done = true;
  return true;
}

bool OneShotFlip::PassToReceiver(std::uint8_t& byte, std::string* event) {
  if (!m_fault || m_done || !m_fault->toReceiver || !m_counting) return false;
  if (m_seen++ != m_fault->byte) return false;
  return Flip(byte, "to receiver", event);
}

void OneShotFlip::CommandExecuted(const std::string& word, std::size_t answerStart) {
  if (!m_fault || m_counting || word != m_fault->after) return;
  m_counting = true;
  m_answerStart = answerStart;
}

bool OneShotFlip::PassToHost(std::uint8_t& byte, std::size_t index, bool* parityError,
                             std::string* event) {
  if (!m_fault || m_done || m_fault->toReceiver || !m_counting || index < m_answerStart)
    return false;
  if (m_seen++ != m_fault->byte) return false;
  *parityError = m_fault->parityError;
  return Flip(byte, "to host", event);
}

void OneShotFlip::AnswerDone() { m_answerStart = 0; }

}  // namespace stb::sim
