// The serial port on real pseudo-terminals: opening and its failures, the line settings, reads
// that take what is queued or wait a bounded number of polls, writes, tracing, and the port used
// from two threads (close and reserve against an operation in progress).
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "serial/line_settings_posix.h"
#include "serial/serial_port.h"
#include "tests/serial/pty_peer.h"

namespace stb {
namespace {

using namespace std::chrono_literals;
using test::PtyPeer;
using test::WaitQueued;
using Clock = std::chrono::steady_clock;

constexpr int kBaud = 115200;

std::string Pattern(std::size_t size) {
  std::string data(size, '\0');
  for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return data;
}

class PortOnPty : public ::testing::Test {
 protected:
  void SetUp() override {
    port.SetPollLength(1us);
    ASSERT_EQ(port.Open(peer.Device(), kBaud), 1) << port.LastOpenErrorText();
  }
  PtyPeer peer;
  CSerialPort port;
};

void ExpectClosedPortRefusesIo(CSerialPort& port) {
  char buffer[4] = {'-', '-', '-', '-'};
  EXPECT_FALSE(port.IsOpen());
  EXPECT_EQ(port.WriteBytes("a", 1), 0);
  EXPECT_EQ(port.ReadAvailable(buffer, 4), 0);
  EXPECT_EQ(port.ReadExact(buffer, 4, 10), 0);
  EXPECT_EQ(port.SendEchoed("a", 1, 10), 0);
  EXPECT_EQ(port.QueuedBytes(), 0);
  EXPECT_EQ(std::string(buffer, 4), "----");
  EXPECT_EQ(port.Close(), 1);
  EXPECT_EQ(port.Close(), 1);
}

TEST(SerialPortOpen, FailureLeavesThePortClosedAndSaysWhy) {
  const auto folder = std::filesystem::temp_directory_path();
  struct Case {
    std::string device;
    OpenError error;
    std::string says;
  };
  const std::vector<Case> cases = {
      {"/dev/stbflash-no-such-port", OpenError::NoSuchDevice, "no such serial port"},
      {"/dev/null", OpenError::NotASerialPort, "is not a serial port"},
      {folder.string(), OpenError::NotASerialPort, "is not a serial port"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.device);
    CSerialPort port;
    EXPECT_EQ(port.Open(c.device, kBaud), 0);
    EXPECT_EQ(port.LastOpenError(), c.error);
    EXPECT_NE(port.LastOpenErrorText().find(c.device), std::string::npos)
        << port.LastOpenErrorText();
    EXPECT_NE(port.LastOpenErrorText().find(c.says), std::string::npos) << port.LastOpenErrorText();
    ExpectClosedPortRefusesIo(port);
  }
  CSerialPort unnumbered;
  EXPECT_EQ(unnumbered.Open(0, kBaud), 0);
  EXPECT_EQ(unnumbered.LastOpenError(), OpenError::NoSuchDevice);
  ExpectClosedPortRefusesIo(unnumbered);
}

TEST(SerialPortOpen, PermissionDeniedSaysWhoMayOpenIt) {
  if (::geteuid() == 0) GTEST_SKIP() << "the administrator opens every device";
  PtyPeer peer;
  ASSERT_EQ(::chmod(peer.Device().c_str(), 0), 0);
  CSerialPort port;
  EXPECT_EQ(port.Open(peer.Device(), kBaud), 0);
  EXPECT_EQ(port.LastOpenError(), OpenError::PermissionDenied);
  EXPECT_NE(port.LastOpenErrorText().find("dialout"), std::string::npos)
      << port.LastOpenErrorText();
}

TEST(SerialPortOpen, SecondOpenerIsTurnedAwayAsBusy) {
  PtyPeer peer;
  CSerialPort first;
  CSerialPort second;
  ASSERT_EQ(first.Open(peer.Device(), kBaud), 1) << first.LastOpenErrorText();
  EXPECT_EQ(first.LastOpenErrorText(), "");

  EXPECT_EQ(second.Open(peer.Device(), kBaud), 0);
  EXPECT_EQ(second.LastOpenError(), OpenError::Busy);
  EXPECT_NE(second.LastOpenErrorText().find("in use by another program"), std::string::npos);
  EXPECT_FALSE(second.IsOpen());

  first.Close();
  EXPECT_EQ(second.Open(peer.Device(), kBaud), 1) << second.LastOpenErrorText();
}

TEST(SerialPortLine, SettingsAreRaw8E1WithoutFlowControlWhateverWasThereBefore) {
  termios tio;
  std::memset(&tio, 0xFF, sizeof tio);  // every flag that must go is set
  MakeLineSettings(tio, B115200);
  EXPECT_EQ(cfgetospeed(&tio), B115200);
  EXPECT_EQ(cfgetispeed(&tio), B115200);
  EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_NE(tio.c_cflag & PARENB, 0u);
  EXPECT_EQ(tio.c_cflag & (PARODD | CMSPAR | CSTOPB | CRTSCTS), 0u);
  EXPECT_EQ(tio.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
  // No software flow control, no translation; received parity is checked and a damaged byte (or
  // a break) is marked in the input, never dropped, stripped or read as a good one.
  EXPECT_EQ(tio.c_iflag &
                (IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP | IGNPAR | BRKINT | IGNBRK),
            0u);
  EXPECT_EQ(tio.c_iflag & (INPCK | PARMRK), static_cast<tcflag_t>(INPCK | PARMRK));
  EXPECT_EQ(tio.c_oflag & OPOST, 0u);
  EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ECHONL | ISIG | IEXTEN), 0u);
  EXPECT_EQ(tio.c_cc[VMIN], 0);
  EXPECT_EQ(tio.c_cc[VTIME], 0);
}

TEST(SerialPortLine, TheDeviceGetsTheSettingsAndOpeningAgainChangesNothing) {
  PtyPeer peer;
  PtyPeer other;
  // A second descriptor on the same device lets the test read the settings the port applied.
  const int observer = ::open(peer.Device().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(observer, 0);
  CSerialPort port;
  ASSERT_EQ(port.Open(peer.Device(), kBaud), 1) << port.LastOpenErrorText();

  // Opening again, even elsewhere and at another rate, keeps the open device and its settings.
  EXPECT_EQ(port.Open(other.Device(), 9600), 1);
  EXPECT_EQ(port.Open(peer.Device(), 9600), 1);

  termios tio{};
  ASSERT_EQ(::tcgetattr(observer, &tio), 0);
  EXPECT_EQ(cfgetospeed(&tio), B115200);
  EXPECT_EQ(cfgetispeed(&tio), B115200);
  // A pseudo-terminal keeps everything but the parity bit (it carries no parity).
  EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(tio.c_cflag & (CSTOPB | CRTSCTS), 0u);
  EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | ICRNL | IGNPAR), 0u);
  EXPECT_EQ(tio.c_iflag & (INPCK | PARMRK), static_cast<tcflag_t>(INPCK | PARMRK));
  EXPECT_EQ(tio.c_lflag & (ICANON | ECHO), 0u);
  EXPECT_EQ(tio.c_cc[VMIN], 0);
  EXPECT_EQ(tio.c_cc[VTIME], 0);
  ::close(observer);

