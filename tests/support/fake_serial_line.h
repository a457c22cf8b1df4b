// An in-memory serial line, the same on every platform: one end is a backend that a CSerialPort
// opens by the line's device name, the other end (the receiver's) is driven by the test.
//
// The backend keeps the contract of serial/serial_backend.h as the operating systems' backends do:
// every wait ends at its deadline, at Interrupt() (and at once until ClearInterrupt()) or when the
// line goes away; reads take what is queued, never more than asked; a write waits for room in the
// line's bounded queue towards the receiver; opening empties both queues; only one backend has the
// line open at a time (the next opener is told Busy). It also records what the port does against
// that contract (an operation on a closed device, a close while an operation runs), which an
// operating system would only show as a rare failure.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "tests/support/line_peer.h"

namespace stb::test {

struct FakeLineState;  // the line itself, shared with its backends (a port may outlive the test's
                       // line)

class FakeSerialLine final : public LinePeer {
 public:
  // capacity: bytes the line holds towards the receiver before a write has to wait.
  explicit FakeSerialLine(std::size_t capacity = 4096);
  ~FakeSerialLine() override;
  FakeSerialLine(const FakeSerialLine&) = delete;
  FakeSerialLine& operator=(const FakeSerialLine&) = delete;

  std::string Device() const override;
  std::unique_ptr<ISerialBackend> MakeBackend() const override;
  std::string MissingDevice() const override;

  void Send(std::string_view bytes) override;
  bool SendDamaged(char byte) override;
  std::string Take(std::size_t count, std::chrono::milliseconds timeout) override;
  void Answer(Responder responder) override;
  void Stop() override;
  bool HangUp() override;
  std::string Misuse() const override;

 private:
  void Respond(const Responder& responder);

  std::shared_ptr<FakeLineState> m_state;
  std::thread m_responder;
};

}  // namespace stb::test
