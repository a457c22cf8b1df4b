// The serial port over the Win32 backend, on a real COM device: opening and its failures, bytes
// both ways, reads that take what is queued or wait a bounded time, and a close from another thread
// that ends a waiting read at once.
//
// The line: STB_TEST_PORT (the port under test) and STB_TEST_PEER_PORT (the receiver's end) are
// two COM ports joined by a null-modem cable; under wine, scripts/test-windows.sh maps them to the
// two pseudo-terminals of tests/serial/null_modem. The peer is the same port class, so every byte
// crosses the backend twice. Each case opens each port at most once: under wine a second open of
// a pseudo-terminal in one process is refused (see the notes of scripts/test-windows.sh), so the
// cases run one process each.
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "serial/serial_port.h"

namespace stb {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kBaud = 115200;
// Waits here are bounded by their budgets; these bounds only catch a wait that never ends, and are
// wide because wine and a shared machine add their own delays.
constexpr auto kNoLongerThan = 5s;

std::string Setting(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

std::string Pattern(std::size_t size) {
  std::string data(size, '\0');
  for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return data;
}

long long MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Waits until the port has at least count bytes queued; false after 5 s.
bool WaitQueued(CSerialPort& port, int count) {
  const auto deadline = Clock::now() + kNoLongerThan;
  while (port.QueuedBytes() < count) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

class Win32Line : public ::testing::Test {
 protected:
  void SetUp() override {
    device = Setting("STB_TEST_PORT");
    peerDevice = Setting("STB_TEST_PEER_PORT");
    ASSERT_FALSE(device.empty() || peerDevice.empty())
        << "STB_TEST_PORT and STB_TEST_PEER_PORT name two COM ports joined by a null-modem "
           "cable (scripts/test-windows.sh sets them up under wine)";
  }
  void OpenBoth() {
    ASSERT_EQ(port.Open(device, kBaud), 1) << port.LastOpenErrorText();
    ASSERT_EQ(peer.Open(peerDevice, kBaud), 1) << peer.LastOpenErrorText();
    port.SetPollLength(1ms);
    peer.SetPollLength(1ms);
  }

  std::string device;
  std::string peerDevice;
  CSerialPort port;
  CSerialPort peer;
};

TEST(Win32PortNames, PortNumbersNameComDevicesAndTheNamespaceAboveNine) {
  EXPECT_EQ(CSerialPort::DeviceForPortNumber(1), "COM1");
  EXPECT_EQ(CSerialPort::DeviceForPortNumber(9), "COM9");
  EXPECT_EQ(CSerialPort::DeviceForPortNumber(10), "\\\\.\\COM10");
  EXPECT_EQ(CSerialPort::DeviceForPortNumber(0), "");
}

TEST(Win32PortOpen, FailureLeavesThePortClosedAndSaysWhy) {
  struct Case {
    std::string device;
    OpenError error;
    std::string says;
  };
  // Never COM1 to COM4: wine maps them to the machine's own serial devices.
  const Case cases[] = {
      {"COM250", OpenError::NoSuchDevice, "COM250: no such serial port"},
      {"\\\\.\\COM249", OpenError::NoSuchDevice, "no such serial port"},
      {"\\\\.\\NUL", OpenError::NotASerialPort, "is not a serial port"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.device);
    CSerialPort port;
    EXPECT_EQ(port.Open(c.device, kBaud), 0);
    EXPECT_EQ(port.LastOpenError(), c.error);
    EXPECT_NE(port.LastOpenErrorText().find(c.says), std::string::npos) << port.LastOpenErrorText();
    EXPECT_FALSE(port.IsOpen());
    char buffer[2] = {'-', '-'};
    EXPECT_EQ(port.WriteBytes("a", 1), 0);
    EXPECT_EQ(port.ReadAvailable(buffer, 2), 0);
    EXPECT_EQ(buffer[0], '-');
    EXPECT_EQ(port.Close(), 1);
  }
}

// "com5" and "\\.\COM5" open the same device as "COM5".
TEST_F(Win32Line, LowerCaseNameOpensThePort) {
  std::string lower = device;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  ASSERT_EQ(port.Open(lower, kBaud), 1) << port.LastOpenErrorText();
  EXPECT_EQ(port.LastOpenErrorText(), "");
}

TEST_F(Win32Line, DeviceNamespaceNameOpensThePortAndOpeningAgainKeepsIt) {
  ASSERT_EQ(port.Open("\\\\.\\" + device, kBaud), 1) << port.LastOpenErrorText();
  // Already open: the port keeps its device and settings, whatever is asked.
  EXPECT_EQ(port.Open("COM250", 9600), 1);
  EXPECT_TRUE(port.IsOpen());
  ASSERT_EQ(peer.Open(peerDevice, kBaud), 1) << peer.LastOpenErrorText();
  EXPECT_EQ(port.WriteBytes("ok", 2), 2);
  char got[2] = {};
  EXPECT_EQ(peer.ReadExact(got, 2, 2000), 1);
  EXPECT_EQ(std::string(got, 2), "ok");
}

TEST_F(Win32Line, BytesCrossWholeAndInOrderBothWays) {
  OpenBoth();
  const std::string out = Pattern(4096);
  EXPECT_EQ(port.WriteBytes(out.data(), static_cast<int>(out.size())), 4096);
  std::string received(out.size(), '\0');
  EXPECT_EQ(peer.ReadExact(received.data(), static_cast<int>(received.size()), 5000), 1);
  EXPECT_EQ(received, out);

  const std::string back = Pattern(300);
  ASSERT_EQ(peer.WriteBytes(back.data(), 300), 300);
  ASSERT_TRUE(WaitQueued(port, 300));
  std::string first(128, '\0');
  EXPECT_EQ(port.ReadAvailable(first.data(), 128), 128);
  EXPECT_EQ(port.QueuedBytes(), 172) << "a read takes no more than it is asked for";
  std::string rest(172, '\0');
  EXPECT_EQ(port.ReadAvailable(rest.data(), 500), 172);
  EXPECT_EQ(first + rest, back);

  char untouched[4] = {'-', '-', '-', '-'};
  EXPECT_EQ(port.ReadAvailable(untouched, 4), 0) << "nothing queued: nothing read";
  EXPECT_EQ(std::string(untouched, 4), "----");
}

TEST_F(Win32Line, ReadExactWaitsItsBudgetAndKeepsWhatCame) {
  OpenBoth();
  ASSERT_EQ(peer.WriteBytes("abc", 3), 3);
  char buffer[4] = {'-', '-', '-', '-'};
  const auto start = Clock::now();
  EXPECT_EQ(port.ReadExact(buffer, 4, 300), 0);  // 300 polls of 1 ms
  const long long waited = MillisecondsSince(start);
  EXPECT_GE(waited, 300);
  EXPECT_LT(waited, std::chrono::milliseconds(kNoLongerThan).count());
  EXPECT_EQ(std::string(buffer, 4), "abc-") << "a failed read keeps the bytes it gathered";
}

TEST_F(Win32Line, AWaitingReadReturnsAsSoonAsTheBytesCome) {
  OpenBoth();
  std::thread receiver([&] {
    std::this_thread::sleep_for(200ms);
    peer.WriteBytes("xy", 2);
  });
  char buffer[2] = {};
  const auto start = Clock::now();
  EXPECT_EQ(port.ReadExact(buffer, 2, 20000), 1);  // a budget of 20 s
  const long long waited = MillisecondsSince(start);
  receiver.join();
  EXPECT_EQ(std::string(buffer, 2), "xy");
  EXPECT_GE(waited, 150);
  EXPECT_LT(waited, std::chrono::milliseconds(kNoLongerThan).count());
}

TEST_F(Win32Line, CloseFromAnotherThreadEndsAWaitingReadAtOnce) {
  OpenBoth();
  std::atomic<long long> waited{-1};
  std::atomic<int> result{-1};
  std::thread worker([&] {
    char byte = 0;
    const auto start = Clock::now();
    result = port.ReadExact(&byte, 1, 20000);  // a budget of 20 s on a silent line
    waited = MillisecondsSince(start);
  });
  std::this_thread::sleep_for(200ms);
  const auto closing = Clock::now();
  EXPECT_EQ(port.Close(), 1);
  const long long closeTook = MillisecondsSince(closing);
  worker.join();
  EXPECT_EQ(result, 0);
  EXPECT_LT(waited, std::chrono::milliseconds(kNoLongerThan).count());
  EXPECT_LT(closeTook, std::chrono::milliseconds(kNoLongerThan).count());
  EXPECT_FALSE(port.IsOpen());
  EXPECT_EQ(port.WriteBytes("a", 1), 0);
}

TEST_F(Win32Line, EchoedCommandGoesOutOneCharacterAtATime) {
  OpenBoth();
  std::thread receiver([&] {
    // The receiver's side: echo each character as it comes.
    for (int i = 0; i < 7; ++i) {
      char c = 0;
      if (peer.ReadExact(&c, 1, 5000) != 1) return;
      peer.WriteBytes(&c, 1);
    }
  });
  EXPECT_EQ(port.SendEchoed("comtest", 7, 5000), 1);
  receiver.join();
}

}  // namespace
}  // namespace stb
