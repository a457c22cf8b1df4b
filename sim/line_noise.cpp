#include "sim/line_noise.h"

#include <cstdio>

namespace stb::sim {

namespace {

// Uniform in [0, 1) from the engine's raw output (the same on every platform).
double Draw(std::mt19937_64& rng) { return static_cast<double>(rng() >> 11) * 0x1.0p-53; }

}  // namespace

// The dump shuffle draws from the plain seed; noise gets streams of its own so that turning it on
// does not change the block order.
LineNoise::LineNoise(const NoiseSettings& settings, std::uint64_t seed)
    : m_settings(settings),
      m_toReceiver(seed ^ 0x9E3779B97F4A7C15ull),
      m_toHost(seed ^ 0xC2B2AE3D27D4EB4Full) {}

std::optional<std::uint8_t> LineNoise::Pass(Direction direction, std::uint8_t byte,
                                            std::string* event, bool* shows) {
  event->clear();
  *shows = false;
  if (!Applies(direction)) {
    return byte;
  }
  const char* way = direction == Direction::FromHost ? "to receiver" : "to host";
  std::mt19937_64& rng = direction == Direction::FromHost ? m_toReceiver : m_toHost;
  char text[64];
  if (m_settings.dropRate > 0 && Draw(rng) < m_settings.dropRate) {
    std::snprintf(text, sizeof text, "noise %s: dropped %02X", way, byte);
    *event = text;
    return std::nullopt;
  }
  if (m_settings.flipRate > 0 && Draw(rng) < m_settings.flipRate) {
    const auto flipped = static_cast<std::uint8_t>(byte ^ (1u << (rng() % 8)));
    *shows = m_settings.flipsShow;
    std::snprintf(text, sizeof text, "noise %s: %02X became %02X%s", way, byte, flipped,
                  *shows ? " with a parity error" : "");
    *event = text;
    return flipped;
  }
  return byte;
}

bool LineNoise::Applies(Direction direction) const {
  switch (m_settings.direction) {
    case NoiseDirection::ToReceiver:
      return direction == Direction::FromHost;
    case NoiseDirection::FromReceiver:
      return direction == Direction::ToHost;
    case NoiseDirection::Both:
      return true;
  }
  return false;
}

}  // namespace stb::sim
