// What never reaches the receiver: an image file changed since it was chosen, a block whose bytes
// are not read and checked before its command, a count that wraps in 32 bits, a whole file larger
// than the flash. Each run here goes against the simulated receiver; each test says what the
// receiver got, or that it got nothing, and what the user saw.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "base/texts.h"
#include "base/ui_ids.h"
#include "image/image_builder.h"
#include "protocol/block_transfer.h"
#include "protocol/command_channel.h"
#include "protocol/upgrade_plan.h"
#include "tests/protocol/sim_bench.h"

namespace stb::test {
namespace {

constexpr int kAllcode = 0;
constexpr int kOneBlock = 2;   // "fonts" of the sample image
constexpr int kWholeFile = 4;  // "allcode + bootloader"

sim::SimConfig Receiver() {
  sim::SimConfig config;
  config.flashType = 5;
  config.flashSize = 64 * 1024;
  config.flash = SampleImage(100);
  return config;
}

void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// Changes the image file behind the state's back.
using FileChange = std::function<void(const std::string& path)>;

FileChange ReplacedBy(Bytes bytes) {
  return [bytes = std::move(bytes)](const std::string& path) { WriteFile(path, bytes); };
}

FileChange Removed() {
  return [](const std::string& path) { std::filesystem::remove(path); };
}

FileChange CutTo(std::uintmax_t size) {
  return [size](const std::string& path) { std::filesystem::resize_file(path, size); };
}

// One data byte of a block changed in place: the header still says what it said.
FileChange ByteChangedAt(std::size_t at) {
  return [at](const std::string& path) {
    Bytes bytes = SimBench::ReadFile(path);
    bytes.at(at) ^= 0x5A;
    WriteFile(path, bytes);
  };
}

void ExpectOneStopBox(const SimBench& bench, std::string_view text) {
  const auto boxes = bench.view.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, text);
  EXPECT_EQ(boxes[0].caption, text::kError);
  EXPECT_EQ(boxes[0].style, kMbOk | kMbIconStop);
  EXPECT_EQ(boxes[0].owner, BoxOwner::Sheet);
}

TEST(ImageInUse, AFileChangedSinceItWasChosenIsRefusedBeforeAnythingIsSent) {
  struct Case {
    const char* name;
    FileChange change;
    std::string_view box;
  };
  const Bytes otherLayout = CImageBuilder()
                                .Block(0x00FF0000, "loader", PseudoRandomBytes(2500, 1))
                                .BlockOfSize(ComplementId(0x01, 1), "maincode", 12000, 2)
                                .Build();
  const Case cases[] = {
      {"random data", ReplacedBy(PseudoRandomBytes(97 * 1024, 5)), text::kFileFormatIllegal},
      {"a text file", ReplacedBy(Bytes(300, 'a')), text::kFileFormatIllegal},
      {"another image", ReplacedBy(otherLayout), text::kImageChanged},
      // Same blocks and sizes, other data: the blocks' CRC fields tell the files apart.
      {"the same layout, other data", ReplacedBy(SampleImage(8)), text::kImageChanged},
      {"removed", Removed(), text::kCanNotOpenFile},
  };
  for (const Case& c : cases) {
    for (const int position : {kAllcode, kWholeFile}) {
      SCOPED_TRACE(testing::Message() << c.name << ", type " << position);
      SimBench bench(Receiver());
      bench.LoadImage(SampleImage(7));
      ASSERT_EQ(bench.ChooseType(position), 1);
      c.change(bench.Path("image.bin"));

      ASSERT_EQ(bench.Upgrade(), 1);
      ExpectOneStopBox(bench, c.box);
      EXPECT_FALSE(bench.view.Visible(kIdcPortCheck)) << "the port was never opened";
      EXPECT_TRUE(bench.HostBytes().empty());
      ExpectFailedUpgrade(bench);
    }
  }
}

TEST(ImageInUse, EachStepReadsAndChecksItsBytesBeforeItsCommandGoesOut) {
  struct Case {
    const char* name;
    int position;
    FileChange change;
    std::string_view box;
  };
  // The sample image's block 1 starts at 2628 (the loader's 128 + 2500 bytes).
  const Case cases[] = {
      // Shorter than its block table says: no longer the file chosen.
      {"allcode, file cut short", kAllcode, CutTo(1000), text::kImageChanged},
      {"allcode, file removed", kAllcode, Removed(), text::kCanNotOpenFile},
      {"allcode, a data byte changed", kAllcode, ByteChangedAt(2628 + 500), text::kImageChanged},
      {"one block, a data byte changed", kOneBlock, ByteChangedAt(2628 + 500), text::kImageChanged},
      {"whole file, a data byte changed", kWholeFile, ByteChangedAt(2628 + 500),
       text::kImageChanged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimBench bench(Receiver());
    bench.LoadImage(SampleImage(7));
    ASSERT_EQ(bench.ChooseType(c.position), 1);
    // The run as far as the transfer; the file changes while the receiver is being prepared.
    ASSERT_EQ(ConnectPhase(bench.sheet), 1);
    ASSERT_EQ(InfoPhase(bench.sheet), 1);
    ASSERT_EQ(AddressPhase(bench.sheet), 1);
    c.change(bench.Path("image.bin"));

    EXPECT_EQ(TransferPhase(bench.sheet), 0);
    ExpectOneStopBox(bench, c.box);
    EXPECT_EQ(bench.Commands().back(), "address 0") << "no transfer was announced";
    EXPECT_EQ(bench.receiver.Counters().framesAccepted, 0u);
    // The receiver waits for no data: the next greeting is read as one.
    EXPECT_EQ(ComTest(bench.sheet), 1);
  }
}

// A step that fails once the receiver has been told to expect data tells it to drop the transfer,
// so that a retry finds it listening for commands.
TEST(AbandonedTransfer, AStepThatFailsAfterItsCommandSendsTheAbortMarker) {
  struct Case {
    const char* name;
    int position;
    sim::FrameFaultKind fault;
  };
  const Case cases[] = {
      {"allcode, a frame refused twice", kAllcode, sim::FrameFaultKind::NakTwice},
      {"allcode, a stray answer", kAllcode, sim::FrameFaultKind::Stray},
      {"whole file, a frame refused twice", kWholeFile, sim::FrameFaultKind::NakTwice},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::SimConfig config = Receiver();
    config.faults.frameFaults = {{2, c.fault, 'X'}};
    SimBench bench(config);
    bench.LoadImage(SampleImage(7));
    ASSERT_EQ(bench.ChooseType(c.position), 1);

    ASSERT_EQ(bench.Upgrade(), 1);
    ExpectFailedUpgrade(bench);
    EXPECT_TRUE(bench.view.Boxes().empty());
    ASSERT_TRUE(bench.receiver.Log().WaitForEvent("abort", std::chrono::seconds(5)));
    EXPECT_EQ(bench.receiver.Counters().aborts, 1u);
    const Bytes host = bench.HostBytes();
    ASSERT_GE(host.size(), 9u);
    EXPECT_EQ(std::string(host.end() - 9, host.end()), std::string(wire::kAbortMarker) + "\r")
        << "the marker went out before the port was closed, after the last frame, and then the "
           "line end that leaves the receiver's command line empty";

    // A retry greets a receiver that listens for commands.
    ASSERT_EQ(bench.sheet.m_Port.Open(bench.receiver.DevicePath(), 115200), 1);
    EXPECT_EQ(ComTest(bench.sheet), 1);
  }
}

TEST(Sizes, CountsThatDoNotFit32BitsEndTheRunBeforeAddress) {
  struct Case {
    const char* name;
    Bytes image;
    int position;
    std::optional<sim::ReportedBlockLength> reported;
  };
  // Its last block opts out of the CRC, so nothing checks its length against the file: it claims
  // 0xFFFFFFF8 bytes, which plus 16 wraps to 8.
  const Bytes hugeLastBlock = CImageBuilder()
                                  .Block(0x00FF0000, "loader", PseudoRandomBytes(2500, 1))
                                  .BlockOfSize(ComplementId(0x01, 1), "maincode", 9000, 2)
                                  .BlockOfSize(ComplementId(0x02, 1), "fonts", 300, 3)
                                  .Length(0xFFFFFFF8u)
                                  .NoCrc()
                                  .Build();
  const Case cases[] = {
      {"an image block of nearly 4 GiB", hugeLastBlock, kAllcode, std::nullopt},
      // The receiver's last block is kept; its length plus 16 wraps to 0.
      {"a receiver block of nearly 4 GiB", SampleImage(7), kOneBlock,
       sim::ReportedBlockLength{3, 0xFFFFFFF0u}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::SimConfig config = Receiver();
    config.faults.versionBlockLength = c.reported;
    SimBench bench(config);
    bench.LoadImage(c.image);
    ASSERT_EQ(bench.ChooseType(c.position), 1);

    ASSERT_EQ(bench.Upgrade(), 1);
    EXPECT_TRUE(bench.view.Boxes().empty()) << "as too large for the flash: no message";
    EXPECT_EQ(bench.Commands(), (std::vector<std::string>{"comtest 10", "version"}));
    EXPECT_FALSE(bench.view.Visible(kIdcInfoCheckDone));
    ExpectFailedUpgrade(bench);
  }
}

TEST(Sizes, TheWholeFileMustFitTheFlashLikeAPlan) {
  constexpr std::uint32_t kFlash = 512 * 1024;  // flash type 1
  for (const std::uint32_t size : {kFlash, kFlash + 1}) {
    SCOPED_TRACE(size);
    sim::SimConfig config = Receiver();
    config.flashType = 1;
    config.flashSize = kFlash;
    SimBench bench(config);
    bench.LoadImage(CImageBuilder()
                        .Block(0x00FF0000, "loader", PseudoRandomBytes(2500, 1))
                        .Trailing(Bytes(size - 2500 - 128, 0xA5))
                        .Build());
    ASSERT_EQ(bench.ChooseType(1), 1);  // a one-block image: "allcode", then the whole file
    ASSERT_TRUE(bench.sheet.m_bWholeImage);

    ASSERT_EQ(bench.Upgrade(), 1);
    EXPECT_TRUE(bench.view.Boxes().empty());
    if (size == kFlash) {
      EXPECT_EQ(bench.Commands().back(), "burn");
      continue;
    }
    EXPECT_EQ(bench.Commands(), (std::vector<std::string>{"comtest 10", "version"}));
    ExpectFailedUpgrade(bench);
  }
}

}  // namespace
}  // namespace stb::test
