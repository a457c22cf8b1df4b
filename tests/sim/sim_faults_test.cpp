// Faults the simulated receiver shows on demand, each as the host sees it on the line.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <functional>

#include "flash_chain.h"
#include "host_line.h"
#include "sim/sim_receiver.h"

namespace stb::sim::test {
namespace {

bool OneBitApart(std::uint8_t a, std::uint8_t b) {
  return std::popcount(static_cast<unsigned>(a ^ b)) == 1;
}

TEST(SimFaults, SilentReceiverAnswersNothing) {
  SimConfig config;
  config.faults.silent = true;
  SimReceiver sim(config);
  HostLine host(sim.DevicePath());
  host.Write("comtest 10\rversion\r");
  EXPECT_TRUE(host.Quiet());
  EXPECT_EQ(sim.Counters().commands, 0u);
}

TEST(SimFaults, WrongEchoHitsOneCharacterOnce) {
  struct Case {
    const char* what;
    const char* faultCommand;  // the wrong echo: in this command, at this index
    unsigned faultIndex;
    std::string before;  // sent first, echoed correctly
    std::string text;
    std::string echoed;
  };
  const std::string handshake = "comtest 10\rzun  DVB-S";
  const Case cases[] = {
      {"index over the session", "", 15, "\r\r\r", handshake, "comtest 10\rzvn  DVB-S"},
      {"index in a command", "version", 2, handshake, "version\r", "vession\r"},
      {"index in the handshake pattern", "comtest", 12, "", handshake, "comtest 10\rzvn  DVB-S"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SimConfig config;
    config.faults.wrongEcho = WrongEcho{c.faultCommand, c.faultIndex};
    SimReceiver sim(config);
    HostLine host(sim.DevicePath());
    EXPECT_EQ(host.SendEchoed(c.before), c.before);
    EXPECT_EQ(host.SendEchoed(c.text), c.echoed);
    host.Read(10000, kQuietWait);  // whatever the command answers
    EXPECT_EQ(host.SendEchoed(c.text), c.text) << "only once";
  }
}

// The host stops at the first wrong echo, sends a lone "\r" and tries the whole handshake again.
TEST(SimFaults, HandshakeRetriedAfterAWrongEchoInThePatternSucceeds) {
  SimConfig config;
  config.faults.wrongEcho = WrongEcho{"comtest", 13};
  SimReceiver sim(config);
  HostLine host(sim.DevicePath());
  EXPECT_EQ(host.SendEchoed("comtest 10\rzun"), "comtest 10\rzuo");
  EXPECT_EQ(host.SendEchoed("\r"), "\r");
  EXPECT_TRUE(host.Handshake());
  EXPECT_EQ(host.Command("address 0"), 'O') << "and the next command is read as one";
}

TEST(SimFaults, VersionReplyFaults) {
  struct Case {
    const char* what;
    std::function<void(SimConfig&)> set;
    Bytes payload;
    bool crcRight;
  };
  Bytes zeros7000(7000, 0);
  zeros7000[0] = 5;
  const Case cases[] = {
      {"bad CRC", [](SimConfig& c) { c.faults.versionBadCrc = true; }, {5, 0}, false},
      {"unknown flash type", [](SimConfig& c) { c.faults.reportedFlashType = 17; }, {17, 0}, true},
      {"flash type 0", [](SimConfig& c) { c.faults.reportedFlashType = 0; }, {0, 0}, true},
      {"slave data destroyed", [](SimConfig& c) { c.slaveFlag = 1; }, {5, 1}, true},
      {"L of 7000", [](SimConfig& c) { c.faults.versionLength = 7000; }, zeros7000, true},
      {"L of 1", [](SimConfig& c) { c.faults.versionLength = 1; }, {5}, true},
      {"L of 0", [](SimConfig& c) { c.faults.versionLength = 0; }, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SimConfig config;  // type 5, erased flash
    c.set(config);
    SimReceiver sim(config);
    HostLine host(sim.DevicePath());
    ASSERT_EQ(host.SendEchoed("version\r"), "version\r");
    const Bytes reply = host.Read(c.payload.size() + 6);
    Bytes crc = Crc32Bytes(c.payload);
    if (!c.crcRight) {
      for (std::uint8_t& b : crc) b = static_cast<std::uint8_t>(~b);
    }
    const Bytes length = {static_cast<std::uint8_t>(c.payload.size() >> 8),
                          static_cast<std::uint8_t>(c.payload.size())};
    EXPECT_EQ(reply, Concat({length, c.payload, crc}));
    EXPECT_TRUE(host.Quiet());
  }
}

TEST(SimFaults, VersionReplyWithOneBlockLengthReportedOtherwise) {
  const std::vector<BlockSpec> blocks = {{0x00FF0000, "loader", 100, 400, 1},
                                         {0x01FE0001, "maincode", 300, 0, 2}};
  SimConfig config;
  config.flashSize = 64 * 1024;
  config.flash = ChainFlash(blocks, config.flashSize);
  config.faults.versionBlockLength = ReportedBlockLength{1, 0xFFFFFFF0u};
  SimReceiver sim(config);
  HostLine host(sim.DevicePath());
  ASSERT_EQ(host.SendEchoed("version\r"), "version\r");
  const Bytes reply = host.Read(2 + 2 + 2 * 128 + 4);
  const Bytes payload(reply.begin() + 2, reply.end() - 4);
  EXPECT_EQ(ReadBe32(payload, 2 + 4), 112u + 100u) << "the other blocks as they are";
  EXPECT_EQ(ReadBe32(payload, 2 + 128 + 4), 0xFFFFFFF0u);
  EXPECT_EQ(Bytes(reply.end() - 4, reply.end()), Crc32Bytes(payload)) << "over what is sent";
  EXPECT_EQ(sim.Flash(), config.flash);
}

TEST(SimFaults, FrameAnsweredWithNakOnceTwiceOrAStrayByte) {
  struct Case {
    FrameFaultKind kind;
    std::string replies;  // for the faulty frame, sent until it is taken
  };
  const Case cases[] = {{FrameFaultKind::NakOnce, "EO"},
                        {FrameFaultKind::NakTwice, "EEO"},
                        {FrameFaultKind::Stray, "XO"}};
  const Bytes data = Pattern(2048, 3);
  const Bytes first(data.begin(), data.begin() + 1024), second(data.begin() + 1024, data.end());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.replies);
    SimConfig config;
    config.flashSize = 64 * 1024;
    config.faults.frameFaults = {{1, c.kind, 'X'}};
    SimReceiver sim(config);
    HostLine host(sim.DevicePath());
    ASSERT_EQ(host.Command("transferraw 2048"), 'O');
    ASSERT_EQ(host.SendFrame(first), 'O');
    std::string replies;
    while (replies.size() < 3 && (replies.empty() || replies.back() != 'O')) {
      replies.push_back(host.SendFrame(second));
    }
    EXPECT_EQ(replies, c.replies);
    ASSERT_EQ(host.Command("burn"), 'O');
    EXPECT_EQ(host.ReadText(8), "B0064KBF");
    EXPECT_TRUE(std::equal(data.begin(), data.end(), sim.Flash().begin()));
    EXPECT_EQ(sim.Counters().framesRejected, c.replies.size() - 1);
  }
}

TEST(SimFaults, BurnErrorAfterSomeProgressKeepsWhatWasWritten) {
  SimConfig config;
  config.flashSize = 256 * 1024;
  config.faults.burnError = BurnError{128, "00A1B2"};
  SimReceiver sim(config);
  HostLine host(sim.DevicePath());
  const Bytes data = Pattern(200 * 1024, 4);
  ASSERT_EQ(host.Command("transferraw 204800"), 'O');
  ASSERT_EQ(host.SendFrames(data), std::string(200, 'O'));
  ASSERT_EQ(host.Command("burn"), 'O');
  EXPECT_EQ(host.ReadText(23), "B0064KBB0128KBEX00A1B2Y");
  EXPECT_TRUE(host.Quiet());

  Bytes expected(256 * 1024, 0xFF);
  std::copy(data.begin(), data.begin() + 128 * 1024, expected.begin());
  EXPECT_EQ(sim.Flash(), expected);
  EXPECT_EQ(sim.Counters().burns, 0u);
  EXPECT_TRUE(sim.Log().WaitForEvent("burn error 00A1B2", kReplyWait));
}

// A weak cell: the first burn reports 'F' over a flash that differs from what was sent in one bit;
// the next burn writes it right.
TEST(SimFaults, BurnFlipsOneBitOnceAndStillReportsSuccess) {
  SimConfig config;
  config.flashSize = 64 * 1024;
  config.faults.burnBitFlip = BurnBitFlip{5000, 3};
  SimReceiver sim(config);
  HostLine host(sim.DevicePath());
  const Bytes data = Pattern(8 * 1024, 7);
  Bytes expected(64 * 1024, 0xFF);
  std::copy(data.begin(), data.end(), expected.begin());
  for (int burn = 0; burn < 2; ++burn) {
    SCOPED_TRACE(burn);
    ASSERT_EQ(host.Command("address 0"), 'O');
    ASSERT_EQ(host.Command("transferraw 8192"), 'O');
    ASSERT_EQ(host.SendFrames(data), std::string(8, 'O'));
    ASSERT_EQ(host.Command("burn"), 'O');
    EXPECT_EQ(host.ReadText(8), "B0064KBF");
    Bytes burnt = expected;
    if (burn == 0) burnt[5000] ^= 0x08;
    EXPECT_EQ(sim.Flash(), burnt);
  }
  EXPECT_EQ(sim.Counters().burns, 2u);
  EXPECT_TRUE(sim.Log().WaitForEvent("burn flipped bit 3 at 5000", kReplyWait));
}

SimConfig DumpFaultConfig(std::function<void(SimFaults&)> set) {
  SimConfig config;
  config.flashSize = 16 * 1024;
  config.flash = Pattern(16 * 1024, 6);
  set(config.faults);
  return config;
}

Bytes FlashBlock(const SimConfig& config, std::uint32_t kib, std::uint32_t length) {
  Bytes data(config.flash.begin() + kib * 1024, config.flash.begin() + kib * 1024 + length);
  return Concat({Be32(kib), Be32(length), data, Crc32Bytes(data)});
}

std::uint32_t StartDump(HostLine& host) {
  EXPECT_EQ(host.SendEchoed("dump\r"), "dump\r");
  const Bytes total = host.Read(4);
  return total.size() == 4 ? ReadBe32(total, 0) : 0;
}

TEST(SimFaults, DumpBlockWithABadCrcOnceThenRight) {
  const SimConfig config = DumpFaultConfig([](SimFaults& f) { f.dumpBadCrcBlock = 1; });
  SimReceiver sim(config);
  HostLine host(sim.DevicePath());
  ASSERT_EQ(StartDump(host), 16u * 1024);
  host.Write("H");
  ASSERT_EQ(host.Read(1036), FlashBlock(config, 0, 1024));
  host.Write(DumpAck('O', 0));
  host.Write("H");
  Bytes bad = FlashBlock(config, 1, 1024);
  for (std::size_t i = bad.size() - 4; i < bad.size(); ++i)
    bad[i] = static_cast<std::uint8_t>(~bad[i]);
  EXPECT_EQ(host.Read(1036), bad);
  host.Write(DumpAck('E', 1));
  host.Write("H");
  EXPECT_EQ(host.Read(1036), FlashBlock(config, 1, 1024));
}

TEST(SimFaults, DumpBlockOfABadLength) {
  for (const std::uint32_t length : {2000u, 8u}) {
    SCOPED_TRACE(length);
    const SimConfig config = DumpFaultConfig([length](SimFaults& f) {
      f.dumpBadLength = DumpBadLength{0, length};
    });
    SimReceiver sim(config);
    HostLine host(sim.DevicePath());
    ASSERT_EQ(StartDump(host), 16u * 1024);
    host.Write("H");
    EXPECT_EQ(host.Read(length + 12), FlashBlock(config, 0, length));
    EXPECT_TRUE(host.Quiet());
    host.Write(DumpAck('E', 0));
    host.Write("H");
    EXPECT_EQ(host.Read(1036), FlashBlock(config, 0, 1024)) << "once";
  }
}

std::vector<std::uint32_t> DumpOrder(const SimConfig& config) {
  SimReceiver sim(config);
  HostLine host(sim.DevicePath());
  std::vector<std::uint32_t> order;
  const std::uint32_t blocks = StartDump(host) / 1024;
  for (std::uint32_t i = 0; i < blocks; ++i) {
    host.Write("H");
    const Bytes block = host.Read(1036);
    if (block.size() != 1036) break;
    order.push_back(ReadBe32(block, 0));
    EXPECT_EQ(block, FlashBlock(config, order.back(), 1024));
    host.Write(DumpAck('O', order.back()));
  }
  EXPECT_TRUE(sim.Log().WaitForEvent("dump done", kReplyWait));
  return order;
}

TEST(SimFaults, DumpBlocksInASeededShuffle) {
  SimConfig config = DumpFaultConfig([](SimFaults& f) { f.dumpShuffle = true; });
  config.seed = 7;
  const std::vector<std::uint32_t> order = DumpOrder(config);
  std::vector<std::uint32_t> sorted = order;
  std::sort(sorted.begin(), sorted.end());
  std::vector<std::uint32_t> all(16);
  for (std::uint32_t i = 0; i < 16; ++i) all[i] = i;
  EXPECT_EQ(sorted, all) << "every block once";
  EXPECT_NE(order, all) << "not in flash order";
  EXPECT_EQ(DumpOrder(config), order) << "the same seed gives the same order";
}

// Another total than the flash's: 0 sends no block; otherwise the blocks cover it, the last one
// short.
TEST(SimFaults, DumpTotalOverride) {
  {
    SimReceiver sim(DumpFaultConfig([](SimFaults& f) { f.dumpTotal = 0; }));
    HostLine host(sim.DevicePath());
    EXPECT_EQ(StartDump(host), 0u);
    EXPECT_TRUE(host.Quiet());
    EXPECT_TRUE(host.Handshake()) << "no blocks: straight back to commands";
  }
  const SimConfig config = DumpFaultConfig([](SimFaults& f) { f.dumpTotal = 1024 + 50; });
  SimReceiver sim(config);
  HostLine host(sim.DevicePath());
  EXPECT_EQ(StartDump(host), 1074u);
  host.Write("H");
  EXPECT_EQ(host.Read(1036), FlashBlock(config, 0, 1024));
  host.Write(DumpAck('O', 0));
  host.Write("H");
  EXPECT_EQ(host.Read(62), FlashBlock(config, 1, 50));
  host.Write(DumpAck('O', 1));
  EXPECT_TRUE(sim.Log().WaitForEvent("dump done", kReplyWait)) << "two blocks cover the total";
}

TEST(SimFaults, LineNoiseInTheChosenDirection) {
  const std::string text = "comtest";
  struct Case {
    const char* what;
    NoiseSettings noise;
  };
  for (const Case& c : {Case{"flips to the receiver", {1.0, 0.0, NoiseDirection::ToReceiver}},
                        Case{"flips to the host", {1.0, 0.0, NoiseDirection::FromReceiver}}}) {
    SCOPED_TRACE(c.what);
    SimConfig config;
    config.faults.noise = c.noise;
    SimReceiver sim(config);
    HostLine host(sim.DevicePath());
    const std::string echoes = host.SendEchoed(text);
    ASSERT_EQ(echoes.size(), text.size());
    const Bytes received = sim.Log().ReceivedBytes();
    ASSERT_EQ(received.size(), text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
      EXPECT_TRUE(
          OneBitApart(static_cast<std::uint8_t>(echoes[i]), static_cast<std::uint8_t>(text[i])));
      const bool receiverSawFlip = c.noise.direction == NoiseDirection::ToReceiver;
      EXPECT_EQ(received[i], receiverSawFlip ? static_cast<std::uint8_t>(echoes[i])
                                             : static_cast<std::uint8_t>(text[i]));
    }
  }
  for (const Case& c : {Case{"drops to the receiver", {0.0, 1.0, NoiseDirection::ToReceiver}},
                        Case{"drops to the host", {0.0, 1.0, NoiseDirection::FromReceiver}}}) {
    SCOPED_TRACE(c.what);
    SimConfig config;
    config.faults.noise = c.noise;
    SimReceiver sim(config);
    HostLine host(sim.DevicePath());
    host.Write(text);
    EXPECT_TRUE(host.Quiet());
    const bool toReceiver = c.noise.direction == NoiseDirection::ToReceiver;
    EXPECT_TRUE(sim.Log().WaitForEvent(
        toReceiver ? "noise to receiver: dropped 63" : "noise to host: dropped 63", kReplyWait));
    EXPECT_EQ(sim.Log().ReceivedBytes(), toReceiver ? Bytes{} : Text(text));
  }
}

TEST(SimFaults, LineNoiseFollowsTheSeed) {
  const auto run = [](std::uint64_t seed) {
    SimConfig config;
    config.seed = seed;
    config.faults.noise = {0.3, 0.0, NoiseDirection::Both};
    SimReceiver sim(config);
    HostLine host(sim.DevicePath());
    host.Write("the quick brown fox jumps over the lazy dog");
    return host.ReadText(43);
  };
  const std::string first = run(11);
  EXPECT_NE(first, "the quick brown fox jumps over the lazy dog");
  EXPECT_EQ(run(11), first);
}

}  // namespace
}  // namespace stb::sim::test
