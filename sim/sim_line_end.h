// The receiver's end of the line a simulated receiver is served on, as its serving loop
// (SimReceiver) sees it: bytes from the host, bytes to the host (a damaged one arrives with a
// parity error), and a sleep until there is something to do. Two kinds: a pseudo-terminal (POSIX),
// which any program opens like a serial port, and a line inside this program (every platform),
// which the program's ports open by its name.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "sim/sim_config.h"
#include "sim/wire_clock.h"

namespace stb::sim {

// A byte as it leaves the receiver.
struct LineByte {
  std::uint8_t byte = 0;
  bool damaged = false;  // reaches the host with a parity error
};

class ISimLineEnd {
 public:
  virtual ~ISimLineEnd() = default;

  // What the host opens.
  virtual const std::string& Device() const = 0;

  // Appends what the host has sent so far, without waiting. False when the line failed (why in
  // failure).
  virtual bool TakeFromHost(Bytes& into, std::string& failure) = 0;
  // Bytes for the host, in order. They are held until Flush has passed them on.
  virtual void ToHost(std::span<const LineByte> bytes) = 0;
  // Passes on what is held as far as the host takes it now. False when the line failed.
  virtual bool Flush(std::string& failure) = 0;
  // Bytes are held because the host has not made room for them.
  virtual bool Backlogged() const = 0;

  // Sleeps until the host sends something, the host makes room for held bytes, the deadline
  // (MonotonicNow time; none: no deadline) or Wake(). False when the line failed.
  virtual bool Wait(std::optional<Nanos> deadline, std::string& failure) = 0;
  // From any thread: ends the current or next Wait at once.
  virtual void Wake() = 0;
};

// A line inside this program, opened as "memory:" + name (serial/memory_line.h). Throws
// std::invalid_argument when a line of that name exists.
std::unique_ptr<ISimLineEnd> MakeMemoryLineEnd(const std::string& name);
// A new pseudo-terminal (POSIX only). Throws std::system_error when the system has none to give.
std::unique_ptr<ISimLineEnd> MakePseudoTerminalEnd();

}  // namespace stb::sim
