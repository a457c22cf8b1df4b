// Whole dumps from the simulated receiver: blank and data blocks, rejected blocks, blocks out of
// order, announced lengths that do not fit, any total up to the largest flash, and a failed dump
// that keeps the file the user had.
#include <gtest/gtest.h>

#include <fstream>

#include "base/texts.h"
#include "base/ui_ids.h"
#include "image/image_builder.h"
#include "protocol/dump.h"
#include "run/upgrade_worker.h"
#include "tests/protocol/sim_bench.h"

namespace stb::test {
namespace {

using namespace std::string_view_literals;

constexpr std::uint32_t kFlashSize = 48 * 1024;

// Data at the start, erased flash after it: both kinds of block.
sim::SimConfig Receiver() {
  sim::SimConfig config;
  config.flashType = 3;
  config.flashSize = kFlashSize;
  config.flash = PseudoRandomBytes(20000, 11);
  return config;
}

void ExpectFinishedDump(const SimBench& bench) {
  const RecordingView& view = bench.view;
  EXPECT_TRUE(view.Visible(kIdcLoadDone));
  EXPECT_TRUE(view.Enabled(kBtnFinish));
  EXPECT_TRUE(view.Enabled(kBtnBack));
  EXPECT_FALSE(view.Enabled(kBtnCancel));
  EXPECT_FALSE(bench.sheet.m_Port.IsOpen());
  EXPECT_TRUE(view.Posts().empty());
}

TEST(Dump, ReadsTheWholeFlashWhateverTheReceiverDoesWithItsBlocks) {
  struct Case {
    const char* name;
    sim::SimFaults faults;
    Timing timing;
    unsigned rejected;  // blocks answered 'E'
  };
  sim::SimFaults none, badCrc, shuffled, tooLong, tooShort;
  badCrc.dumpBadCrcBlock = 1;
  shuffled.dumpShuffle = true;
  tooLong.dumpBadLength = sim::DumpBadLength{5, 2000};
  tooShort.dumpBadLength = sim::DumpBadLength{5, 8};
  const Case cases[] = {
      {"in order, default timing", none, Timing{}, 0},
      {"a block with a bad CRC", badCrc, kQuick, 1},
      {"blocks out of order", shuffled, kQuick, 0},
      {"a block longer than the buffer", tooLong, kQuick, 1},
      {"a block shorter than the marker", tooShort, kQuick, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::SimConfig config = Receiver();
    config.faults = c.faults;
    SimBench bench(config, c.timing);
    ASSERT_EQ(bench.Dump(), 1);
    EXPECT_EQ(SimBench::ReadFile(bench.Path("dump.bin")), bench.receiver.Flash());
    ExpectFinishedDump(bench);
    EXPECT_EQ(bench.view.ProgressPos(kIdcLoadProgress), 100);

    // The receiver takes the last acknowledgement after the host has finished.
    ASSERT_TRUE(bench.receiver.Log().WaitForEvent("dump done", std::chrono::seconds(5)));
    const auto events = bench.MonitorEvents();
    std::size_t accepted = 0, rejected = 0;
    for (const std::string& e : events) {
      accepted += e.rfind("dump ack O ", 0) == 0;
      rejected += e.rfind("dump ack E ", 0) == 0;
    }
    EXPECT_EQ(accepted, kFlashSize / 1024);
    EXPECT_EQ(rejected, c.rejected);
    EXPECT_EQ(CountOf(events, "dump ack malformed"), 0u);
    // The acknowledgements of the block at address 1 as they went out.
    const Bytes host = bench.HostBytes();
    EXPECT_TRUE(Contains(host, "\x4F\x00\x00\x00\x01\xFF\x11\x89\x67"sv));
    EXPECT_EQ(Contains(host, "\x45\x00\x00\x00\x01\x2C\xE2\x41\x7B"sv),
              c.faults.dumpBadCrcBlock == 1u);
  }
}

// Any total up to the largest flash is a dump: 0 an empty file (with a warning), others what the
// receiver's blocks cover, the last one short.
TEST(Dump, AnyTotalUpToTheLargestFlashIsDumped) {
  for (const std::uint32_t total : {0u, 50u, 3000u}) {
    SCOPED_TRACE(total);
    sim::SimConfig config = Receiver();
    config.faults.dumpTotal = total;
    SimBench bench(config, kQuick);
    ASSERT_EQ(bench.Dump(), 1) << bench.sheet.m_failure.Text();
    const Bytes flash = bench.receiver.Flash();
    EXPECT_EQ(SimBench::ReadFile(bench.Path("dump.bin")),
              Bytes(flash.begin(), flash.begin() + total));
    ExpectFinishedDump(bench);
    const auto boxes = bench.view.Boxes();
    ASSERT_EQ(boxes.size(), total == 0 ? 1u : 0u);
    if (total == 0) {
      EXPECT_EQ(boxes[0].text, text::kDumpEmpty);
      EXPECT_EQ(boxes[0].caption, text::kWarning);
      const Bytes host = bench.HostBytes();
      EXPECT_EQ(std::string(host.end() - 5, host.end()), "dump\r") << "no block was asked for";
    }
  }
}

// More than any flash holds is damage: no block is asked for, the earlier file is kept.
TEST(Dump, ATotalBeyondTheLargestFlashFailsWithoutAskingForABlock) {
  const std::uint32_t total = 2049u * 1024;
  sim::SimConfig config = Receiver();
  config.faults.dumpTotal = total;
  SimBench bench(config);
  EXPECT_EQ(bench.Dump(), 0);
  EXPECT_FALSE(std::filesystem::exists(bench.Path("dump.bin")));
  const auto boxes = bench.view.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, std::string(text::kDumpTotalPrefix) + std::to_string(total) +
                               std::string(text::kDumpTotalSuffix));
  EXPECT_TRUE(bench.view.Enabled(kBtnBack));
  EXPECT_FALSE(bench.view.Visible(kIdcLoadDone));
  const Bytes host = bench.HostBytes();
  ASSERT_GE(host.size(), 6u);
  EXPECT_EQ(std::string(host.end() - 6, host.end()), "dump\r\r")
      << "no block was asked for; a line end leaves the receiver listening";
}

TEST(Dump, AFailedDumpKeepsTheFileTheUserHad) {
  sim::SimConfig config = Receiver();
  config.paced = true;  // slow enough to be stopped half-way
  SimBench bench(config);
  const std::string path = bench.Path("dump.bin");
  std::ofstream(path) << "the previous dump";
  bench.sheet.m_Page1.m_bUpgradeMode = 0;
  bench.sheet.m_Page1.m_bDumpMode = 1;
  bench.sheet.m_Page1.m_strPath = path;
  ASSERT_EQ(PrepareDumpFile(bench.sheet), 1);
  ASSERT_EQ(OnStartWorker(bench.sheet), 1);
  ASSERT_TRUE(bench.receiver.Log().WaitForEvent("dump ack O 3", std::chrono::seconds(20)));

  bench.sheet.StopWorker();
  const Bytes kept = SimBench::ReadFile(path);
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "the previous dump");
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(bench.m_dir.Root()))
    ++files;
  EXPECT_EQ(files, 1u) << "the partial dump is gone";
  EXPECT_TRUE(bench.view.Enabled(kBtnBack));
  EXPECT_FALSE(bench.view.Enabled(kBtnCancel));
  EXPECT_FALSE(bench.view.Visible(kIdcLoadDone));
}

