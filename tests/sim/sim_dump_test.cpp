// Reading the flash back: "dump", the total, one block per 'H' (blank marker or data), and the
// host's acknowledgements.
#include <gtest/gtest.h>

#include "flash_chain.h"
#include "host_line.h"
#include "sim/sim_receiver.h"

namespace stb::sim::test {
namespace {

// A 4 KiB flash: blocks 0 and 2 erased, blocks 1 and 3 holding data.
Bytes FourBlocks() {
  Bytes flash(4096, 0xFF);
  const Bytes one = Pattern(1024, 1);
  std::copy(one.begin(), one.end(), flash.begin() + 1024);
  flash[3 * 1024 + 1023] = 0x00;  // one byte is enough to make a block not blank
  return flash;
}

SimConfig DumpConfig(Bytes flash) {
  SimConfig config;
  config.flashType = 1;
  config.flashSize = static_cast<std::uint32_t>(flash.size());
  config.flash = std::move(flash);
  return config;
}

std::uint32_t StartDump(HostLine& host) {
  EXPECT_EQ(host.SendEchoed("dump\r"), "dump\r");
  const Bytes total = host.Read(4);
  return total.size() == 4 ? ReadBe32(total, 0) : 0;
}

Bytes DataBlock(const Bytes& flash, std::uint32_t kib) {
  const Bytes data(flash.begin() + kib * 1024, flash.begin() + (kib + 1) * 1024);
  return Concat({Be32(kib), Be32(1024), data, Crc32Bytes(data)});
}

Bytes BlankBlock(std::uint32_t kib) {
  return Concat({Be32(kib),
                 Be32(1024),
                 {0x42, 0x4C, 0x41, 0x4E, 0x4B, 0x50, 0x43, 0x4B, 0x8F, 0xA5, 0x14, 0x70}});
}

TEST(SimDump, SendsEachBlockOnRequestAndResendsARejectedOne) {
  const Bytes flash = FourBlocks();
  SimReceiver sim(DumpConfig(flash));
  HostLine host(sim.DevicePath());

  ASSERT_EQ(StartDump(host), 4096u);
  EXPECT_TRUE(host.Quiet()) << "no block before 'H'";
  host.Write("H");
  EXPECT_EQ(host.Read(20), BlankBlock(0));
  host.Write(DumpAck('O', 0));
  host.Write("H");
  EXPECT_EQ(host.Read(1036), DataBlock(flash, 1));
  host.Write(Bytes{0x45, 0x00, 0x00, 0x00, 0x01, 0x2C, 0xE2, 0x41, 0x7B});  // 'E' for block 1
  host.Write("H");
  EXPECT_EQ(host.Read(1036), DataBlock(flash, 1)) << "the same block again";
  host.Write(Bytes{0x4F, 0x00, 0x00, 0x00, 0x01, 0xFF, 0x11, 0x89, 0x67});  // 'O' for block 1
  host.Write("H");
  EXPECT_EQ(host.Read(20), BlankBlock(2));
  host.Write(DumpAck('O', 2));
  host.Write("H");
  EXPECT_EQ(host.Read(1036), DataBlock(flash, 3));
  host.Write(DumpAck('O', 3));

  ASSERT_TRUE(sim.Log().WaitForEvent("dump done", kReplyWait));
  EXPECT_TRUE(sim.Log().WaitForEvent("dump ack E 1", kReplyWait));
  EXPECT_TRUE(sim.Log().WaitForEvent("dump ack O 1", kReplyWait));
  EXPECT_TRUE(host.Quiet());
  EXPECT_TRUE(host.Handshake()) << "back to commands after the last block";
}

TEST(SimDump, MalformedAcknowledgementGetsTheSameBlockAgain) {
  const Bytes flash = FourBlocks();
  SimReceiver sim(DumpConfig(flash));
  HostLine host(sim.DevicePath());
  ASSERT_EQ(StartDump(host), 4096u);
  host.Write("H");
  ASSERT_EQ(host.Read(20), BlankBlock(0));

  Bytes badCrc = DumpAck('O', 0);
  badCrc[8] ^= 0xFF;
  const Bytes cases[] = {badCrc, DumpAck('O', 1), DumpAck('Q', 0)};
  for (const Bytes& ack : cases) {
    host.Write(ack);
    host.Write("H");
    EXPECT_EQ(host.Read(20), BlankBlock(0));
  }
  host.Write(DumpAck('O', 0));
  host.Write("H");
  EXPECT_EQ(host.Read(1036), DataBlock(flash, 1));

  unsigned malformed = 0;
  for (const std::string& event : sim.Log().Events()) {
    malformed += event == "dump ack malformed" ? 1 : 0;
  }
  EXPECT_EQ(malformed, 3u);
}

TEST(SimDump, AnythingButARequestEndsTheDumpAndIsReadAsACommand) {
  SimReceiver sim(DumpConfig(FourBlocks()));
  HostLine host(sim.DevicePath());
  ASSERT_EQ(StartDump(host), 4096u);
  host.Write("H");
  ASSERT_EQ(host.Read(20), BlankBlock(0));
  host.Write(DumpAck('O', 0));
  EXPECT_TRUE(host.Handshake());
  EXPECT_TRUE(sim.Log().WaitForEvent("dump left", kReplyWait));
}

TEST(SimDump, TotalIsTheFlashSizeOfTheType) {
  const std::pair<std::uint8_t, std::uint32_t> cases[] = {
      {1, 0x80000}, {10, 0x80000}, {3, 0x100000}, {13, 0x100000}, {5, 0x200000}, {16, 0x200000}};
  for (const auto& [type, size] : cases) {
    SCOPED_TRACE(static_cast<int>(type));
    SimConfig config;
    config.flashType = type;
    SimReceiver sim(config);
    HostLine host(sim.DevicePath());
    EXPECT_EQ(StartDump(host), size);
  }
}

}  // namespace
}  // namespace stb::sim::test
