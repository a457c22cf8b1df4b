// The command side of the simulated boot monitor: echo, lines, the handshake, refused arguments and
// the "version" reply built from the flash's block chain.
#include <gtest/gtest.h>

#include <algorithm>

#include "flash_chain.h"
#include "host_line.h"
#include "sim/sim_receiver.h"

namespace stb::sim::test {
namespace {

bool HasEvent(const SimReceiver& sim, const std::string& event) {
  return sim.Log().WaitForEvent(event, kReplyWait);
}

TEST(SimCommands, EveryCharacterIsEchoedOnceAndLinesWithoutCommandGetNothingElse) {
  struct Case {
    const char* what;
    std::string text;
    bool burst;         // written in one go instead of character by character
    const char* event;  // what the monitor made of it, if anything
    unsigned commands;
  };
  const Case cases[] = {
      {"lone carriage return", "\r", false, nullptr, 0},
      {"unknown line", "hello there\r", false, "ignored hello there", 0},
      {"upper-case word is no command", "VERSION\r", false, "ignored VERSION", 0},
      {"handshake with its pattern", "comtest 10\rzun  DVB-S", false, "comtest pattern zun  DVB-S",
       1},
      {"a whole line at once", "comtest 10\rzun  DVB-S", true, "comtest pattern zun  DVB-S", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SimReceiver sim({});
    HostLine host(sim.DevicePath());
    if (c.burst) {
      host.Write(c.text);
      EXPECT_EQ(host.ReadText(c.text.size()), c.text);
    } else {
      EXPECT_EQ(host.SendEchoed(c.text), c.text);
    }
    EXPECT_TRUE(host.Quiet());
    if (c.event != nullptr) {
      EXPECT_TRUE(HasEvent(sim, c.event));
    }
    EXPECT_EQ(sim.Counters().commands, c.commands);
    EXPECT_EQ(sim.Log().ReceivedBytes(), Text(c.text));
  }
}

TEST(SimCommands, CommandsWithMissingOrBadArgumentsAreRefused) {
  SimReceiver sim({});
  HostLine host(sim.DevicePath());
  for (const char* line : {"address", "address x", "address 1 2", "move 5", "transfer -1",
                           "transferraw", "transfer 99999999999"}) {
    SCOPED_TRACE(line);
    EXPECT_EQ(host.Command(line), 'E');
    EXPECT_TRUE(HasEvent(sim, std::string("refused ") + line));
  }
  EXPECT_TRUE(host.Quiet());
  EXPECT_TRUE(host.Handshake()) << "the monitor still reads commands";
}

// Reads a whole "version" reply: L, payload, CRC.
struct VersionReply {
  Bytes payload;
  std::uint32_t crc = 0;
};

VersionReply ReadVersion(HostLine& host) {
  EXPECT_EQ(host.SendEchoed("version\r"), "version\r");
  const Bytes length = host.Read(2);
  if (length.size() != 2) {
    ADD_FAILURE() << "no reply length";
    return {};
  }
  VersionReply reply;
  reply.payload = host.Read(length[0] * 256u + length[1]);
  const Bytes crc = host.Read(4);
  reply.crc = crc.size() == 4 ? ReadBe32(crc, 0) : 0;
  return reply;
}

TEST(SimCommands, VersionListsTheHeadersOfTheFlashChain) {
  constexpr std::uint32_t kFlash = 64 * 1024;
  std::vector<BlockSpec> many;
  std::vector<std::uint32_t> first49;
  for (std::uint32_t i = 0; i < 60; ++i) {
    std::string name = "b";
    name += std::to_string(i);
    many.push_back({0x01FE0000u + i, name, 200, 0x200, static_cast<std::uint8_t>(i)});
    if (i < 49) first49.push_back(i * 0x200);
  }
  struct Case {
    const char* what;
    Bytes flash;
    std::vector<std::uint32_t> recordOffsets;
  };
  const std::vector<BlockSpec> three = {{0x01020304, "boot", 200, 0x1000, 1},
                                        {0x10EF0001, "code", 1000, 0x2000, 2},
                                        {0x20DF0002, "fonts", 300, 0, 3}};
  Bytes threeThenMore = ChainFlash(three, kFlash);
  const Bytes stray = BlockBytes({0x30CF0003, "after the end", 10, 0, 4});
  std::copy(stray.begin(), stray.end(), threeThenMore.begin() + 0x8000);
  const Case cases[] = {
      {"erased flash", Bytes(kFlash, 0xFF), {}},
      {"chain ends at next 0, whatever follows", threeThenMore, {0, 0x1000, 0x3000}},
      {"chain runs into erased flash",
       ChainFlash({{0x01020304, "boot", 200, 0x1000, 1}}, kFlash),
       {0}},
      {"header that does not fit ends the chain",
       ChainFlash({{0x01020304, "a", 100, 0x8000, 1}, {0x10EF0001, "b", 100, 0x7FC0, 2}}, kFlash),
       {0, 0x8000}},
      {"at most 49 records", ChainFlash(many, kFlash), first49},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SimConfig config;
    config.flashType = 3;
    config.flashSize = kFlash;
    config.slaveFlag = 0;
    config.flash = c.flash;
    SimReceiver sim(config);
    HostLine host(sim.DevicePath());

    Bytes expected{3, 0};
    for (const std::uint32_t at : c.recordOffsets) {
      expected.insert(expected.end(), c.flash.begin() + at, c.flash.begin() + at + 128);
    }
    const VersionReply reply = ReadVersion(host);
    EXPECT_EQ(reply.payload, expected);
    EXPECT_EQ(Be32(reply.crc), Crc32Bytes(expected));
    EXPECT_TRUE(host.Quiet());
  }
}

}  // namespace
}  // namespace stb::sim::test
