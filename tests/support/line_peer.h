// The receiver's end of a serial line in tests: whatever sits opposite the port under test (the
// master side of a pseudo-terminal, an in-memory line, a second COM port). The port's contract
// tests reach the line only through this interface, so every backend runs the same suite.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "serial/serial_backend.h"

namespace stb {
class CSerialPort;
}  // namespace stb

namespace stb::test {

// Waits until the port has at least count bytes queued (a line may hand bytes over
// asynchronously); false after 5 s.
bool WaitQueued(CSerialPort& port, int count);

class LinePeer {
 public:
  // The bytes the receiver sends back for one byte it received (may sleep to delay them).
  using Responder = std::function<std::string(char received)>;
  static Responder Echo();

  virtual ~LinePeer() = default;

  // The device the port opens, and a backend that can open it.
  virtual std::string Device() const = 0;
  virtual std::unique_ptr<ISerialBackend> MakeBackend() const = 0;
  // A device name of the same kind that names no device.
  virtual std::string MissingDevice() const = 0;

  // Sends bytes to the port, all of them.
  virtual void Send(std::string_view bytes) = 0;
  // Sends one byte that reaches the port with a parity error, as a noisy line delivers it. False
  // when this kind of line cannot damage a byte.
  virtual bool SendDamaged(char byte) = 0;
  // Whether the port learns which byte came damaged (a terminal marks it in the stream) or only
  // that one did since it last looked (Win32's ClearCommError flags): see
  // ISerialBackend::ReadQueued for what each means for the reads.
  virtual bool MarksDamagedBytes() const { return true; }
  // Without a responder: what the port sent, until count bytes came or the time-out passed.
  virtual std::string Take(std::size_t count, std::chrono::milliseconds timeout) = 0;
  // From now on answers each received byte; Stop() (or the destructor) ends it.
  virtual void Answer(Responder responder) = 0;
  virtual void Stop() = 0;

  // The line goes away as an unplugged adapter does: the port's operations fail from now on.
  // False when this kind of line cannot be taken away.
  virtual bool HangUp() = 0;

  // What the backend saw the port do against the backend's contract (an operation on a closed
  // device, a close while an operation runs); empty when nothing, or when it cannot tell.
  virtual std::string Misuse() const = 0;
};

}  // namespace stb::test
