// Time on the simulated line: a monotonic clock in nanoseconds, the wire time of one character,
// and a sleep to an absolute deadline (so that pacing never drifts, whatever each sleep
// overshoots).
#pragma once

#include <cstdint>

namespace stb::sim {

using Nanos = std::int64_t;

// 11 bits (start, 8 data, parity, stop) at 115200 baud: 95486.1 ns, rounded up so that paced
// bytes never run faster than the real line.
inline constexpr Nanos kByteTime = 95487;

Nanos MonotonicNow();
void SleepUntil(Nanos deadline);

}  // namespace stb::sim
