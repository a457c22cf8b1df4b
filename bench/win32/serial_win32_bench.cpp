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
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/serial_figures.h"
#include "serial/serial_port.h"

namespace {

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

  stb::CSerialPort port;  // the default poll length: 10 us, 100000 polls a second
  stb::CSerialPort peer;
  if (!port.Open(argv[1], 115200) || !peer.Open(argv[2], 115200)) {
    std::fprintf(stderr, "bench_serial_win32: %s%s\n", port.LastOpenErrorText().c_str(),
                 peer.LastOpenErrorText().c_str());
    return 1;
  }
  // (a) A silent receiver: one ReadExact with a budget of idleSeconds.
  stb::bench::PrintIdleWait(port, idleSeconds, CpuSeconds);

  // (b) Bytes sent on the other port while ReadExact waits with a budget of hours.
  const std::vector<double> latencyUs = stb::bench::ArrivalTimes(
      port, samples, 5ms, [&](char b) { return peer.WriteBytes(&b, 1) == 1; });
  if (latencyUs.size() != static_cast<std::size_t>(samples)) {
    std::fprintf(stderr, "bench_serial_win32: only %zu of %d bytes arrived\n", latencyUs.size(),
                 samples);
    return 1;
  }
  std::printf("send to return over %d bytes: median %.1f us, p99 %.1f us, max %.1f us\n", samples,
              latencyUs[latencyUs.size() / 2], latencyUs[latencyUs.size() * 99 / 100],
              latencyUs.back());
  return 0;
}
