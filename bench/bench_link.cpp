// bench_link: how close stbflash comes to the protocol's floor on a paced line, and what it costs
// the host. Each case starts `stbsim --paced` (every byte takes its wire time at 115200 baud) as
// a separate process, runs stbflash as another, and prints:
//   wall      the run's time;
//   floor     the least time the protocol allows: every byte that crossed, both directions, at
//             11 bits per character, plus every pause the protocol asks for (counted by stbflash),
//             less the 10 ms pause after each upgrade frame: it starts once the frame is handed to
//             the line and ends before the frame (1028 bytes, 98 ms) has left, so it costs nothing;
//   ratio     floor / wall (1.00 is the line's limit);
//   payload   flash bytes moved per second of wall time;
//   cpu       stbflash's user + system CPU seconds / wall seconds (one core = 100 %);
//   cpu/st    the same shared among the stations of the run.
// Cases: an upgrade of a 2 MiB image ("allcode + bootloader"), a dump of a 2 MiB flash, and the
// same upgrade on 4 and on 16 receivers at once (wall compared with the single one, when it ran).
// Nothing is asserted.
//
// Arguments pick cases ("upgrade", "dump", "four", "sixteen"; all without). STB_BENCH_STBFLASH and
// STB_BENCH_STBSIM run other builds of the two programs, to compare one build with another.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "image/image_block.h"
#include "image/image_builder.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kSecondsPerByte = 11.0 / 115200.0;
constexpr std::uint32_t kFlashBytes = 2 * 1024 * 1024;

using stb::test::ChildProcess;
using stb::test::ChildStreams;
using stb::test::Redirect;

std::string Program(const char* variable, const char* built) {
  const char* chosen = std::getenv(variable);
  return chosen != nullptr && *chosen != '\0' ? chosen : built;
}

// A paced simulated receiver with a 2 MiB flash in a file of its own.
struct Receiver {
  std::string out;
  ChildProcess process;
  std::string device;

