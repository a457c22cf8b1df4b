// The receiver's end of the line for tests of the Win32 backend: a second COM port, joined to the
// port under test by a null-modem cable (under wine, the two pseudo-terminals of
// tests/serial/null_modem mapped to two COM ports by scripts/test-windows.sh). The ports are named
// by STB_TEST_PORT (the port under test) and STB_TEST_PEER_PORT.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "tests/support/line_peer.h"

namespace stb::test {

// The two COM ports of the cable; empty names when the environment does not give them.
std::string ComPortUnderTest();
std::string ComPeerPort();

// The Win32 backend, made to open a COM port that wine keeps on a pseudo-terminal more than once
// in a process. Wine configures such a port only when the configuration changes something the
// pseudo-terminal keeps (scripts/wine-run.sh explains why); before each open this backend opens
// the device once at another rate, which makes the real configuration a change again. On Windows
// itself the extra open is merely redundant.
std::unique_ptr<ISerialBackend> MakeReopenableComBackend();

class ComPairPeer final : public LinePeer {
 public:
  ComPairPeer();
  ~ComPairPeer() override;
  ComPairPeer(const ComPairPeer&) = delete;
  ComPairPeer& operator=(const ComPairPeer&) = delete;

  std::string Device() const override { return ComPortUnderTest(); }
  std::unique_ptr<ISerialBackend> MakeBackend() const override {
    return MakeReopenableComBackend();
  }
  std::string MissingDevice() const override { return "COM250"; }

  void Send(std::string_view bytes) override;
  bool SendDamaged(char) override { return false; }  // two COM ports show no parity error
  std::string Take(std::size_t count, std::chrono::milliseconds timeout) override;
  void Answer(Responder responder) override;
  void Stop() override;
  // A COM port can not be unplugged from a program.
  bool HangUp() override { return false; }
  std::string Misuse() const override { return {}; }

 private:
  std::thread m_answering;
  std::atomic<bool> m_stop{false};
};

}  // namespace stb::test
