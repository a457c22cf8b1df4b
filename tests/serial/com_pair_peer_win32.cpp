#include "tests/serial/com_pair_peer_win32.h"

#include <windows.h>

#include <cstdlib>
#include <stdexcept>

#include "serial/serial_port.h"
#include "tests/serial/serial_port_contract.h"

namespace stb::test {

namespace {

using namespace std::chrono_literals;

std::string Setting(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// Leaves the device at 7 data bits, no parity and 2 stop bits, which a pseudo-terminal keeps, so
// that wine's next setting of 8 data bits and 1 stop bit is a change even though the even parity it
// also asks for is dropped. Does nothing to a device that does not open.
void UnsettleLine(const std::string& device) {
  const std::string path = device.rfind("\\\\", 0) == 0 ? device : "\\\\.\\" + device;
  const HANDLE port = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
  if (port == INVALID_HANDLE_VALUE) return;
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (::GetCommState(port, &dcb)) {
    dcb.BaudRate = 9600;
    dcb.ByteSize = 7;
    dcb.Parity = NOPARITY;
    dcb.StopBits = TWOSTOPBITS;
    ::SetCommState(port, &dcb);
  }
  ::CloseHandle(port);
}

class ReopenableComBackend final : public ISerialBackend {
 public:
  OpenOutcome Open(const std::string& device, int baud) override {
    UnsettleLine(device);
    return m_inner->Open(device, baud);
  }
  void Close() override { m_inner->Close(); }
  std::size_t Write(const std::uint8_t* data, std::size_t count,
                    SerialClock::time_point deadline) override {
    return m_inner->Write(data, count, deadline);
  }
  std::ptrdiff_t ReadQueued(std::uint8_t* buffer, std::size_t max) override {
    return m_inner->ReadQueued(buffer, max);
  }
  WaitOutcome WaitReadable(SerialClock::time_point deadline) override {
    return m_inner->WaitReadable(deadline);
  }
  std::ptrdiff_t QueuedBytes() override { return m_inner->QueuedBytes(); }
  void Interrupt() override { m_inner->Interrupt(); }
  void ClearInterrupt() override { m_inner->ClearInterrupt(); }

 private:
  std::unique_ptr<ISerialBackend> m_inner = MakeSystemSerialBackend();
};

// The receiver's COM port, opened once for the whole process: a COM port admits one opener, and
// the suite keeps several peers alive at once. Each new peer starts from an empty line.
CSerialPort& PeerPort() {
  static CSerialPort* port = [] {
    auto* opened = new CSerialPort(MakeReopenableComBackend());  // lives until the process ends
    if (opened->Open(ComPeerPort(), kContractBaud) != 1)
      throw std::runtime_error("the peer port " + ComPeerPort() +
                               " does not open: " + opened->LastOpenErrorText());
    opened->SetPollLength(1ms);
    return opened;
  }();
  return *port;
}

}  // namespace

std::string ComPortUnderTest() { return Setting("STB_TEST_PORT"); }
std::string ComPeerPort() { return Setting("STB_TEST_PEER_PORT"); }

std::unique_ptr<ISerialBackend> MakeReopenableComBackend() {
  return std::make_unique<ReopenableComBackend>();
}

ComPairPeer::ComPairPeer() {
  if (ComPortUnderTest().empty() || ComPeerPort().empty())
    throw std::runtime_error(
        "STB_TEST_PORT and STB_TEST_PEER_PORT name two COM ports joined by a null-modem cable "
        "(scripts/test-windows.sh sets them up under wine)");
  // What an earlier test wrote may still be on its way through the null modem (a test that fills
  // the line leaves kilobytes in its buffers): take bytes until the line has been quiet for 200 ms.
  char stale[256];
  const auto giveUp = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < giveUp &&
         PeerPort().ReadExact(stale, 1, 200) == 1) {  // polls of 1 ms
    while (PeerPort().ReadAvailable(stale, sizeof stale) > 0) {
    }
  }
}

ComPairPeer::~ComPairPeer() { Stop(); }

void ComPairPeer::Send(std::string_view bytes) {
  if (bytes.empty()) return;
  if (PeerPort().WriteBytes(bytes.data(), static_cast<int>(bytes.size())) !=
      static_cast<int>(bytes.size()))
    throw std::runtime_error("the peer port did not take what was sent");
}

std::string ComPairPeer::Take(std::size_t count, std::chrono::milliseconds timeout) {
  std::string got;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (got.size() < count) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    char byte = 0;
    // Polls of 1 ms: wait for one byte, then take what else is there.
    if (PeerPort().ReadExact(&byte, 1, static_cast<int>(left.count())) != 1) break;
    got.push_back(byte);
    std::string more(count - got.size(), '\0');
    if (!more.empty())
      more.resize(static_cast<std::size_t>(
          PeerPort().ReadAvailable(more.data(), static_cast<int>(more.size()))));
    got += more;
  }
  return got;
}

void ComPairPeer::Answer(Responder responder) {
  Stop();
  m_stop = false;
  m_answering = std::thread([this, responder = std::move(responder)] {
    while (!m_stop) {
      char byte = 0;
      if (PeerPort().ReadExact(&byte, 1, 10) != 1) continue;  // 10 ms, then look at m_stop
      const std::string reply = responder(byte);
      if (!reply.empty()) PeerPort().WriteBytes(reply.data(), static_cast<int>(reply.size()));
    }
  });
}

void ComPairPeer::Stop() {
  if (!m_answering.joinable()) return;
  m_stop = true;
  m_answering.join();
}

}  // namespace stb::test
