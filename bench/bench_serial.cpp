// Prints two figures of the serial port on a pseudo-terminal:
//  (a) the CPU time the host spends while ReadExact waits for a receiver that says nothing
//      (target: below 1 % of one core);
//  (b) the time from a byte's arrival (the receiver's side writes it) to the return of the
//      ReadExact waiting for it (target: below 1 ms), as median and 99th percentile.
// Usage: bench_serial [idle seconds (10)] [latency samples (500)]
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "serial/serial_port.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

int OpenPseudoTerminal(std::string& device) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return -1;
  device = ptsname(master);
  return master;
}

}  // namespace

int main(int argc, char** argv) {
  const int idleSeconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  const int samples = argc > 2 ? std::max(10, std::atoi(argv[2])) : 500;

  std::string device;
  const int master = OpenPseudoTerminal(device);
  if (master < 0) {
    std::fprintf(stderr, "bench_serial: no pseudo-terminal\n");
    return 1;
  }
  stb::CSerialPort port;  // the written poll length: 10 us, 100000 polls a second
  if (!port.Open(device, 115200)) {
    std::fprintf(stderr, "bench_serial: %s\n", port.LastOpenErrorText().c_str());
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
      std::this_thread::sleep_for(2ms);
      const char b = static_cast<char>('a' + i % 26);
      sentAt[static_cast<std::size_t>(i)].store(Clock::now().time_since_epoch().count(),
                                                std::memory_order_release);
      if (write(master, &b, 1) != 1) return;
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
    std::fprintf(stderr, "bench_serial: only %zu of %d bytes arrived\n", latencyUs.size(), samples);
    return 1;
  }
  std::sort(latencyUs.begin(), latencyUs.end());
  const double median = latencyUs[latencyUs.size() / 2];
  const double p99 = latencyUs[latencyUs.size() * 99 / 100];
  std::printf(
      "arrival to return over %d bytes: median %.1f us, p99 %.1f us, max %.1f us (target < 1000 "
      "us): %s\n",
      samples, median, p99, latencyUs.back(), p99 < 1000.0 ? "met" : "NOT met");

  port.Close();
  close(master);
  return 0;
}