TEST(Dump, ADumpThatCannotBePutInPlaceFails) {
  SimBench bench(Receiver());
  const std::string path = bench.Path("dump.bin");
  bench.sheet.m_Page1.m_bUpgradeMode = 0;
  bench.sheet.m_Page1.m_bDumpMode = 1;
  bench.sheet.m_Page1.m_strPath = path;
  ASSERT_EQ(PrepareDumpFile(bench.sheet), 1);
  // Something else takes the name meanwhile: a folder that is not empty cannot be replaced.
  std::filesystem::create_directory(path);
  std::ofstream(path + "/keep") << "x";

  EXPECT_EQ(DumpThreadProc(bench.sheet), 0);
  EXPECT_TRUE(std::filesystem::exists(path + "/keep"));
  EXPECT_FALSE(bench.view.Visible(kIdcLoadDone));
  EXPECT_TRUE(bench.view.Enabled(kBtnBack));
  EXPECT_FALSE(bench.view.Enabled(kBtnFinish));
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(bench.m_dir.Root()))
    ++entries;
  EXPECT_EQ(entries, 1u) << "no temporary file is left behind";
}

TEST(Dump, NextRefusesAMissingPathAndAFolderThatCannotBeWritten) {
  SimBench bench(Receiver());
  struct Case {
    std::string path;
    std::string_view box;
    std::string pathAfter;
  };
  const std::string unwritable = bench.Path("no-such-folder/dump.bin");
  const Case cases[] = {
      {"", text::kSpecifyFile, ""},
      {unwritable, text::kCanNotOpenFile, ""},
  };
  for (const Case& c : cases) {
    bench.sheet.m_Page1.m_strPath = c.path;
    const std::size_t before = bench.view.Boxes().size();
    EXPECT_EQ(PrepareDumpFile(bench.sheet), 0);
    const auto boxes = bench.view.Boxes();
    ASSERT_EQ(boxes.size(), before + 1);
    EXPECT_EQ(boxes.back().text, c.box);
    EXPECT_EQ(boxes.back().caption, text::kWarning);
    EXPECT_EQ(boxes.back().style, kMbOk | kMbIconExclamation);
    EXPECT_EQ(bench.sheet.m_Page1.m_strPath, c.pathAfter);
  }
}

}  // namespace
}  // namespace stb::test
