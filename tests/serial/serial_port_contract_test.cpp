// The contract of the serial port, run on every backend that joins it (see
// serial_port_contract.h): here on the in-memory line, which every platform has.
#include "tests/serial/serial_port_contract.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/fake_serial_line.h"

namespace stb::test {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kBaud = kContractBaud;

std::string Pattern(std::size_t size) {
  std::string data(size, '\0');
  for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return data;
}

TEST_P(SerialPortOpen, BytesQueuedBeforeTheOpenAreDiscarded) {
  LinePeer& peer = NewPeer();
  peer.Send("stale\r");
  std::this_thread::sleep_for(20ms);  // let the line hand them over
  CSerialPort port(peer.MakeBackend());
  port.SetPollLength(1us);
  ASSERT_EQ(port.Open(peer.Device(), kBaud), 1) << port.LastOpenErrorText();
  char byte = 0;
  EXPECT_EQ(port.ReadExact(&byte, 1, 50000), 0);
  peer.Send("n");
  EXPECT_EQ(port.ReadExact(&byte, 1, 2000000), 1);
  EXPECT_EQ(byte, 'n');
}

// The port takes from the line more than a read asks for; what it took and nobody read belongs to
// the session that took it.
TEST_P(SerialPortOpen, BytesTakenBeforeACloseDoNotReachTheNextOpen) {
  LinePeer& peer = NewPeer();
  CSerialPort port(peer.MakeBackend());
  port.SetPollLength(1us);
  ASSERT_EQ(port.Open(peer.Device(), kBaud), 1) << port.LastOpenErrorText();
  peer.Send("old");
  ASSERT_TRUE(WaitQueued(port, 3));
  char byte = 0;
  ASSERT_EQ(port.ReadExact(&byte, 1, 2000000), 1);
  EXPECT_EQ(byte, 'o');
  EXPECT_EQ(port.QueuedBytes(), 2) << "what the port took counts as queued";
  EXPECT_EQ(port.Close(), 1);

  ASSERT_EQ(port.Open(peer.Device(), kBaud), 1) << port.LastOpenErrorText();
  EXPECT_EQ(port.QueuedBytes(), 0);
  char stale[4] = {};
  EXPECT_EQ(port.ReadAvailable(stale, sizeof stale), 0) << stale;
  EXPECT_EQ(port.ReadExact(&byte, 1, 50000), 0) << "'" << byte << "' came from the last session";
  peer.Send("n");
  ASSERT_EQ(port.ReadExact(&byte, 1, 2000000), 1) << port.LastFailure();
  EXPECT_EQ(byte, 'n');
}

// What a session wrote before its close belongs to the receiver, even when the receiver has not
// read it yet: a new open must not drop it (an abort marker written just before a close is the
// case).
TEST_P(SerialPortOpen, BytesWrittenBeforeACloseStillReachTheReceiverAfterTheNextOpen) {
  LinePeer& peer = NewPeer();
  CSerialPort port(peer.MakeBackend());
  port.SetPollLength(1us);
  ASSERT_EQ(port.Open(peer.Device(), kBaud), 1) << port.LastOpenErrorText();
  ASSERT_EQ(port.WriteBytes("marker", 6), 6);
  EXPECT_EQ(port.Close(), 1);
  ASSERT_EQ(port.Open(peer.Device(), kBaud), 1) << port.LastOpenErrorText();
  ASSERT_EQ(port.WriteBytes("z", 1), 1);
  EXPECT_EQ(peer.Take(7, 5s), "markerz") << "the receiver takes bytes in order";
}

TEST_P(SerialPortOpen, AMissingDeviceLeavesThePortClosedAndSaysWhy) {
  LinePeer& peer = NewPeer();
  CSerialPort port(peer.MakeBackend());
  const std::string device = peer.MissingDevice();
  EXPECT_EQ(port.Open(device, kBaud), 0);
  EXPECT_EQ(port.LastOpenError(), OpenError::NoSuchDevice);
  EXPECT_EQ(port.LastOpenErrorText(), device + ": no such serial port");
  ExpectClosedPortRefusesIo(port);

  // The failure leaves nothing behind: the line itself opens.
  EXPECT_EQ(port.Open(peer.Device(), kBaud), 1) << port.LastOpenErrorText();
  EXPECT_EQ(port.LastOpenErrorText(), "");
}

TEST_P(PortOnPty, ReadAvailableTakesWhatIsQueuedUpToMax) {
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

TEST_P(SerialPortReadExact, TakesNoMoreThanCountAndKeepsWhatAFailedReadGathered) {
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
    LinePeer& peer = NewPeer();
    CSerialPort port(peer.MakeBackend());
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

TEST_P(PortOnPty, ReadExactWaitsItsWholeBudgetButNoLongerThanTheBytesTake) {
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

TEST_P(PortOnPty, WriteBytesDeliversALargeWriteWholeAndInOrder) {
  const std::string data = Pattern(200000);
  std::string taken;
  std::thread reader([&] { taken = peer.Take(data.size(), 20s); });
  EXPECT_EQ(port.WriteBytes(data.data(), static_cast<int>(data.size())),
            static_cast<int>(data.size()));
  reader.join();
  EXPECT_EQ(taken.size(), data.size());
  EXPECT_TRUE(taken == data);
}

TEST_P(PortOnPty, WriteBytesGivesUpWhenTheLineTakesNothingMore) {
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

TEST_P(PortOnPty, WireTraceShowsEveryByteByDirection) {
  std::mutex mutex;
  std::vector<std::pair<WireDirection, std::string>> trace;
  port.SetWireTrace([&](WireDirection direction, const std::uint8_t* data, std::size_t count) {
    std::lock_guard lock(mutex);
    trace.emplace_back(direction, std::string(reinterpret_cast<const char*>(data), count));
  });
  peer.Answer(LinePeer::Echo());
  EXPECT_EQ(port.SendEchoed("ok", 2, 5000000), 1);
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

// An adapter pulled out while a read waits: the read ends at once instead of using up its budget,
// and what follows fails at once too, without a busy loop on the dead device.
TEST_P(PortOnPty, AnUnpluggedLineEndsTheWaitingReadAndFailsWhatFollows) {
  port.SetPollLength(1ms);
  std::atomic<int> result{-1};
  std::thread reader([&] {
    char byte;
    result = port.ReadExact(&byte, 1, 60000);  // a minute
  });
  std::this_thread::sleep_for(50ms);
  const auto unplugged = Clock::now();
  if (!peer.HangUp()) {
    port.Close();
    reader.join();
    GTEST_SKIP() << "this line cannot be unplugged";
  }
  reader.join();
  EXPECT_LT(Clock::now() - unplugged, 5s);
  EXPECT_EQ(result, 0);

  char buffer[2];
  const auto after = Clock::now();
  EXPECT_EQ(port.ReadExact(buffer, 2, 60000), 0);
  EXPECT_EQ(port.ReadEach(buffer, 2, 60000), 0);
  EXPECT_EQ(port.ReadAvailable(buffer, 2), 0);
  EXPECT_EQ(port.SendEchoed("ab", 2, 60000), 0);
  EXPECT_LT(Clock::now() - after, 5s);
  EXPECT_EQ(port.WriteBytes("x", 1), 0);
}

// --- The port used from two threads.

TEST_P(SerialPortThreads, CloseFromAnotherThreadWakesAWaitingRead) {
  LinePeer& peer = NewPeer();
  CSerialPort port(peer.MakeBackend());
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

TEST_P(SerialPortThreads, ReserveTurnsOtherThreadsAwayUntilClose) {
  LinePeer& peer = NewPeer();
  CSerialPort port(peer.MakeBackend());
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

TEST_P(SerialPortThreads, CloseAndReserveWaitForTheOperationInProgress) {
  for (const bool close : {true, false}) {
    SCOPED_TRACE(close ? "Close" : "Reserve");
    LinePeer& peer = NewPeer();
    CSerialPort port(peer.MakeBackend());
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
TEST_P(PortOnPty, ReadEachGivesEveryByteItsOwnBudget) {
  port.SetPollLength(1ms);
  // 100 ms apart against budgets of 200 ms: each side has 100 ms to spare on a busy machine.
  auto trickle = [&](std::string bytes) {
    return std::thread([this, bytes] {
      for (char b : bytes) {
        std::this_thread::sleep_for(100ms);
        peer.Send(std::string(1, b));
      }
    });
  };
  char buffer[4] = {};
  std::thread slow = trickle("abc");
  EXPECT_EQ(port.ReadEach(buffer, 3, 200), 3);  // 200 ms each, 300 ms in all
  slow.join();
  EXPECT_EQ(std::string(buffer, 3), "abc");

  std::fill(std::begin(buffer), std::end(buffer), '#');
  slow = trickle("abc");
  EXPECT_EQ(port.ReadExact(buffer, 3, 200), 0) << "one budget for the whole read runs out";
  slow.join();
  // The failed read kept what it gathered and left the rest queued; where the three bytes split
  // depends on the scheduler, but none is lost.
  const std::string gathered(buffer, std::find(buffer, buffer + 3, '#'));
  EXPECT_LT(gathered.size(), 3u);
  ASSERT_TRUE(WaitQueued(port, static_cast<int>(3 - gathered.size())));
  char rest[4] = {};
  const int left = port.ReadAvailable(rest, 4);
  EXPECT_EQ(gathered + std::string(rest, static_cast<std::size_t>(std::max(left, 0))), "abc");

  peer.Send("de");
  EXPECT_EQ(port.ReadEach(buffer, 4, 50), 2);
  EXPECT_EQ(std::string(buffer, 2), "de");
}

// A byte that arrives with a parity or framing error fails the read that meets it: the bytes
// before it stay in the buffer, the damaged one is gone, the bytes after it stay queued. A drain,
// which throws away what it reads, goes on past it.
TEST_P(PortOnPty, ADamagedByteFailsTheReadThatMeetsItAndOnlyThatByteIsLost) {
  if (!peer.MarksDamagedBytes())
    GTEST_SKIP()
        << "this line tells that a byte came damaged, not which: tested beside its backend";
  peer.Send("AB");
  if (!peer.SendDamaged('C')) GTEST_SKIP() << "this kind of line cannot damage a byte";
  peer.Send("DE");
  char buffer[8] = {};
  EXPECT_EQ(port.ReadExact(buffer, 5, 2000000), 0);
  EXPECT_EQ(std::string(buffer, 2), "AB");
  EXPECT_EQ(port.LastFailure(),
            "2 of 5 bytes came (41 42), then a byte with a parity or framing error");
  EXPECT_EQ(port.ReadExact(buffer, 2, 2000000), 1) << port.LastFailure();
  EXPECT_EQ(std::string(buffer, 2), "DE");
  EXPECT_EQ(port.Counts().good, 4u);
  EXPECT_EQ(port.Counts().damaged, 1u);

  // Byte by byte, each with its own budget: the same.
  peer.Send("x");
  peer.SendDamaged('y');
  peer.Send("z");
  EXPECT_EQ(port.ReadEach(buffer, 3, 2000000), 1);
  EXPECT_EQ(port.ReadExact(buffer, 1, 2000000), 1);
  EXPECT_EQ(buffer[0], 'z');

  peer.Send("12");
  peer.SendDamaged('3');
  peer.Send("45");
  int drained = 0;
  const auto deadline = Clock::now() + 5s;
  while (drained < 4 && Clock::now() < deadline) {
    drained += port.ReadAvailable(buffer, sizeof buffer);
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_EQ(drained, 4);
  EXPECT_EQ(port.Counts().damaged, 3u);
}

// Everything queued before the first read, so that one read from the line takes the bytes before
// the damaged one and the reads after it are served from what it took: the damage still fails the
// read that needs the byte in its place, and no other; each good byte is traced once.
TEST_P(PortOnPty, ADamagedByteAmongBytesTakenTogetherFailsOnlyTheReadThatReachesIt) {
  std::mutex mutex;
  std::string traced;
  port.SetWireTrace([&](WireDirection direction, const std::uint8_t* data, std::size_t count) {
    std::lock_guard lock(mutex);
    if (direction == WireDirection::FromReceiver)
      traced.append(reinterpret_cast<const char*>(data), count);
  });
  if (!peer.MarksDamagedBytes())
    GTEST_SKIP()
        << "this line tells that a byte came damaged, not which: tested beside its backend";
  peer.Send("ABC");
  if (!peer.SendDamaged('D')) GTEST_SKIP() << "this kind of line cannot damage a byte";
  peer.Send("EF");
  ASSERT_TRUE(WaitQueued(port, 5));
  char buffer[4] = {};
  EXPECT_EQ(port.ReadExact(buffer, 1, 2000000), 1);
  EXPECT_EQ(buffer[0], 'A');
  EXPECT_EQ(port.ReadEach(buffer, 1, 2000000), 1);
  EXPECT_EQ(buffer[0], 'B');
  EXPECT_EQ(port.ReadExact(buffer, 2, 2000000), 0);
  EXPECT_EQ(buffer[0], 'C');
  EXPECT_EQ(port.LastFailure(),
            "1 of 2 bytes came (43), then a byte with a parity or framing error");
  EXPECT_EQ(port.ReadExact(buffer, 2, 2000000), 1) << port.LastFailure();
  EXPECT_EQ(std::string(buffer, 2), "EF");
  EXPECT_EQ(port.Counts().good, 5u);
  EXPECT_EQ(port.Counts().damaged, 1u);
  port.SetWireTrace(nullptr);
  std::lock_guard lock(mutex);
  EXPECT_EQ(traced, "ABCEF");
}

TEST_P(PortOnPty, AnEchoThatArrivesDamagedFailsTheSendThere) {
  std::atomic<bool> damaged{false};
  peer.Answer([&](char c) {
    if (c == 'b') {
      damaged = true;  // before the port can have read it
      if (peer.SendDamaged(c)) return std::string();
      damaged = false;
    }
    return std::string(1, c);
  });
  const int sent = port.SendEchoed("abc", 3, 2000000);
  if (!damaged) GTEST_SKIP() << "this kind of line cannot damage a byte";
  EXPECT_EQ(sent, 0);
  EXPECT_EQ(port.LastFailure(),
            "the echo of 'b' (0x62): a byte came with a parity or framing error");
  peer.Stop();
  EXPECT_EQ(peer.Take(3, 200ms), "") << "nothing after 'b' was sent";
}

}  // namespace
}  // namespace stb::test

STB_SERIAL_PORT_CONTRACT(Fake, (LineUnderTest{"memory",
                                              [] { return std::make_unique<FakeSerialLine>(); }}))
