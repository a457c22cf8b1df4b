#include "tests/protocol/sim_bench.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <thread>

#include <gtest/gtest.h>

#include "base/ui_ids.h"
#include "image/image_builder.h"
#include "protocol/dump.h"
#include "protocol/file_choice.h"
#include "protocol/upgrade_plan.h"
#include "run/upgrade_worker.h"

namespace stb::test {

namespace {

std::uint32_t Be32(const Bytes& b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) |
         (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}

struct ChainEntry {
  std::size_t offset;
  std::uint32_t length, next;
};

// The chain of block headers from offset 0, as the image format lays it out.
std::vector<ChainEntry> Chain(const Bytes& bytes) {
  std::vector<ChainEntry> chain;
  std::size_t at = 0;
  while (at + 128 <= bytes.size() && Be32(bytes, at) != 0xFFFFFFFF) {
    chain.push_back({at, Be32(bytes, at + 4), Be32(bytes, at + 8)});
    if (chain.back().next == 0) break;
    at += chain.back().next;
  }
  return chain;
}

void Put(Bytes& flash, std::size_t at, const Bytes& from, std::size_t fromAt, std::size_t count) {
  ASSERT_LE(at + count, flash.size());
  ASSERT_LE(fromAt + count, from.size());
  std::copy_n(from.begin() + static_cast<long>(fromAt), count,
              flash.begin() + static_cast<long>(at));
}

}  // namespace

void WizardStandIn::Post(Window to, unsigned message) {
  RecordingView::Post(to, message);
  if (to == Window::Page2 && message == WM_TRANSFER_DONE && releaseBurn && sheet != nullptr)
    SignalBurnEvent(*sheet);
}

SimBench::SimBench(sim::SimConfig config, Timing timing) : receiver(std::move(config)) {
  view.sheet = &sheet;
  sheet.m_pView = &view;
  sheet.m_Run.SetTiming(timing);
  sheet.m_Page1.m_strPortDevice = receiver.DevicePath();
}

SimBench::~SimBench() { sheet.StopWorker(); }

void SimBench::LoadImage(const Bytes& image) {
  const std::string path = Path("image.bin");
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()),
             static_cast<std::streamsize>(image.size()));
  ASSERT_EQ(ChooseImageFile(sheet, path), FileChoice::Loaded);
}

int SimBench::ChooseType(int position) {
  sheet.m_Page1.m_bUpgradeMode = 1;
  sheet.m_Page1.m_bDumpMode = 0;
  sheet.m_Page1.m_nType = position;
  return ApplyUpgradeType(sheet);
}

int SimBench::Upgrade() { return UpgradeThreadProc(sheet); }

int SimBench::Dump(const std::string& name) {
  sheet.m_Page1.m_bUpgradeMode = 0;
  sheet.m_Page1.m_bDumpMode = 1;
  sheet.m_Page1.m_strPath = Path(name);
  if (PrepareDumpFile(sheet) != 1) return 0;
  return DumpThreadProc(sheet);
}

Bytes SimBench::ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> SimBench::MonitorEvents() const { return receiver.Log().Events(); }

std::vector<std::string> SimBench::Commands() const {
  std::vector<std::string> commands;
  for (const std::string& e : MonitorEvents())
    if (e.rfind("command ", 0) == 0) commands.push_back(e.substr(8));
  return commands;
}

Bytes SimBench::HostBytes() const { return receiver.Log().ReceivedBytes(); }

void ExpectFailedUpgrade(const SimBench& bench) {
  const RecordingView& view = bench.view;
  EXPECT_TRUE(view.Visible(kIdcTransferFailed));
  EXPECT_TRUE(view.Enabled(kBtnBack));
  EXPECT_FALSE(view.Enabled(kBtnNext));
  EXPECT_FALSE(view.Enabled(kBtnFinish));
  EXPECT_TRUE(view.Enabled(kBtnCancel));
  EXPECT_FALSE(bench.sheet.m_Port.IsOpen());
  EXPECT_FALSE(bench.sheet.m_pStbBlocks);
  EXPECT_FALSE(bench.sheet.m_pPlan);
  EXPECT_TRUE(view.Posts().empty() || view.Posts().back().second != WM_BURN_DONE);
}

void ExpectNoTransfer(const SimBench& bench) {
  for (const std::string& c : bench.Commands()) {
    EXPECT_NE(c, "address 0");
    EXPECT_NE(c.rfind("transfer", 0), 0u) << c;
    EXPECT_NE(c.rfind("move", 0), 0u) << c;
  }
}

Bytes ExpectedFlash(const Bytes& before, const Bytes& image, std::uint32_t allcodeLength,
                    UpgradeKind kind, int block) {
  Bytes flash = before;
  if (kind == UpgradeKind::WholeFile) {
    Put(flash, 0, image, 0, image.size());
    return flash;
  }
  const auto blocks = Chain(image);
  const auto kept = Chain(before);
  Put(flash, 0, image, 0, allcodeLength + 16);
  for (std::size_t j = 1; j < blocks.size(); ++j) {
    const ChainEntry& b = blocks[j];
    if (kind == UpgradeKind::Allcode || static_cast<int>(j) == block) {
      Put(flash, b.offset, image, b.offset, b.length + 16);
    } else {
      const ChainEntry& k = kept.at(j);
      Put(flash, b.offset, before, k.offset, k.next != 0 ? k.next : k.length + 16);
    }
  }
  return flash;
}

Bytes SampleImage(std::uint32_t seed) {
  return CImageBuilder()
      .Block(0x00FF0000, "loader", PseudoRandomBytes(2500, seed))
      .BlockOfSize(ComplementId(0x01, 1), "maincode", 9000, seed + 1)
      .Gap(300)
      .BlockOfSize(ComplementId(0x02, 1), "fonts", 4000, seed + 2)
      .BlockOfSize(ComplementId(0x03, 1), "settings", 700, seed + 3)
      .Build();
}

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::size_t CountOf(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

bool Contains(const Bytes& haystack, std::string_view needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(),
                     [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); }) !=
         haystack.end();
}

}  // namespace stb::test
