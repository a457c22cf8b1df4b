// An in-memory serial line for tests, the same on every platform: the program's own line
// (serial/memory_line.h), which a port opens by its device name with the backend every port has by
// default, and whose receiver's end the test drives.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "serial/memory_line.h"
#include "tests/support/line_peer.h"

namespace stb::test {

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

  CMemoryLine m_line;
  std::atomic<bool> m_stopResponder{false};
  std::thread m_responder;
};

}  // namespace stb::test