  EXPECT_EQ(port.WriteBytes("x", 1), 1);
  EXPECT_EQ(peer.Take(1, 2s), "x");
  EXPECT_EQ(other.Take(1, 50ms), "");
}

// What a device keeps of the settings decides whether the line can be used: even parity, and its
// checking, on every device but a pseudo-terminal (which carries no parity bit).
TEST(SerialPortLine, ADeviceWithoutEvenParityIsRefusedUnlessItIsAPseudoTerminal) {
  termios wanted{};
  MakeLineSettings(wanted, B115200);
  struct Case {
    const char* what;
    tcflag_t cflagOff, cflagOn, iflagOff;
    bool pseudoTerminal;
    std::string says;  // empty: accepted
  };
  const Case cases[] = {
      {"everything kept", 0, 0, 0, false, ""},
      {"parity dropped by an adapter", PARENB, 0, 0, false, "does not support even parity"},
      {"odd parity kept instead", 0, PARODD, 0, false, "does not support even parity"},
      {"parity dropped by a pseudo-terminal", PARENB, 0, 0, true, ""},
      {"parity errors not marked", 0, 0, PARMRK, true, "does not report bytes received with"},
      {"another byte size", CSIZE, CS7, 0, false, "does not accept the line settings"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    termios actual = wanted;
    actual.c_cflag = (actual.c_cflag & ~c.cflagOff) | c.cflagOn;
    actual.c_iflag &= ~c.iflagOff;
    const std::string problem = LineSettingsProblem(wanted, actual, c.pseudoTerminal);
    if (c.says.empty())
      EXPECT_EQ(problem, "");
    else
      EXPECT_NE(problem.find(c.says), std::string::npos) << problem;
  }
  // The open error says what the receiver's line needs.
  termios noParity = wanted;
  noParity.c_cflag &= ~static_cast<tcflag_t>(PARENB);
  EXPECT_NE(
      LineSettingsProblem(wanted, noParity, false).find("8 data bits, even parity, 1 stop bit"),
      std::string::npos);
}

TEST(SerialPortOpen, BytesQueuedBeforeTheOpenAreDiscarded) {
  PtyPeer peer;
  peer.Send("stale\r");
  std::this_thread::sleep_for(20ms);  // let the pseudo-terminal hand them over
  CSerialPort port;
  port.SetPollLength(1us);
  ASSERT_EQ(port.Open(peer.Device(), kBaud), 1) << port.LastOpenErrorText();
  char byte = 0;
  EXPECT_EQ(port.ReadExact(&byte, 1, 50000), 0);
  peer.Send("n");
  EXPECT_EQ(port.ReadExact(&byte, 1, 2000000), 1);
  EXPECT_EQ(byte, 'n');
}

TEST_F(PortOnPty, ReadAvailableTakesWhatIsQueuedUpToMax) {
  std::vector<char> buffer(400, '#');
  EXPECT_EQ(port.ReadAvailable(buffer.data(), 128), 0);
  EXPECT_EQ(std::string(buffer.begin(), buffer.end()), std::string(400, '#')) << "buffer touched";

  const std::string sent = Pattern(300);
  peer.Send(sent);
  ASSERT_TRUE(WaitQueued(port, 300));
  EXPECT_EQ(port.ReadAvailable(buffer.data(), 128), 128);
  EXPECT_EQ(std::string(buffer.data(), 128), sent.substr(0, 128));
  EXPECT_EQ(port.QueuedBytes(), 172);
  EXPECT_EQ(port.ReadAvailable(buffer.data(), 400), 172);
  EXPECT_EQ(std::string(buffer.data(), 172), sent.substr(128));
}

TEST(SerialPortReadExact, TakesNoMoreThanCountAndKeepsWhatAFailedReadGathered) {
  struct Case {
    const char* name;
    std::string queued;
    std::string later;  // sent while the read waits
    int count;
    int tries;
    int result;
    std::string inBuffer;  // the buffer starts as "########"
    int leftQueued;
  };
  const std::vector<Case> cases = {
      {"count 0 without polls", "", "", 0, 0, 1, "########", 0},
      {"count 0 with a poll", "ab", "", 0, 1, 1, "########", 2},
      {"no polls leave the bytes queued", "ab", "", 1, 0, 0, "########", 2},
      {"exact count out of more", "abcdef", "", 4, 1000, 1, "abcd####", 2},
      {"the missing part out of more", "ab", "cdef", 4, 2000000, 1, "abcd####", 2},
      {"3 of 4 bytes", "abc", "", 4, 1000, 0, "abc#####", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PtyPeer peer;
    CSerialPort port;
    port.SetPollLength(1us);
    ASSERT_EQ(port.Open(peer.Device(), kBaud), 1);
    peer.Send(c.queued);
    ASSERT_TRUE(WaitQueued(port, static_cast<int>(c.queued.size())));
    std::thread late([&] {
      if (c.later.empty()) return;
      std::this_thread::sleep_for(20ms);
      peer.Send(c.later);
    });
    std::string buffer(8, '#');
    EXPECT_EQ(port.ReadExact(buffer.data(), c.count, c.tries), c.result);
    late.join();
    ASSERT_TRUE(WaitQueued(port, c.leftQueued));
    EXPECT_EQ(buffer, c.inBuffer);
    EXPECT_EQ(port.QueuedBytes(), c.leftQueued);
  }
}

TEST_F(PortOnPty, ReadExactWaitsItsWholeBudgetButNoLongerThanTheBytesTake) {
  port.SetPollLength(1ms);
  char buffer[2];
  auto start = Clock::now();
  EXPECT_EQ(port.ReadExact(buffer, 2, 60), 0);
  const auto silent = Clock::now() - start;
  EXPECT_GE(silent, 55ms);
  EXPECT_LT(silent, 5s);

  // A budget of 100 s ends as soon as the late bytes are there.
  std::thread late([&] {
    std::this_thread::sleep_for(30ms);
    peer.Send("xy");
  });
  start = Clock::now();
  EXPECT_EQ(port.ReadExact(buffer, 2, 100000), 1);
  const auto waited = Clock::now() - start;
  late.join();
  EXPECT_EQ(std::string(buffer, 2), "xy");
  EXPECT_LT(waited, 10s);
}

TEST_F(PortOnPty, WriteBytesDeliversALargeWriteWholeAndInOrder) {
  const std::string data = Pattern(200000);
  std::string taken;
  std::thread reader([&] { taken = peer.Take(data.size(), 20s); });
  EXPECT_EQ(port.WriteBytes(data.data(), static_cast<int>(data.size())),
            static_cast<int>(data.size()));
  reader.join();
  EXPECT_EQ(taken.size(), data.size());
  EXPECT_TRUE(taken == data);
}

TEST_F(PortOnPty, WriteBytesGivesUpWhenTheLineTakesNothingMore) {
  // Nobody reads the receiver's side: the queues fill up, and then one byte gets its 50 ms.
  const char byte = 'w';
  Clock::duration lastCall{};
  int written = 0;
  for (; written < 4'000'000; ++written) {
    const auto start = Clock::now();
    const int result = port.WriteBytes(&byte, 1);
    lastCall = Clock::now() - start;
    if (result == 0) break;
    ASSERT_EQ(result, 1);
  }
  EXPECT_LT(written, 4'000'000) << "the line never filled up";
  EXPECT_GE(lastCall, 45ms);
  EXPECT_LT(lastCall, 5s);
}

TEST_F(PortOnPty, WireTraceShowsEveryByteByDirection) {
  std::mutex mutex;
  std::vector<std::pair<WireDirection, std::string>> trace;
  port.SetWireTrace([&](WireDirection direction, const std::uint8_t* data, std::size_t count) {
    std::lock_guard lock(mutex);
    trace.emplace_back(direction, std::string(reinterpret_cast<const char*>(data), count));
  });
  peer.Answer(PtyPeer::Echo());
  EXPECT_EQ(port.SendEchoed("ok", 2, 1000000), 1);
  port.SetWireTrace(nullptr);
  EXPECT_EQ(port.WriteBytes("z", 1), 1);

  std::lock_guard lock(mutex);
  const std::vector<std::pair<WireDirection, std::string>> expected = {
      {WireDirection::ToReceiver, "o"},
      {WireDirection::FromReceiver, "o"},
      {WireDirection::ToReceiver, "k"},
      {WireDirection::FromReceiver, "k"},
  };
  EXPECT_EQ(trace, expected);
}

// --- The port used from two threads.

TEST(SerialPortThreads, CloseFromAnotherThreadWakesAWaitingRead) {
  PtyPeer peer;
  CSerialPort port;
  ASSERT_EQ(port.Open(peer.Device(), kBaud), 1);
  std::atomic<int> result{-1};
  std::thread worker([&] {
    char byte;
    result = port.ReadExact(&byte, 1, INT_MAX);  // about six hours of polls
  });
  std::this_thread::sleep_for(50ms);
  const auto closed = Clock::now();
  EXPECT_EQ(port.Close(), 1);
  worker.join();
  EXPECT_LT(Clock::now() - closed, 2s);
  EXPECT_EQ(result, 0);
  ExpectClosedPortRefusesIo(port);
}

TEST(SerialPortThreads, ReserveTurnsOtherThreadsAwayUntilClose) {
  PtyPeer peer;
  CSerialPort port;
  port.SetPollLength(1us);
  ASSERT_EQ(port.Open(peer.Device(), kBaud), 1);

  std::atomic<int> workerRead{-1};
  std::atomic<int> workerWrite{-1};
  std::thread worker([&] {
    char byte;
    workerRead = port.ReadExact(&byte, 1, INT_MAX);
    workerWrite = port.WriteBytes("w", 1);
  });
  std::this_thread::sleep_for(50ms);
  const auto reserved = Clock::now();
  port.Reserve();
  worker.join();
  EXPECT_LT(Clock::now() - reserved, 2s);
  EXPECT_EQ(workerRead, 0);
  EXPECT_EQ(workerWrite, 0);

  // The reserving thread works as before.
  EXPECT_EQ(port.WriteBytes("m", 1), 1);
  EXPECT_EQ(peer.Take(2, 200ms), "m");
  peer.Send("r");
  char byte = 0;
  EXPECT_EQ(port.ReadExact(&byte, 1, 2000000), 1);
  EXPECT_EQ(byte, 'r');

  // After a close and a new open nobody holds the port any more.
  port.Close();
  ASSERT_EQ(port.Open(peer.Device(), kBaud), 1);
  std::thread([&] { EXPECT_EQ(port.WriteBytes("n", 1), 1); }).join();
  EXPECT_EQ(peer.Take(1, 2s), "n");
}

TEST(SerialPortThreads, CloseAndReserveWaitForTheOperationInProgress) {
  for (const bool close : {true, false}) {
    SCOPED_TRACE(close ? "Close" : "Reserve");
    PtyPeer peer;
    CSerialPort port;
    ASSERT_EQ(port.Open(peer.Device(), kBaud), 1);

    // The trace sink holds the worker's write inside the port until the test lets it go.
    std::mutex mutex;
    std::condition_variable changed;
    bool inside = false;
    bool letGo = false;
    std::atomic<bool> released{false};
    port.SetWireTrace([&](WireDirection, const std::uint8_t*, std::size_t) {
      std::unique_lock lock(mutex);
      inside = true;
      changed.notify_all();
      changed.wait(lock, [&] { return letGo; });
    });
    std::thread worker([&] { port.WriteBytes("x", 1); });
    {
      std::unique_lock lock(mutex);
      ASSERT_TRUE(changed.wait_for(lock, 5s, [&] { return inside; }));
    }
    std::thread releaser([&] {
      std::this_thread::sleep_for(100ms);
      released = true;
      std::lock_guard lock(mutex);
      letGo = true;
      changed.notify_all();
    });
    if (close)
      port.Close();
    else
      port.Reserve();
    EXPECT_TRUE(released) << "returned while another thread was still inside the port";
    releaser.join();
    worker.join();
  }
}

// ReadEach gives every byte its own budget: a slow but steady sender is read whole where a single
// budget for the whole read would run out, and a byte that never comes ends it with what came.
TEST_F(PortOnPty, ReadEachGivesEveryByteItsOwnBudget) {
  port.SetPollLength(1ms);
  auto trickle = [&](std::string bytes) {
    return std::thread([this, bytes] {
      for (char b : bytes) {
        std::this_thread::sleep_for(60ms);
        peer.Send(std::string(1, b));
      }
    });
  };
  char buffer[4] = {};
  std::thread slow = trickle("abc");
  EXPECT_EQ(port.ReadEach(buffer, 3, 150), 3);  // 60 ms apart, 150 ms each, 180 ms in all
  slow.join();
  EXPECT_EQ(std::string(buffer, 3), "abc");

  slow = trickle("abc");
  EXPECT_EQ(port.ReadExact(buffer, 3, 150), 0) << "one budget for the whole read runs out";
  slow.join();
  ASSERT_TRUE(WaitQueued(port, 1));
  EXPECT_EQ(port.ReadAvailable(buffer, 4), 1);

  peer.Send("de");
  EXPECT_EQ(port.ReadEach(buffer, 4, 50), 2);
  EXPECT_EQ(std::string(buffer, 2), "de");
}

}  // namespace
}  // namespace stb
