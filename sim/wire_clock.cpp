#include "sim/wire_clock.h"

#include <cerrno>
#include <ctime>

namespace stb::sim {

Nanos MonotonicNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return Nanos{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

void SleepUntil(Nanos deadline) {
  timespec at{};
  at.tv_sec = static_cast<time_t>(deadline / 1'000'000'000);
  at.tv_nsec = static_cast<long>(deadline % 1'000'000'000);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
  }
}

}  // namespace stb::sim
