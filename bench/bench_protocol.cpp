// Prints figures of whole runs against the simulated receiver in paced mode (every byte costs its
// wire time at 115200 baud, 11 bits), with the protocol's default timing:
//  (a) an "allcode" upgrade of a 96 KiB image, from the connect phase to the end of the burn;
//  (b) a dump of a 128 KiB flash, half data and half erased.
// For each: wall time, the time the host's bytes and the receiver's data alone need on the wire
// (echoes, replies and the default pauses come on top), and the CPU time of the host's thread (the
// simulator runs on a thread of its own and is not counted). Target: the host's CPU below 5 % of
// one core, since it spends the run waiting for the line.
// Usage: bench_protocol
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "base/ui_ids.h"
#include "image/image_builder.h"
#include "protocol/dump.h"
#include "protocol/file_choice.h"
#include "protocol/upgrade_plan.h"
#include "run/upgrade_worker.h"
#include "sim/sim_receiver.h"
#include "state/upgrade_state.h"
#include "tests/support/temp_folder.h"

namespace {

using Clock = std::chrono::steady_clock;

double ThreadCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Answers as a wizard would: the burn starts as soon as the transfer is done; boxes get OK.
class BenchView : public stb::IWizardView {
 public:
  void ShowControl(int, bool) override {}
  void SetText(int, std::string_view) override {}
  void SetProgressRange(int, int, int) override {}
  void SetProgressPos(int, int) override {}
  void EnableButton(int, bool) override {}
  int ShowMessageBox(stb::BoxOwner, std::string_view text, std::string_view, unsigned) override {
    std::fprintf(stderr, "message: %.*s\n", static_cast<int>(text.size()), text.data());
    return stb::kIdOk;
  }
  void Post(stb::Window to, unsigned message) override {
    if (to == stb::Window::Page2 && message == stb::WM_TRANSFER_DONE) stb::SignalBurnEvent(*sheet);
  }
  stb::CUpgradeState* sheet = nullptr;
};

constexpr double kByteSeconds = 11.0 / 115200.0;

void Report(const char* what, double wall, double wireBytes, double cpu) {
  const double wire = wireBytes * kByteSeconds;
  std::printf(
      "%-8s wall %6.2f s   data on the wire alone %6.2f s (%3.0f %% of the wall time)   host CPU "
      "%5.3f s (%4.2f %% of one core; target < 5 %%)\n",
      what, wall, wire, 100.0 * wire / wall, cpu, 100.0 * cpu / wall);
}

}  // namespace

int main() {
  const stb::test::TempFolder dir("bench_protocol");

  stb::sim::SimConfig config;
  config.flashType = 5;
  config.flashSize = 128 * 1024;
  config.paced = true;
  config.keepWireInMemory = false;
  stb::sim::SimReceiver receiver(config);

  BenchView view;
  stb::CUpgradeState sheet;
  view.sheet = &sheet;
  sheet.m_pView = &view;
  sheet.m_Page1.m_strPortDevice = receiver.DevicePath();

  // (a) Upgrade: four blocks, 96 KiB of data in all.
  const auto image = stb::CImageBuilder()
                         .BlockOfSize(0x00FF0000, "loader", 8 * 1024, 1)
                         .BlockOfSize(stb::ComplementId(0x01, 1), "maincode", 64 * 1024, 2)
                         .BlockOfSize(stb::ComplementId(0x02, 1), "fonts", 16 * 1024, 3)
                         .BlockOfSize(stb::ComplementId(0x03, 1), "settings", 8 * 1024, 4)
                         .Build();
  const std::string imagePath = dir.Path("image.bin");
  std::ofstream(imagePath, std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()),
             static_cast<std::streamsize>(image.size()));
  if (stb::ChooseImageFile(sheet, imagePath) != stb::FileChoice::Loaded) return 1;
  sheet.m_Page1.m_nType = 0;
  if (stb::ApplyUpgradeType(sheet) != 1) return 1;

  double cpu = ThreadCpuSeconds();
  auto start = Clock::now();
  stb::UpgradeThreadProc(sheet);
  double wall = std::chrono::duration<double>(Clock::now() - start).count();
  if (receiver.Counters().burns != 1) {
    std::fprintf(stderr, "the upgrade did not complete\n");
    return 1;
  }
  // Sent: entry 0's span and every block, each with a CRC per frame of 1024.
  double sent = 0;
  for (int k = 0; k < sheet.m_nImageBlocks; ++k) {
    const double n = sheet.m_aImageBlocks[static_cast<std::size_t>(k)].length + 16.0;
    sent += n + 4.0 * ((n + 1023) / 1024);
  }
  Report("upgrade", wall, sent, ThreadCpuSeconds() - cpu);
  sheet.m_Port.Close();

  // (b) Dump: the flash now holds the image's 96 KiB and 32 KiB erased.
  sheet.m_Page1.m_bUpgradeMode = 0;
  sheet.m_Page1.m_bDumpMode = 1;
  sheet.m_Page1.m_strPath = dir.Path("dump.bin");
  if (stb::PrepareDumpFile(sheet) != 1) return 1;
  cpu = ThreadCpuSeconds();
  start = Clock::now();
  const int dumped = stb::DumpThreadProc(sheet);
  wall = std::chrono::duration<double>(Clock::now() - start).count();
  if (dumped != 1) {
    std::fprintf(stderr, "the dump did not complete\n");
    return 1;
  }
  // Per block: 'H', header, data (or the marker), CRC, acknowledgement.
  const auto flash = receiver.Flash();
  double moved = 0;
  for (std::size_t at = 0; at < flash.size(); at += 1024) {
    bool blank = true;
    for (std::size_t i = at; i < at + 1024 && blank; ++i) blank = flash[i] == 0xFF;
    moved += 1 + 8 + (blank ? 12 : 1024 + 4) + 9;
  }
  Report("dump", wall, moved, ThreadCpuSeconds() - cpu);

  return 0;
}