  Receiver(const stb::test::TempFolder& folder, int n)
      : out(folder.Path("stbsim-" + std::to_string(n) + ".out")),
        process({Program("STB_BENCH_STBSIM", STBSIM_PATH), "--paced", "--flash-type", "12",
                 "--flash-size", std::to_string(kFlashBytes), "--flash",
                 folder.Path("flash-" + std::to_string(n) + ".bin")},
                ChildStreams{Redirect::Null(), Redirect::ToFile(out)}) {
    for (int i = 0; i < 100 && device.empty(); ++i) {
      std::ifstream in(out);
      std::getline(in, device);
      if (device.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (device.empty()) throw std::runtime_error("stbsim gave no device");
  }
  ~Receiver() {
    process.Signal(SIGTERM);
    process.Wait();
  }
};

struct Run {
  double wall = 0;
  double cpu = 0;
  int exitCode = -1;
  double pauses = 0;
  std::uint64_t bytes = 0;  // both directions, all stations
};

Run RunStbflash(const std::vector<std::string>& args, const stb::test::TempFolder& folder) {
  const std::string stats = folder.Path("stats.txt");
  std::vector<std::string> argv{Program("STB_BENCH_STBFLASH", STBFLASH_PATH)};
  argv.insert(argv.end(), args.begin(), args.end());
  argv.insert(argv.begin() + 2, {"--quiet", "--stats", stats});
  const auto start = Clock::now();
  ChildProcess stbflash(
      argv, ChildStreams{Redirect::Null(), Redirect::ToFile(folder.Path("stbflash.out"))});
  const stb::test::ChildExit exit = stbflash.Wait();
  Run run;
  run.wall = std::chrono::duration<double>(Clock::now() - start).count();
  run.cpu = exit.cpu.count();
  run.exitCode = exit.code;
  std::ifstream in(stats);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string port, key;
    std::uint64_t pausesUs = 0, to = 0, from = 0;
    fields >> port >> key >> pausesUs >> key >> to >> key >> from;
    run.pauses =
        std::max(run.pauses, static_cast<double>(pausesUs) / 1e6);  // stations run side by side
    run.bytes += to + from;
  }
  return run;
}

// Frames of an upgrade: at most 1024 bytes each; each is followed by a 10 ms pause spent while
// the frame is still on the wire.
double OverlappedFramePauses(std::uint64_t payload) {
  return static_cast<double>((payload + 1023) / 1024) * 0.010;
}

void Print(const char* name, const Run& run, std::uint64_t payload, int stations,
           double overlappedPauses) {
  const double floor =
      static_cast<double>(run.bytes) / stations * kSecondsPerByte + run.pauses - overlappedPauses;
  const double cpu = 100.0 * run.cpu / run.wall;
  std::printf("%-28s %5d %8.1f %8.1f %6.3f %10.0f %7.2f%% %7.3f%%\n", name, run.exitCode, run.wall,
              floor, floor / run.wall, static_cast<double>(payload) * stations / run.wall, cpu,
              cpu / stations);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> chosen(argv + 1, argv + argc);
  const auto wanted = [&chosen](const std::string& name) {
    return chosen.empty() || std::find(chosen.begin(), chosen.end(), name) != chosen.end();
  };
  const stb::test::TempFolder folder("bench_link");
  // A 2 MiB chain: a loader and seven blocks, 256 KiB each.
  stb::CImageBuilder builder;
  const std::uint32_t data = 256 * 1024 - stb::kBlockHeaderSize;
  builder.BlockOfSize(0x00FF0001u, "loader", data, 1);
  for (std::uint8_t i = 1; i < 8; ++i)
    builder.BlockOfSize(stb::ComplementId(i, 1), "block" + std::to_string(i), data, i + 1u);
  const std::string image = folder.Path("image.bin");
  builder.WriteTo(image);
  const std::uint64_t imageBytes = fs::file_size(image);

  std::printf("%-28s %5s %8s %8s %6s %10s %8s %8s\n", "case", "exit", "wall s", "floor s", "ratio",
              "payload/s", "cpu", "cpu/st");
  Run single;
  if (wanted("upgrade") || wanted("dump")) {
    // The dump reads the image back, whether or not the upgrade ran before it.
    fs::copy_file(image, folder.Path("flash-0.bin"), fs::copy_options::overwrite_existing);
    Receiver r(folder, 0);
    if (wanted("upgrade")) {
      single = RunStbflash({"upgrade", "--port", r.device, "--type", "allcode + bootloader", image},
                           folder);
      Print("upgrade 2 MiB", single, imageBytes, 1, OverlappedFramePauses(imageBytes));
    }
    if (wanted("dump")) {
      const Run dump = RunStbflash({"dump", "--port", r.device, folder.Path("dump.bin")}, folder);
      Print("dump 2 MiB", dump, kFlashBytes, 1, 0.0);
    }
  }
  // The same upgrade on several receivers at once, each its own stbsim, one stbflash for all.
  const auto atOnce = [&](int stations) {
    std::vector<std::unique_ptr<Receiver>> receivers;
    std::vector<std::string> args{"upgrade"};
    for (int i = 1; i <= stations; ++i) {
      receivers.push_back(std::make_unique<Receiver>(folder, i));
      args.insert(args.end(), {"--port", receivers.back()->device});
    }
    args.insert(args.end(), {"--type", "allcode + bootloader", image});
    const Run run = RunStbflash(args, folder);
    const std::string name = "upgrade 2 MiB x " + std::to_string(stations) + " at once";
    Print(name.c_str(), run, imageBytes, stations, OverlappedFramePauses(imageBytes));
    if (single.wall > 0)
      std::printf("%d at once / one alone: %.3f\n", stations, run.wall / single.wall);
  };
  if (wanted("four")) atOnce(4);
  if (wanted("sixteen")) atOnce(16);
  return 0;
}
