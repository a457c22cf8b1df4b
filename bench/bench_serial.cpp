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
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/serial_figures.h"
#include "serial/serial_port.h"

namespace {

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
  stb::CSerialPort port;  // the default poll length: 10 us, 100000 polls a second
  if (!port.Open(device, 115200)) {
    std::fprintf(stderr, "bench_serial: %s\n", port.LastOpenErrorText().c_str());
    return 1;
  }
  // (a) A silent receiver: one ReadExact with a budget of idleSeconds.
  stb::bench::PrintIdleWait(port, idleSeconds, CpuSeconds);

  // (b) Bytes that arrive while ReadExact waits with a budget of hours.
  const std::vector<double> latencyUs = stb::bench::ArrivalTimes(
      port, samples, 2ms, [&](char b) { return write(master, &b, 1) == 1; });
  if (latencyUs.size() != static_cast<std::size_t>(samples)) {
    std::fprintf(stderr, "bench_serial: only %zu of %d bytes arrived\n", latencyUs.size(), samples);
    return 1;
  }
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
