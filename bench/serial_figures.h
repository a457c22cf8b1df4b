// The two figures both serial benchmarks print, whatever the line and the operating system:
//  (a) the CPU time spent while ReadExact waits for a receiver that says nothing;
//  (b) the time from a byte's sending on the receiver's side to the return of the ReadExact
//      waiting for it.
// The program gives what differs: how to read its CPU time, and how the receiver's side sends.
#pragma once

#include <chrono>
#include <functional>
#include <vector>

#include "serial/serial_port.h"

namespace stb::bench {

// Waits idleSeconds in one ReadExact on a silent line and prints the CPU share it cost.
void PrintIdleWait(CSerialPort& port, int idleSeconds, const std::function<double()>& cpuSeconds);

// Sends `samples` bytes, one every `gap`, with `send`, each while ReadExact waits for it; the
// microseconds from each sending to the read's return, sorted. Fewer than samples when the line
// failed.
std::vector<double> ArrivalTimes(CSerialPort& port, int samples, std::chrono::milliseconds gap,
                                 const std::function<bool(char)>& send);

}  // namespace stb::bench
