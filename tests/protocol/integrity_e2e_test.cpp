// One flipped bit on the line never ends a run in a false success: a dump block's address, the
// dump's total and the burn's records, each damaged by the simulated receiver's one-shot flip,
// with and without the parity error a real line would show; a dump without progress and a line
// whose every byte is damaged end with a message in bounded time.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "base/texts.h"
#include "base/ui_ids.h"
#include "image/image_builder.h"
#include "protocol/dump.h"
#include "protocol/dump_ledger.h"
#include "run/upgrade_worker.h"
#include "tests/protocol/sim_bench.h"

namespace stb::test {
namespace {

constexpr std::uint32_t kDumpFlash = 64 * 1024;
constexpr std::string_view kEarlier = "the previous dump";

// Data in every kilobyte but the last, which is erased: 63 data blocks of 1036 bytes on the line,
// then a blank one.
sim::SimConfig DumpReceiver(std::optional<sim::BitFlip> flip) {
  sim::SimConfig config;
  config.flashType = 3;
  config.flashSize = kDumpFlash;
  config.flash = PseudoRandomBytes(kDumpFlash - 1024, 21);
  config.faults.flip = std::move(flip);
  return config;
}

// The flip of one bit of a data block's address as it goes to the host, counted in the answer to
// "dump": the total takes 4 bytes, each data block 1036.
sim::BitFlip AddressFlip(unsigned block, unsigned bit, bool parityError = false) {
  return sim::BitFlip{"dump", 4 + 1036 * block + 3, bit, false, parityError};
}

void WriteEarlierFile(const std::string& path) { std::ofstream(path) << kEarlier; }

std::string Content(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(DumpIntegrity, ADamagedAddressNeverEndsInAFileThatIsNotTheFlash) {
  // The flip's numbers, not a BitFlip: GCC 12 at -O3 misreads the string inside a BitFlip in an
  // array of aggregates as maybe uninitialized.
  struct Case {
    const char* what;
    unsigned block;  // whose address is damaged
    unsigned bit;
    bool parityError;
    int result;           // of the dump run
    std::string message;  // the one box, if any
  };
  const Case cases[] = {
      // Block 5 as block 1: once the old host wrote it over kilobyte 1 and went on to a success.
      {"onto a kilobyte already stored", 5, 2, false, 0,
       std::string(text::kDumpConflictPrefix) + "1" + std::string(text::kDumpConflictSuffix)},
      // Block 31 as block 63, the last, on a line with parity: rejected and sent again. Without
      // parity nothing in the protocol tells it from a receiver that sends 63 before 31 with the
      // same bytes (README, "On a noisy line").
      {"ahead, onto the last kilobyte, with the parity error", 31, 5, true, 1, ""},
      // Block 3 as block 131, beyond the 64 KiB: answered 'E', never written.
      {"beyond the total", 3, 7, false, 1, ""},
      // On a line with parity the flip shows: the block is rejected before its address is used.
      {"with the parity error a real line shows", 5, 2, true, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SimBench bench(DumpReceiver(AddressFlip(c.block, c.bit, c.parityError)));
    WriteEarlierFile(bench.Path("dump.bin"));
    EXPECT_EQ(bench.Dump(), c.result) << bench.sheet.m_failure.Text();
    const Bytes file = SimBench::ReadFile(bench.Path("dump.bin"));
    const auto boxes = bench.view.Boxes();
    if (c.result == 1) {
      EXPECT_EQ(file, bench.receiver.Flash()) << "exactly the flash, at its size";
      EXPECT_TRUE(boxes.empty());
      continue;
    }
    EXPECT_EQ(Content(file), kEarlier);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, c.message);
    EXPECT_EQ(boxes[0].caption, text::kError);
    EXPECT_EQ(
        bench.sheet.m_failure.Text().rfind("unloading: expected kilobyte 1 with the bytes", 0), 0u)
        << bench.sheet.m_failure.Text();
  }
}

// On a noisy line with parity, damaged bytes only cost blocks sent again, however many of them
// a block has.
TEST(DumpIntegrity, DamagedBytesOnANoisyLineOnlyCostResends) {
  sim::SimConfig config = DumpReceiver(std::nullopt);
  config.faults.noise = {0.0003, 0.0, sim::NoiseDirection::FromReceiver, /*flipsShow=*/true};
  config.seed = 5;
  SimBench bench(config);
  ASSERT_EQ(bench.Dump(), 1) << bench.sheet.m_failure.Text();
  EXPECT_EQ(SimBench::ReadFile(bench.Path("dump.bin")), bench.receiver.Flash());
  EXPECT_GT(bench.sheet.m_Port.Counts().damaged, 0u);
  const auto events = bench.MonitorEvents();
  EXPECT_TRUE(std::any_of(events.begin(), events.end(), [](const std::string& e) {
    return e.rfind("dump ack E ", 0) == 0;
  })) << "damaged blocks were answered 'E'";
}

TEST(DumpIntegrity, ADamagedTotalFailsAndKeepsTheEarlierFile) {
  struct Case {
    const char* what;
    unsigned byte, bit;
    bool parityError;
    std::string box;     // the one message box, if any
    std::string reason;  // how the failure's reason begins
    bool blocksAsked;
  };
  // 256 KiB is 00 04 00 00.
  const Case cases[] = {
      {"to 0, with the parity error", 1, 2, true, "",
       "unloading: expected the dump's total (4 bytes), but", false},
      {"to more than any flash", 0, 0, false,
       std::string(text::kDumpTotalPrefix) + std::to_string(0x01040000) +
           std::string(text::kDumpTotalSuffix),
       "unloading: expected a flash size as the dump's total", false},
      // The receiver's blocks end a byte short of it: no block comes for the last byte.
      {"to 256 KiB and a byte", 3, 0, false, "",
       "unloading: expected a block's address and length (8 bytes), but", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim::SimConfig config = DumpReceiver(sim::BitFlip{"dump", c.byte, c.bit, false, c.parityError});
    config.flashSize = 256 * 1024;
    SimBench bench(config);
    WriteEarlierFile(bench.Path("dump.bin"));
    EXPECT_EQ(bench.Dump(), 0);
    EXPECT_EQ(Content(SimBench::ReadFile(bench.Path("dump.bin"))), kEarlier);
    const auto boxes = bench.view.Boxes();
    ASSERT_EQ(boxes.size(), c.box.empty() ? 0u : 1u);
    if (!c.box.empty()) {
      EXPECT_EQ(boxes[0].text, c.box);
    }
    EXPECT_EQ(bench.sheet.m_failure.Text().rfind(c.reason, 0), 0u) << bench.sheet.m_failure.Text();
    const Bytes host = bench.HostBytes();
    EXPECT_EQ(std::count(host.begin(), host.end(), 'H') > 0, c.blocksAsked);
  }
}

TEST(DumpIntegrity, ADumpWithoutProgressEndsWithAMessage) {
  sim::SimConfig config = DumpReceiver(std::nullopt);
  config.faults.dumpBadCrcBlock = 2;
  config.faults.dumpBadCrcTimes = 1000;  // a block that never comes right
  SimBench bench(config);
  WriteEarlierFile(bench.Path("dump.bin"));
  EXPECT_EQ(bench.Dump(), 0);
  EXPECT_EQ(Content(SimBench::ReadFile(bench.Path("dump.bin"))), kEarlier);
  const auto boxes = bench.view.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, text::kDumpNoProgress);
  EXPECT_EQ(bench.sheet.m_failure.Text(),
            "unloading: expected new bytes of the flash, but kilobyte 2 (as its address came) "
            "rejected " +
                std::to_string(kMaxRejectionsInARow) + " times in a row");
}

// The burn's answer to "burn": 'O', then "B0064KB" for the 64 KiB flash, then 'F'; with the burn
// error after 16 KiB, "B0016KB" and then 'E' "X00F1B2Y".
TEST(BurnIntegrity, ADamagedReportNeverEndsAsASuccess) {
  // The flip's numbers in the answer to "burn", not a BitFlip (see above).
  struct Case {
    const char* what;
    unsigned byte;
    unsigned bit;
    bool parityError;
    bool burnError;
    std::string reason;  // how the failure's reason begins
  };
  const Case cases[] = {
      // 'B' 0x42 and 'F' 0x46 are one bit apart: the old host took the burn for finished.
      {"'B' damaged into 'F'", 1, 2, false, false,
       "writing flash: expected nothing after the 'F' that ends the report, but the rest of a 'B' "
       "record came (30 30 36 34 4B 42)"},
      {"'B' damaged into 'F' with a parity error", 1, 2, true, false,
       "writing flash: expected a status record ('B', 'F' or 'E'), but a byte came with a parity"},
      // 'E' 0x45 damaged into 'D' would be passed over up to the 'F' in its address: only the
      // parity the line carries (or reading the flash back) tells.
      {"'E' damaged, an 'F' in its address, with a parity error", 8, 0, true, true,
       "writing flash: expected a status record ('B', 'F' or 'E'), but a byte came with a parity"},
      {"a digit of 'B' damaged with a parity error", 3, 6, true, false,
       "writing flash: expected the 6 bytes of a 'B' record, but"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim::SimConfig config;
    config.flashType = 5;
    config.flashSize = 64 * 1024;
    config.flash = SampleImage(100);
    config.faults.flip = sim::BitFlip{"burn", c.byte, c.bit, false, c.parityError};
    if (c.burnError) config.faults.burnError = sim::BurnError{16, "00F1B2"};
    SimBench bench(config);
    bench.LoadImage(SampleImage(7));
    ASSERT_EQ(bench.ChooseType(0), 1);
    ASSERT_EQ(bench.Upgrade(), 1);
    const auto boxes = bench.view.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, text::kBurnReportDamaged);
    EXPECT_EQ(boxes[0].caption, text::kError);
    EXPECT_TRUE(bench.view.Visible(kIdcBurnFailed));
    EXPECT_FALSE(bench.view.Visible(kIdcBurnSucceeded));
    EXPECT_NE(bench.view.Posts().back().second, static_cast<unsigned>(WM_BURN_DONE));
    EXPECT_EQ(bench.sheet.m_failure.Text().rfind(c.reason, 0), 0u) << bench.sheet.m_failure.Text();
  }
}

// A receiver whose line runs at odd parity: every byte arrives with a parity error, and no
// handshake can succeed. A host that ignores parity would take it.
TEST(LineIntegrity, ALineOnWhichEveryByteIsDamagedEndsTheRunWithOneMessage) {
  sim::SimConfig config = DumpReceiver(std::nullopt);
  config.faults.oddParity = true;
  SimBench bench(config);
  bench.sheet.m_Page1.m_bUpgradeMode = 0;
  bench.sheet.m_Page1.m_bDumpMode = 1;
  bench.sheet.m_Page1.m_strPath = bench.Path("dump.bin");
  ASSERT_EQ(PrepareDumpFile(bench.sheet), 1);
  ASSERT_EQ(OnStartWorker(bench.sheet), 1);
  // A handful of attempts, then one message about the line settings.
  ASSERT_TRUE(WaitUntil([&] { return bench.view.Enabled(kBtnBack); }, 30000));
  bench.sheet.StopWorker();
  const auto boxes = bench.view.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, text::kLineSettingsWrong);
  EXPECT_EQ(bench.sheet.m_failure.Text(),
            "port check: expected the echoes of the handshake, but only bytes with parity or "
            "framing errors came, 8 attempts in a row");
  EXPECT_FALSE(bench.view.Visible(kIdcPortCheckDone));
}

}  // namespace
}  // namespace stb::test
