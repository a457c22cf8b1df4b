// The command channel against a receiver played on a pseudo-terminal: echoed sends that stop at the
// first wrong or missing echo, stale input drained before a command, commands with arguments as
// paced pieces answered by one byte, the "comtest" handshake and the connect phase around it.
#include <atomic>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/texts.h"
#include "base/ui_ids.h"
#include "protocol/command_channel.h"
#include "serial/serial_port.h"
#include "state/upgrade_state.h"
#include "tests/serial/pty_peer.h"
#include "tests/support/recording_view.h"

namespace stb {
namespace {

using namespace std::chrono_literals;
using test::PtyPeer;
using test::WaitQueued;
using Clock = std::chrono::steady_clock;

const std::string kHandshake = std::string(wire::kComtest) + std::string(wire::kComtestPattern);

// Echoes like the boot monitor and acknowledges each command line with ack ("" for silence).
PtyPeer::Responder EchoAndAcknowledge(std::string ack) {
  return [ack](char c) { return c == '\r' ? std::string(1, c) + ack : std::string(1, c); };
}

// Echoes every byte except the one at position index (0-based, counted over everything
// received), which is answered with wrong ("" for silence).
PtyPeer::Responder EchoFailingAt(std::size_t index, std::string wrong) {
  auto seen = std::make_shared<std::size_t>(0);
  return [=](char c) { return (*seen)++ == index ? wrong : std::string(1, c); };
}

class ChannelOnPty : public ::testing::Test {
 protected:
  ChannelOnPty() {
    sheet.m_pView = &view;
    // Polls of 10 us make the 50000-poll echo budget 0.5 s (the default timing: a loaded machine
    // still echoes in time); pauses a tenth of the default ones.
    sheet.m_Run.SetTiming(Timing{10us, 10});
    sheet.m_Page1.m_strPortDevice = peer.Device();
  }
  void OpenPort() {
    sheet.m_Port.SetPollLength(10us);
    ASSERT_EQ(sheet.m_Port.Open(peer.Device(), 115200), 1) << sheet.m_Port.LastOpenErrorText();
  }
  // What the peer received once the port has stopped sending.
  std::string ReceivedWhenQuiet(std::size_t atLeast) {
    peer.WaitReceived(atLeast, 5s);
    std::this_thread::sleep_for(30ms);
    return peer.Received();
  }

