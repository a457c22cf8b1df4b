// Writing a new image: "address", "move", "transfer"/"transferraw" with their frames, "burn" with
// its status records, "reboot", and the abort marker.
#include <gtest/gtest.h>

#include <algorithm>

#include "flash_chain.h"
#include "host_line.h"
#include "sim/sim_receiver.h"
#include "tests/support/temp_folder.h"

namespace stb::sim::test {
namespace {

constexpr std::uint32_t k64K = 64 * 1024;

SimConfig SmallFlash(Bytes flash = {}) {
  SimConfig config;
  config.flashType = 1;
  config.flashSize = k64K;
  config.flash = std::move(flash);
  return config;
}

void Place(Bytes& flash, std::uint32_t at, const Bytes& bytes) {
  std::copy(bytes.begin(), bytes.end(), flash.begin() + at);
}

// The burn of a 64 KiB flash: 'O', one progress record, 'F'.
void BurnSmallFlash(HostLine& host) {
  ASSERT_EQ(host.Command("burn"), 'O');
  EXPECT_EQ(host.ReadText(8), "B0064KBF");
}

TEST(SimTransfer, UpgradeKeepsMovedBlocksPlacesSentOnesAndBurnsTheWholeStagingCopy) {
  const std::vector<BlockSpec> chain = {{0x01020304, "boot", 200, 0x1000, 1},
                                        {0x10EF0001, "code", 1000, 0x2000, 2},
                                        {0x20DF0002, "fonts", 300, 0, 3}};
  const Bytes before = ChainFlash(chain, 0x80000);
  const Bytes newCode =
      BlockBytes({0x10EF0001, "code v2", 1500, 0x1800, 9});  // 1628 bytes: 2 frames
  stb::test::TempFolder folder;
  SimConfig config;
  config.flashType = 1;  // 512 KiB
  config.flash = before;
  config.flashPath = folder.Path("flash.bin");
  SimReceiver sim(config);
  HostLine host(sim.DevicePath());

  // A new layout: the boot block at 0, the new code block after 0x800, the fonts block at 0x2000.
  ASSERT_EQ(host.Command("address 0"), 'O');
  ASSERT_EQ(host.Command("move 16909060 2048"), 'O');
  ASSERT_EQ(host.Command("transfer 1628"), 'O');
  ASSERT_EQ(host.SendFrames(newCode), "OO");
  ASSERT_EQ(host.Command("move 551485442 0"), 'O');
  ASSERT_EQ(host.Command("burn"), 'O');
  EXPECT_EQ(host.ReadText(57), "B0064KBB0128KBB0192KBB0256KBB0320KBB0384KBB0448KBB0512KBF");
  EXPECT_TRUE(host.Quiet());

  Bytes expected = before;
  Place(expected, 0x800, newCode);
  const Bytes fonts(before.begin() + 0x3000, before.begin() + 0x3000 + 16 + 112 + 300);
  Place(expected, 0x2000, fonts);
  EXPECT_EQ(sim.Flash(), expected) << "untouched regions keep their old content";
  EXPECT_EQ(folder.Read("flash.bin"), expected) << "saved after the burn";
  EXPECT_FALSE(sim.FlashChangedSinceSave());
  const SimCounters counters = sim.Counters();
  EXPECT_EQ(counters.framesAccepted, 2u);
  EXPECT_EQ(counters.burns, 1u);
  EXPECT_EQ(counters.commands, 5u);
}

TEST(SimTransfer, FramesAreAnsweredOnlyWhenCompleteAndCheckedByTheirCrc) {
  SimReceiver sim(SmallFlash());
  HostLine host(sim.DevicePath());
  const Bytes data = Pattern(2148, 5);  // frames of 1024, 1024 and 100 bytes
  const Bytes first(data.begin(), data.begin() + 1024);
  const Bytes second(data.begin() + 1024, data.begin() + 2048);
  const Bytes last(data.begin() + 2048, data.end());

  ASSERT_EQ(host.Command("transferraw 2148"), 'O');
  const Bytes firstFrame = Concat({first, Crc32Bytes(first)});
  host.Write(Bytes(firstFrame.begin(), firstFrame.end() - 1));
  EXPECT_TRUE(host.Quiet()) << "no answer before the frame's last CRC byte";
  host.Write(Bytes(firstFrame.end() - 1, firstFrame.end()));
  EXPECT_EQ(host.ReadText(1), "O");

  EXPECT_EQ(host.SendFrame(second, /*corruptCrc=*/true), 'E');
  EXPECT_EQ(host.SendFrame(second), 'O') << "the rejected frame is taken when sent again";
  EXPECT_EQ(host.SendFrame(last), 'O');
  EXPECT_TRUE(host.Quiet());
  EXPECT_TRUE(host.Handshake()) << "back to commands after the last frame";
  BurnSmallFlash(host);

  EXPECT_TRUE(std::equal(data.begin(), data.end(), sim.Flash().begin()));
  EXPECT_TRUE(sim.Log().WaitForEvent("frame 1 bad crc", kReplyWait));
  EXPECT_EQ(sim.Counters().framesAccepted, 3u);
  EXPECT_EQ(sim.Counters().framesRejected, 1u);
}

TEST(SimTransfer, CursorMovesByTheBlocksNextAfterTransferAndByTheCountAfterTransferraw) {
  SimReceiver sim(SmallFlash());
  HostLine host(sim.DevicePath());
  const Bytes withNext = Concat({Text("hdr0"), Be32(16), Be32(0x400), Text("tail")});
  const Bytes lastBlock = Concat({Text("hdr1"), Be32(16), Be32(0), Text("end!")});

  ASSERT_EQ(host.Command("address 256"), 'O');
  ASSERT_EQ(host.Command("transferraw 16"), 'O');
  ASSERT_EQ(host.SendFrames(withNext), "O");  // raw: the cursor moves 16, whatever the bytes say
  ASSERT_EQ(host.Command("transfer 16"), 'O');
  ASSERT_EQ(host.SendFrames(withNext), "O");  // a block: the cursor moves by its next, 0x400
  ASSERT_EQ(host.Command("transferraw 4"), 'O');
  ASSERT_EQ(host.SendFrames(Text("WXYZ")), "O");
  ASSERT_EQ(host.Command("transfer 16"), 'O');
  ASSERT_EQ(host.SendFrames(lastBlock), "O");  // next 0: the cursor moves by the count
  ASSERT_EQ(host.Command("transferraw 2"), 'O');
  ASSERT_EQ(host.SendFrames(Text("!!")), "O");
  BurnSmallFlash(host);

  Bytes expected(k64K, 0xFF);
  Place(expected, 256, withNext);
  Place(expected, 272, withNext);
  Place(expected, 272 + 0x400, Text("WXYZ"));
  Place(expected, 276 + 0x400, lastBlock);
  Place(expected, 292 + 0x400, Text("!!"));
  EXPECT_EQ(sim.Flash(), expected);
}

TEST(SimTransfer, MoveTakesTheFirstBlockWithThatIdNotMovedYet) {
  const std::vector<BlockSpec> chain = {{0x01FE0001, "x-first", 40, 0x400, 1},
                                        {0x01FE0001, "x-second", 60, 0x400, 2},
                                        {0x02FD0002, "y", 20, 0, 3}};
  const Bytes before = ChainFlash(chain, k64K);
  SimReceiver sim(SmallFlash(before));
  HostLine host(sim.DevicePath());

  ASSERT_EQ(host.Command("address 32768"), 'O');
  EXPECT_EQ(host.Command("move 33423361 0"), 'O');
  EXPECT_EQ(host.Command("move 33423361 0"), 'O');
  EXPECT_EQ(host.Command("move 33423361 0"), 'E') << "both blocks with that id are used up";
  EXPECT_EQ(host.Command("move 12345 0"), 'E') << "no block with that id";
  EXPECT_EQ(host.Command("move 50135042 0"), 'O');
  BurnSmallFlash(host);

  Bytes expected = before;
  const Bytes x1 = BlockBytes(chain[0]), x2 = BlockBytes(chain[1]), y = BlockBytes(chain[2]);
  Place(expected, 0x8000, x1);
  Place(expected, 0x8000 + static_cast<std::uint32_t>(x1.size()), x2);
  Place(expected, 0x8000 + static_cast<std::uint32_t>(x1.size() + x2.size()), y);
  EXPECT_EQ(sim.Flash(), expected);
}

TEST(SimTransfer, WritesThatWouldLeaveTheFlashAreRefused) {
  const Bytes before = ChainFlash({{0x01020304, "boot", 100, 0, 1}}, k64K);
  struct Case {
    const char* address;
    const char* command;
    char reply;
  };
  const Case cases[] = {
      {"address 65536", "transfer 1", 'E'},
      {"address 65000", "transferraw 537", 'E'},
      {"address 65000", "move 16909060 600", 'E'},
      {"address 65500", "move 16909060 0", 'E'},  // the block's 228 bytes do not fit
      {"address 65000", "transferraw 0", 'O'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.address) + " / " + c.command);
    SimReceiver sim(SmallFlash(before));
    HostLine host(sim.DevicePath());
    ASSERT_EQ(host.Command(c.address), 'O');
    EXPECT_EQ(host.Command(c.command), c.reply);
    EXPECT_TRUE(host.Quiet());
  }
  SimReceiver sim(SmallFlash(before));
  HostLine host(sim.DevicePath());
  EXPECT_EQ(host.Command("address 65537"), 'E');
}

TEST(SimTransfer, AbortMarkerAbandonsTheTransferAndWhatWasStaged) {
  const Bytes before = ChainFlash({{0x01020304, "boot", 100, 0, 1}}, k64K);
  SimReceiver sim(SmallFlash(before));
  HostLine host(sim.DevicePath());
  const Bytes data = Pattern(2000, 7);

  ASSERT_EQ(host.Command("address 0"), 'O');
  ASSERT_EQ(host.Command("transferraw 2000"), 'O');
  ASSERT_EQ(host.SendFrame(Bytes(data.begin(), data.begin() + 1024)), 'O');
  host.Write(Bytes(data.begin() + 1024, data.begin() + 1524));  // half a frame, then the marker
  host.Write("NEGS_MUK");
  ASSERT_TRUE(sim.Log().WaitForEvent("abort", kReplyWait));
  EXPECT_TRUE(host.Quiet()) << "the marker is not answered";
  EXPECT_TRUE(host.Handshake());
  BurnSmallFlash(host);
  EXPECT_EQ(sim.Flash(), before) << "the frame staged before the abort was dropped";

  // Between commands the marker's characters are echoed as they come, except the last one,
  // which completes it; the half-read line is gone.
  host.Write("verNEGS_MUK");
  EXPECT_EQ(host.ReadText(11, kQuietWait * 2), "verNEGS_MU");
  EXPECT_EQ(host.SendEchoed("\r"), "\r");
  EXPECT_TRUE(host.Quiet()) << "no \"verNEGS_MU\" command ran";
  EXPECT_EQ(sim.Counters().aborts, 2u);
}

TEST(SimTransfer, RebootIsEchoedOnlyAndDropsWhatWasStaged) {
  const Bytes before = ChainFlash({{0x01020304, "boot", 100, 0, 1}}, k64K);
  SimReceiver sim(SmallFlash(before));
  HostLine host(sim.DevicePath());

  ASSERT_EQ(host.Command("address 0"), 'O');
  ASSERT_EQ(host.Command("transferraw 4"), 'O');
  ASSERT_EQ(host.SendFrames(Text("ABCD")), "O");
  EXPECT_EQ(host.SendEchoed("reboot\r"), "reboot\r");
  EXPECT_TRUE(host.Quiet());
  EXPECT_EQ(sim.Counters().reboots, 1u);
  BurnSmallFlash(host);
  EXPECT_EQ(sim.Flash(), before);
}

}  // namespace
}  // namespace stb::sim::test
