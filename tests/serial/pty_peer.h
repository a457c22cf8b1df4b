// The receiver's end of the line for tests: the master side of a pseudo-terminal whose slave device
// the port under test opens. It can send bytes, take what the port sent, or answer each byte it
// receives from a thread of its own (echo, or a script), recording everything it received.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace stb {
class CSerialPort;
}  // namespace stb

namespace stb::test {

// Waits until the port has at least count bytes queued (the pseudo-terminal hands bytes over
// asynchronously); false after 5 s.
bool WaitQueued(CSerialPort& port, int count);

class PtyPeer {
 public:
  // The bytes the receiver sends back for one byte it received (may sleep to delay them).
  using Responder = std::function<std::string(char received)>;
  static Responder Echo();

  PtyPeer();
  ~PtyPeer();
  PtyPeer(const PtyPeer&) = delete;
  PtyPeer& operator=(const PtyPeer&) = delete;

  // The device the port opens.
  const std::string& Device() const { return m_device; }

  // Sends bytes to the port, all of them.
  void Send(std::string_view bytes);
  // From now on the peer marks damaged bytes itself, as a serial driver does for a port that asks
  // for marks (the terminal layer passes its bytes as they are): Send("\xFF\x00X") is an X that
  // arrived with a parity error, and a good 0xFF must be sent as "\xFF\xFF".
  void MarkDamagedBytes();
  // Without a responder: what the port sent, until count bytes came or the time-out passed.
  std::string Take(std::size_t count, std::chrono::milliseconds timeout);

  // From now on answers each received byte; Stop() (or the destructor) ends it.
  void Answer(Responder responder);
  void Stop();

  // What the responder received so far, and when each byte came.
  std::string Received() const;
  std::vector<std::chrono::steady_clock::time_point> ReceivedTimes() const;
  // Waits until the responder received at least count bytes (true) or the time-out passed.
  bool WaitReceived(std::size_t count, std::chrono::milliseconds timeout) const;

 private:
  void Run();

  int m_master = -1;
  int m_stop[2] = {-1, -1};
  std::string m_device;
  Responder m_responder;
  std::thread m_thread;
  mutable std::mutex m_mutex;
  mutable std::condition_variable m_arrived;
  std::string m_received;
  std::vector<std::chrono::steady_clock::time_point> m_times;
};

}  // namespace stb::test
