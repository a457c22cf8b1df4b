#include "bench/serial_figures.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <thread>

namespace stb::bench {

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

void PrintIdleWait(CSerialPort& port, int idleSeconds, const std::function<double()>& cpuSeconds) {
  const long long pollsPerSecond = 1'000'000'000LL / port.PollLength().count();
  char byte = 0;
  const double cpuBefore = cpuSeconds();
  const auto wallBefore = Clock::now();
  const int got = port.ReadExact(
      &byte, 1, static_cast<int>(std::min<long long>(INT_MAX, idleSeconds * pollsPerSecond)));
  const double wall = std::chrono::duration<double>(Clock::now() - wallBefore).count();
  const double cpu = cpuSeconds() - cpuBefore;
  const double percent = 100.0 * cpu / wall;
  std::printf(
      "idle wait: %.2f s waited (result %d), %.4f s CPU = %.3f %% of one core (target < 1 %%): "
      "%s\n",
      wall, got, cpu, percent, percent < 1.0 ? "met" : "NOT met");
}

std::vector<double> ArrivalTimes(CSerialPort& port, int samples, std::chrono::milliseconds gap,
                                 const std::function<bool(char)>& send) {
  std::vector<std::atomic<long long>> sentAt(static_cast<std::size_t>(samples));
  std::thread receiver([&] {
    for (int i = 0; i < samples; ++i) {
      std::this_thread::sleep_for(gap);
      sentAt[static_cast<std::size_t>(i)].store(Clock::now().time_since_epoch().count(),
                                                std::memory_order_release);
      if (!send(static_cast<char>('a' + i % 26))) return;
    }
  });
  std::vector<double> latencyUs;
  latencyUs.reserve(static_cast<std::size_t>(samples));
  for (int i = 0; i < samples; ++i) {
    char byte = 0;
    if (port.ReadExact(&byte, 1, INT_MAX) != 1) break;
    const long long now = Clock::now().time_since_epoch().count();
    const long long sent = sentAt[static_cast<std::size_t>(i)].load(std::memory_order_acquire);
    latencyUs.push_back(
        std::chrono::duration<double, std::micro>(Clock::duration(now - sent)).count());
  }
  receiver.join();
  std::sort(latencyUs.begin(), latencyUs.end());
  return latencyUs;
}

}  // namespace stb::bench
