// Prints two figures of the serial port over the Win32 backend, on two COM ports joined by a
// null-modem cable (under wine: scripts/test-windows.sh maps COM5 and COM6 to tests/serial's
// null_modem):
//  (a) the CPU time the program spends while ReadExact waits for a receiver that says nothing
//      (target: below 1 % of one core);
//  (b) the time from a byte's sending on the other port to the return of the ReadExact waiting
//      for it, as median and 99th percentile (this includes the other port's write).
// Usage: bench_serial_win32 PORT PEER_PORT [idle seconds (5)] [latency samples (200)]
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "serial/serial_port.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double CpuSeconds() {
  FILETIME created{}, ended{}, kernel{}, user{};
  ::GetProcessTimes(::GetCurrentProcess(), &created, &ended, &kernel, &user);
  const auto seconds = [](const FILETIME& t) {
    const ULONGLONG ticks = (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    return static_cast<double>(ticks) / 1e7;  // 100 ns ticks
  };
  return seconds(kernel) + seconds(user);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_serial_win32 PORT PEER_PORT [idle seconds] [samples]\n");
    return 2;
  }
  const int idleSeconds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
  const int samples = argc > 4 ? std::max(10, std::atoi(argv[4])) : 200;

  stb::CSerialPort port;  // the written poll length: 10 us, 100000 polls a second
  stb::CSerialPort peer;
  if (!port.Open(argv[1], 115200) || !peer.Open(argv[2], 115200)) {
    std::fprintf(stderr, "bench_serial_win32: %s%s\n", port.LastOpenErrorText().c_str(),
                 peer.LastOpenErrorText().c_str());
    return 1;
  }
  const long long pollsPerSecond = 1'000'000'000LL / port.PollLength().count();

  // (a) A silent receiver: one ReadExact with a budget of idleSeconds.
  char byte = 0;
  const double cpuBefore = CpuSeconds();
  const auto wallBefore = Clock::now();
  const int got = port.ReadExact(
      &byte, 1, static_cast<int>(std::min<long long>(INT_MAX, idleSeconds * pollsPerSecond)));
  const double wall = std::chrono::duration<double>(Clock::now() - wallBefore).count();
  const double cpu = CpuSeconds() - cpuBefore;
  const double percent = 100.0 * cpu / wall;
  std::printf(
      "idle wait: %.2f s waited (result %d), %.4f s CPU = %.3f %% of one core (target < 1 %%): "
      "%s\n",
      wall, got, cpu, percent, percent < 1.0 ? "met" : "NOT met");

  // (b) Bytes that arrive while ReadExact waits with a budget of hours.
  std::vector<std::atomic<long long>> sentAt(static_cast<std::size_t>(samples));
  std::thread receiver([&] {
    for (int i = 0; i < samples; ++i) {
      std::this_thread::sleep_for(5ms);
      const char b = static_cast<char>('a' + i % 26);
      sentAt[static_cast<std::size_t>(i)].store(Clock::now().time_since_epoch().count(),
                                                std::memory_order_release);
      if (peer.WriteBytes(&b, 1) != 1) return;
    }
  });
  std::vector<double> latencyUs;
  latencyUs.reserve(static_cast<std::size_t>(samples));
  for (int i = 0; i < samples; ++i) {
    if (port.ReadExact(&byte, 1, INT_MAX) != 1) break;
    const long long now = Clock::now().time_since_epoch().count();
    const long long sent = sentAt[static_cast<std::size_t>(i)].load(std::memory_order_acquire);
    latencyUs.push_back(
        std::chrono::duration<double, std::micro>(Clock::duration(now - sent)).count());
  }
  receiver.join();
  if (latencyUs.size() != static_cast<std::size_t>(samples)) {
    std::fprintf(stderr, "bench_serial_win32: only %zu of %d bytes arrived\n", latencyUs.size(),
                 samples);
    return 1;
  }
  std::sort(latencyUs.begin(), latencyUs.end());
  std::printf("send to return over %d bytes: median %.1f us, p99 %.1f us, max %.1f us\n", samples,
              latencyUs[latencyUs.size() / 2], latencyUs[latencyUs.size() * 99 / 100],
              latencyUs.back());
  return 0;
}
