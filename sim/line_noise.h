// Damage on the simulated line, drawn from a seed so that a failing run can be replayed: per byte
// and direction, a chance that one bit flips and a chance that the byte never arrives.
#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <string>

#include "sim/sim_config.h"

namespace stb::sim {

enum class Direction { FromHost, ToHost };

class LineNoise {
 public:
  LineNoise(const NoiseSettings& settings, std::uint64_t seed);

  // The byte as the other end gets it, or nothing when it was lost. What happened, if anything,
  // is described in *event; *shows says whether a flipped bit arrives with a parity error.
  std::optional<std::uint8_t> Pass(Direction direction, std::uint8_t byte, std::string* event,
                                   bool* shows);

 private:
  bool Applies(Direction direction) const;

  NoiseSettings m_settings;
  // One stream per direction: what one direction draws never depends on how the other one's bytes
  // were batched, so a seed replays the same damage.
  std::mt19937_64 m_toReceiver;
  std::mt19937_64 m_toHost;
};

}  // namespace stb::sim
