#include "tests/support/line_peer.h"

#include <thread>

#include "serial/serial_port.h"

namespace stb::test {

bool WaitQueued(CSerialPort& port, int count) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (port.QueuedBytes() < count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

LinePeer::Responder LinePeer::Echo() {
  return [](char c) { return std::string(1, c); };
}

}  // namespace stb::test
