// The seam between CSerialPort and the operating system: the few port operations it needs, each
// bounded by a deadline and each wakeable by Interrupt(). One backend per platform sits beside this
// file (serial_posix.cpp on termios; serial_win32.cpp on overlapped I/O, whose completion and
// interrupt events fit the same waits).
//
// A backend serves one device at a time. CSerialPort calls Open and Close only while no other
// operation runs; Write, ReadQueued, WaitReadable and QueuedBytes may run on two threads at once
// (one writing, one reading); Interrupt and ClearInterrupt may be called from any thread while the
// device is open.
//
// One test suite checks this contract, through CSerialPort, for every backend and for the line
// inside the program (memory_line.h; tests/serial/serial_port_contract.h).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace stb {

using SerialClock = std::chrono::steady_clock;

enum class OpenError { None, NoSuchDevice, PermissionDenied, Busy, NotASerialPort, Other };

struct OpenOutcome {
  OpenError error = OpenError::None;
  // What the user should know beyond the kind of failure: for PermissionDenied what grants access
  // on this platform, for Busy what to do about it (optional), for Other the system's own words.
  std::string detail;
};

enum class WaitOutcome { Readable, TimedOut, Interrupted, Failed };

// ReadQueued's results besides a count of bytes.
inline constexpr std::ptrdiff_t kReadFailed = -1;
inline constexpr std::ptrdiff_t kReadDamaged = -2;

class ISerialBackend {
 public:
  virtual ~ISerialBackend() = default;

  // Opens the device for this process alone with the line settings (baud, 8 data bits, even
  // parity, 1 stop bit, raw, no flow control, reads that never block, received parity checked) and
  // empties both queues. A device that can not keep even parity is refused (OpenError::Other, the
  // detail saying so); only a pseudo-terminal, which carries no parity bit, is taken without it.
  virtual OpenOutcome Open(const std::string& device, int baud) = 0;
  virtual void Close() = 0;

  // Writes count bytes, waiting for room until the deadline. Returns how many went out; fewer
  // than count when the deadline passed, the call was interrupted or the device failed. Once it
  // returns, nothing refers to data any more (a Win32 write still pending is cancelled first).
  virtual std::size_t Write(const std::uint8_t* data, std::size_t count,
                            SerialClock::time_point deadline) = 0;
  // Takes up to max bytes of what is queued, without waiting: 0 when nothing is queued (buffer
  // untouched), kReadFailed when the device has failed (unplugged, hung up), kReadDamaged when a
  // byte arrived damaged.
  //
  // Damaged is a byte received with a parity or framing error, or a break. The report takes the
  // damaged byte's place in the stream: the good bytes before it are delivered first, and the call
  // that would have taken it returns kReadDamaged instead, once per damaged byte. The POSIX backend
  // knows which byte it was (the terminal layer marks it) and drops it. A backend that learns of
  // errors only as flags (Win32: ClearCommError's CE_RXPARITY, CE_FRAME, CE_BREAK; CE_OVERRUN and
  // CE_RXOVER, which mean bytes were lost, count the same) returns kReadDamaged from the first call
  // after the flags came up, before it reads anything, and then delivers the queued bytes as they
  // stand. Either way the read that meets the report fails, and the protocol's own rejection path
  // runs.
  virtual std::ptrdiff_t ReadQueued(std::uint8_t* buffer, std::size_t max) = 0;
  // Waits until bytes (or a damage report) are ready, the deadline passes or Interrupt() is called.
  virtual WaitOutcome WaitReadable(SerialClock::time_point deadline) = 0;
  // Bytes waiting in the receive queue, -1 when unknown.
  virtual std::ptrdiff_t QueuedBytes() = 0;

  // Makes every wait, in progress or to come, return at once until ClearInterrupt().
  virtual void Interrupt() = 0;
  virtual void ClearInterrupt() = 0;
};

// The backend of this platform's serial devices.
std::unique_ptr<ISerialBackend> MakeSystemSerialBackend();
// The backend a port has unless it is given another: a line inside the program for a name of the
// memory form (memory_line.h), this platform's device for every other name.
std::unique_ptr<ISerialBackend> MakeSerialBackend();

// The device of a 1-based port number on this platform; empty for numbers below 1.
std::string DeviceForPortNumberOnThisPlatform(int port);

}  // namespace stb