  CUpgradeState sheet;
  test::RecordingView view;
  PtyPeer peer;
};

TEST_F(ChannelOnPty, SendEchoedStopsAtTheFirstWrongOrMissingEcho) {
  struct Case {
    std::size_t failingAt;
    std::string answer;  // instead of the echo; "" for none
  };
  const std::string text = "version\r";
  for (const auto& c : {Case{0, "x"}, Case{3, "S"}, Case{7, ""}}) {
    SCOPED_TRACE("character " + std::to_string(c.failingAt) + " answered '" + c.answer + "'");
    PtyPeer receiver;
    CSerialPort port;
    port.SetPollLength(10us);
    ASSERT_EQ(port.Open(receiver.Device(), 115200), 1);
    receiver.Answer(EchoFailingAt(c.failingAt, c.answer));
    EXPECT_EQ(port.SendEchoed(text.data(), static_cast<int>(text.size()), kEchoPolls), 0);
    receiver.WaitReceived(c.failingAt + 1, 5s);
    std::this_thread::sleep_for(30ms);
    // Everything up to the failing character went out, nothing after it.
    EXPECT_EQ(receiver.Received(), text.substr(0, c.failingAt + 1));
  }
}

TEST_F(ChannelOnPty, SendEchoedSendsEverythingThatIsEchoedAndNothingForNoText) {
  EXPECT_EQ(sheet.m_Port.SendEchoed("comtest", 7, kEchoPolls), 0) << "closed port";
  OpenPort();
  peer.Answer(PtyPeer::Echo());
  EXPECT_EQ(sheet.m_Port.SendEchoed("", 0, kEchoPolls), 1);
  EXPECT_EQ(sheet.m_Port.SendEchoed("comtest", 7, kEchoPolls), 1);
  EXPECT_EQ(ReceivedWhenQuiet(7), "comtest");
}

TEST_F(ChannelOnPty, StaleBytesAreDrainedAndNeverTakenForEchoes) {
  OpenPort();
  // Left over from an earlier exchange: without the drain 'x' would be taken for the echo of 'a'.
  peer.Send(std::string(300, 'x'));
  ASSERT_TRUE(WaitQueued(sheet.m_Port, 300));
  peer.Answer(EchoAndAcknowledge("O"));
  EXPECT_EQ(SendCommand(sheet, "address", {0}), 1);
  EXPECT_EQ(ReceivedWhenQuiet(10), "address 0\r");
  EXPECT_EQ(sheet.m_Port.QueuedBytes(), 0);
}

TEST_F(ChannelOnPty, BothDrainsEmptyTheQueueAndLaterBytesStay) {
  OpenPort();
  CSerialPort& port = sheet.m_Port;
  peer.Send(std::string(300, 's'));
  ASSERT_TRUE(WaitQueued(port, 300));
  DrainInput(port, 50);
  EXPECT_EQ(port.QueuedBytes(), 0);

  // The waiting form takes 50-byte chunks until one does not come in time: 120 bytes are two
  // chunks and 20 bytes of a third, all gone.
  peer.Send(std::string(120, 'w'));
  ASSERT_TRUE(WaitQueued(port, 120));
  DrainInputWaiting(port);
  EXPECT_EQ(port.QueuedBytes(), 0);

  peer.Send("n");
  char byte = 0;
  EXPECT_EQ(port.ReadExact(&byte, 1, 2000000), 1);
  EXPECT_EQ(byte, 'n');
}

TEST_F(ChannelOnPty, CommandWithArgumentsIsAcceptedOnlyWithO) {
  struct Case {
    const char* word;
    std::vector<std::uint32_t> args;
    bool waitingDrain;
    PtyPeer::Responder receiver;
    int result;
    std::string wire;  // what the receiver received
  };
  const std::vector<Case> cases = {
      {"address", {0}, false, EchoAndAcknowledge("O"), 1, "address 0\r"},
      {"move", {3, 4294967295u}, true, EchoAndAcknowledge("O"), 1, "move 3 4294967295\r"},
      {"transfer", {1024}, false, EchoAndAcknowledge("E"), 0, "transfer 1024\r"},
      {"transferraw", {7}, false, EchoAndAcknowledge(""), 0, "transferraw 7\r"},
      // A piece whose echo fails ends the command: the number is never sent.
      {"transfer", {1024}, false, EchoFailingAt(8, "?"), 0, "transfer "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wire);
    PtyPeer receiver;
    CSerialPort& port = sheet.m_Port;
    port.Close();
    port.SetPollLength(10us);
    ASSERT_EQ(port.Open(receiver.Device(), 115200), 1);
    receiver.Answer(c.receiver);
    int result = -1;
    switch (c.args.size()) {
      case 1:
        result = SendCommand(sheet, c.word, {c.args[0]}, c.waitingDrain, c.waitingDrain ? 100 : 10);
        break;
      case 2:
        result = SendCommand(sheet, c.word, {c.args[0], c.args[1]}, c.waitingDrain, 100);
        break;
    }
    EXPECT_EQ(result, c.result);
    receiver.WaitReceived(c.wire.size(), 5s);
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(receiver.Received(), c.wire);
  }
}

TEST_F(ChannelOnPty, CommandPiecesGoOutTenMillisecondsApart) {
  sheet.m_Run.SetTiming(Timing{10us, 1});
  OpenPort();
  peer.Answer(EchoAndAcknowledge("O"));
  ASSERT_EQ(SendCommand(sheet, "address", {0}), 1);
  const auto times = peer.ReceivedTimes();
  ASSERT_EQ(times.size(), 10u);  // "address" " " "0" "\r"
  for (const std::size_t pieceStart : {7u, 8u, 9u}) {
    SCOPED_TRACE(pieceStart);
    EXPECT_GE(times[pieceStart] - times[pieceStart - 1], 9ms);
  }
}

TEST_F(ChannelOnPty, ComTestSendsTheHandshakeAndHoldsTheLockAcrossIt) {
  OpenPort();
  sheet.m_Port.SetPollLength(10us);  // the pattern's echoes may take 500 ms
  // The echo of the pattern's first letter comes late; whoever takes the handshake lock meanwhile
  // (page 2's Cancel) gets it only once the whole exchange is over.
  std::promise<void> reachedPattern;
  auto seen = std::make_shared<std::size_t>(0);
  peer.Answer([&, seen](char c) {
    if ((*seen)++ == 11) {  // 'z'
      reachedPattern.set_value();
      std::this_thread::sleep_for(80ms);
    }
    return std::string(1, c);
  });
  std::future<int> handshake = std::async(std::launch::async, [&] { return ComTest(sheet); });
  reachedPattern.get_future().wait();
  std::size_t receivedWhenLocked = 0;
  {
    std::lock_guard lock(sheet.m_Page2.m_csHandshake);
    receivedWhenLocked = peer.Received().size();
  }
  EXPECT_EQ(handshake.get(), 1);
  EXPECT_EQ(receivedWhenLocked, kHandshake.size());
  EXPECT_EQ(peer.Received(), kHandshake);
  peer.Stop();
}

TEST_F(ChannelOnPty, ConnectPhaseRetriesWithACarriageReturnUntilTheReceiverAnswers) {
  // The first attempt: "comtest" is echoed, the pattern's first character is not.
  auto seen = std::make_shared<std::size_t>(0);
  peer.Answer([seen](char c) { return (*seen)++ == 7 ? std::string() : std::string(1, c); });
  sheet.m_Run.SetTiming(Timing{10us, 5});

  EXPECT_EQ(ConnectPhase(sheet), 1);
  EXPECT_TRUE(sheet.m_Port.IsOpen());
  EXPECT_EQ(peer.Received(), "comtest \r" + kHandshake);
  const std::vector<std::string> shown = {"show " + std::to_string(kIdcPortCheck),
                                          "show " + std::to_string(kIdcPortCheckDone)};
  EXPECT_EQ(view.Events(), shown);
}

TEST_F(ChannelOnPty, ConnectPhaseOnAPortThatCanNotBeOpenedShowsOneBoxAndNoHandshake) {
  sheet.m_Page1.m_strPortDevice = "/dev/stbflash-no-such-port";
  EXPECT_EQ(ConnectPhase(sheet), 0);
  ASSERT_EQ(view.Boxes().size(), 1u);
  const auto box = view.Boxes()[0];
  EXPECT_EQ(box.owner, BoxOwner::Sheet);
  EXPECT_EQ(box.text, text::kCanNotOpenSerialPort);
  EXPECT_EQ(box.caption, text::kError);
  EXPECT_EQ(box.style, kMbOk);
  EXPECT_EQ(view.Events().size(), 1u) << "nothing but the box";
  EXPECT_FALSE(sheet.m_Port.IsOpen());
  EXPECT_EQ(sheet.m_Port.LastOpenError(), OpenError::NoSuchDevice);
}

TEST_F(ChannelOnPty, ConnectLoopEndsWhenTheRunStopsOrThePortIsClosed) {
  for (const bool stop : {true, false}) {
    SCOPED_TRACE(stop ? "stop" : "close");
    PtyPeer silent;
    silent.Answer([](char) { return std::string(); });
    CUpgradeState state;
    test::RecordingView shown;
    state.m_pView = &shown;
    state.m_Run.SetTiming(Timing{10us, 10});
    state.m_Page1.m_strPortDevice = silent.Device();

    std::future<int> connect = std::async(std::launch::async, [&] { return ConnectPhase(state); });
    ASSERT_TRUE(silent.WaitReceived(3, 10s)) << "no handshake attempts";  // 'c', '\r', 'c'
    const auto ended = Clock::now();
    if (stop)
      state.m_Run.RequestStop();
    else
      state.m_Port.Close();
    ASSERT_EQ(connect.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(connect.get(), 0);
    EXPECT_LT(Clock::now() - ended, 5s);
    EXPECT_TRUE(shown.Boxes().empty());
    EXPECT_FALSE(shown.Visible(kIdcPortCheckDone));
  }
}

}  // namespace
}  // namespace stb
