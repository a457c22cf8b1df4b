// A serial line inside the program: one end is a device that CSerialPort opens by the line's name,
// as it opens a COM port or a terminal device, so everything above the backend seam (poll budgets,
// echoes, damaged bytes, tracing, close and reserve) runs the same code as on hardware; the other
// end is played by whatever sits behind it (the simulated receiver, a test).
//
// The port's end keeps the contract of serial_backend.h as the operating systems' backends do:
// every wait ends at its deadline, at Interrupt() (and at once until ClearInterrupt()) or when the
// line goes away; reads take what is queued, never more than asked; a write waits for room in the
// line's bounded queue towards the device; opening empties both queues; only one port has the line
// open at a time (the next opener is told Busy). It also records what a port does against that
// contract (an operation on a closed device, a close while an operation runs), which an operating
// system would only show as a rare failure.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "serial/serial_backend.h"

namespace stb {

// Every line inside the program is named so: "memory:" and its own name. No device of an operating
// system is, and a port never asks the operating system for a name of this form.
inline constexpr std::string_view kMemoryLinePrefix = "memory:";

bool IsMemoryLineName(std::string_view device);

// The backend for a device name of the memory form: the line of that name while it exists, else
// null.
std::unique_ptr<ISerialBackend> MemoryLineBackend(const std::string& device);

struct MemoryLineState;

class CMemoryLine {
 public:
  // The line "memory:" + name, known by that name until it is destroyed. capacity: the bytes it
  // holds towards the device before a port's write has to wait. Throws std::invalid_argument when
  // a line of that name exists.
  explicit CMemoryLine(const std::string& name, std::size_t capacity = 4096);
  // The name goes; a port still open on the line fails its operations from then on, as on an
  // unplugged adapter.
  ~CMemoryLine();
  CMemoryLine(const CMemoryLine&) = delete;
  CMemoryLine& operator=(const CMemoryLine&) = delete;

  // The device name a port opens.
  const std::string& Device() const;
  // A backend that opens this line (and no other name).
  std::unique_ptr<ISerialBackend> MakeBackend() const;

  // The device's end, from any thread.

  // Up to max bytes the port has written, without waiting; 0 when none.
  std::size_t TakeFromPort(std::uint8_t* out, std::size_t max);
  // Waits until the port has written something, Wake() was called since the last wait, the line
  // went away or the deadline passed.
  void WaitForPort(std::chrono::steady_clock::time_point deadline);
  // Ends the current or next WaitForPort at once.
  void Wake();

  // Bytes for the port, queued in order; a damaged one arrives with a parity error, which the
  // port's read meets in its place. A port opening later does not see what came before.
  void SendToPort(const std::uint8_t* data, std::size_t count);
  void SendDamagedToPort(std::uint8_t byte);

  // The line goes away as an unplugged adapter does: the port's operations fail from now on.
  void HangUp();
  // What ports did against the backend's contract; empty when nothing.
  std::string Misuse() const;

 private:
  std::shared_ptr<MemoryLineState> m_state;  // shared with the backends: a port may outlive it
};

}  // namespace stb
