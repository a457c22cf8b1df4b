// The one-shot fault of a single flipped bit (BitFlip): counts the bytes that cross the line in
// the chosen direction from the chosen point on and flips the chosen one, once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "sim/sim_config.h"

namespace stb::sim {

class OneShotFlip {
 public:
  explicit OneShotFlip(std::optional<BitFlip> fault);

  // A byte from the host, just before the monitor takes it. True when it was flipped, or lost
  // when the fault drops its byte (Dropping()).
  bool PassToReceiver(std::uint8_t& byte, std::string* event);
  // The monitor executed a command line with this word; its answer begins at answerStart of the
  // bytes of the current answer.
  void CommandExecuted(const std::string& word, std::size_t answerStart);
  // The byte at index of the monitor's answer to one host byte (index 0 starts each answer). True
  // when it was flipped; *parityError then says whether it shows.
  bool PassToHost(std::uint8_t& byte, std::size_t index, bool* parityError, std::string* event);
  // The current answer has passed: the next one is counted from its first byte.
  void AnswerDone();
  // The fault loses its byte instead of flipping a bit of it.
  bool Dropping() const { return m_fault && m_fault->drop; }

 private:
  bool Flip(std::uint8_t& byte, const char* way, std::string* event);

  std::optional<BitFlip> m_fault;
  bool m_counting = false;
  std::size_t m_answerStart = 0;  // counting starts here in the answer that armed it
  unsigned m_seen = 0;
  bool m_done = false;
};

}  // namespace stb::sim
