// The receiver's end of the line for tests on POSIX: the master side of a pseudo-terminal whose
// slave device the port under test opens, with the operating system's backend. It can send bytes,
// take what the port sent, or answer each byte it receives from a thread of its own (echo, or a
// script), recording everything it received.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/line_peer.h"

namespace stb::test {

class PtyPeer final : public LinePeer {
 public:
  PtyPeer();
  ~PtyPeer() override;
  PtyPeer(const PtyPeer&) = delete;
  PtyPeer& operator=(const PtyPeer&) = delete;

  std::string Device() const override { return m_device; }
  std::unique_ptr<ISerialBackend> MakeBackend() const override;
  std::string MissingDevice() const override { return "/dev/stbflash-no-such-port"; }

  void Send(std::string_view bytes) override;
  // The peer marks the damaged byte itself, as a serial driver does for a port that asks for marks
  // (PARMRK): from the first one on, the terminal layer passes the peer's bytes as they are
  // (EXTPROC) and the peer doubles a good 0xFF.
  bool SendDamaged(char byte) override;
  std::string Take(std::size_t count, std::chrono::milliseconds timeout) override;
  void Answer(Responder responder) override;
  void Stop() override;
  // Closes the master side: the slave device hangs up.
  bool HangUp() override;
  std::string Misuse() const override { return {}; }

  // What the responder received so far, and when each byte came.
  std::string Received() const;
  std::vector<std::chrono::steady_clock::time_point> ReceivedTimes() const;
  // Waits until the responder received at least count bytes (true) or the time-out passed.
  bool WaitReceived(std::size_t count, std::chrono::milliseconds timeout) const;

 private:
  void Run();

  // The bytes to write so that the port reads these: a 0xFF doubled once the peer marks damaged
  // bytes itself.
  std::string Escaped(std::string_view bytes) const;

  int m_master = -1;
  std::atomic<bool> m_marking{false};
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
