// soak: upgrades and dumps against the simulated receiver over a ladder of line-noise rates, each
// run classified: success (the receiver's flash, or the dump, checked byte for byte), clean
// failure (an exit code of 1 or 2, its reason on the error stream, an earlier dump file kept),
// false success, hang (an attempt past the time-out), crash, lost file. Prints a table and the
// replay commands of every bad run; exits 1 when there was one (a false success, a hang, a crash, a
// lost file, or a failure without its reason). Beside the outcomes each row counts the retries
// (runs stbflash started again by itself after the line failed them) and the mean time of a
// successful run.
//
//   soak                 the whole ladder: upgrade and dump x flip, drop, both x to-receiver,
//                        from-receiver, both x 1e-6 ... 1e-2, 8 runs each (1008 runs)
//   soak --short         one run a cell and 1e-4 ... 1e-2 (72 runs, about a minute), for CI
//
// STB_BENCH_STBFLASH and STB_BENCH_STBSIM run other builds of the two programs.
#include <CLI/CLI.hpp>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>

#include <unistd.h>

#include "bench/soak/soak_run.h"
#include "image/image_block.h"
#include "image/image_builder.h"

namespace {

using namespace stb::soak;
namespace fs = std::filesystem;

std::string Program(const char* variable, const char* built) {
  const char* chosen = std::getenv(variable);
  return chosen != nullptr && *chosen != '\0' ? chosen : built;
}

// A gapless chain of four blocks with data from seed: about 38 KiB at scale 1, each block's size
// times scale otherwise.
Bytes Image(std::uint32_t seed, double scale = 1.0) {
  const auto size = [scale](double bytes) { return static_cast<std::uint32_t>(bytes * scale); };
  return stb::CImageBuilder()
      .BlockOfSize(0x00FF0001u, "loader", size(4000), seed)
      .BlockOfSize(stb::ComplementId(0x01, 1), "maincode", size(22000), seed + 1)
      .BlockOfSize(stb::ComplementId(0x02, 1), "fonts", size(9000), seed + 2)
      .BlockOfSize(stb::ComplementId(0x03, 1), "settings", size(2000), seed + 3)
      .Build();
}

SoakSetup MakeSetup(const std::string& folder, const std::string& timing, int timeoutSeconds,
                    std::uint32_t flashKiB, double imageScale) {
  SoakSetup setup;
  setup.stbflash = Program("STB_BENCH_STBFLASH", STBFLASH_PATH);
  setup.stbsim = Program("STB_BENCH_STBSIM", STBSIM_PATH);
  setup.timing = timing;
  setup.timeout = std::chrono::seconds(timeoutSeconds);
  setup.folder = folder;
  setup.flashSize = flashKiB * 1024;
  const Bytes image = Image(7, imageScale);
  setup.imagePath = (fs::path(folder) / "image.bin").string();
  std::FILE* file = std::fopen(setup.imagePath.c_str(), "wb");
  if (file == nullptr || std::fwrite(image.data(), 1, image.size(), file) != image.size())
    throw std::runtime_error("cannot write " + setup.imagePath);
  std::fclose(file);
  // The receiver holds an older image of the same layout; the upgrade replaces its bytes.
  setup.oldFlash = Image(100, imageScale);
  setup.oldFlash.resize(setup.flashSize, 0xFF);
  setup.upgraded = setup.oldFlash;
  std::copy(image.begin(), image.end(), setup.upgraded.begin());
  setup.dumpFlash = setup.upgraded;
  // What each run starts from, for the replay of a bad one.
  WriteAll((fs::path(folder) / "old-flash.bin").string(), setup.oldFlash);
  WriteAll((fs::path(folder) / "dump-flash.bin").string(), setup.dumpFlash);
  return setup;
}

std::vector<std::string> Split(const std::string& list) {
  std::vector<std::string> items;
  std::string item;
  for (const char c : list + ",") {
    if (c != ',') {
      item += c;
    } else if (!item.empty()) {
      items.push_back(item);
      item.clear();
    }
  }
  return items;
}

struct Row {
  int runs = 0;
  std::map<Outcome, int> outcomes;
  int silent = 0;        // failures without their reason
  int retries = 0;       // runs started again after the line failed them, over all runs
  double okSeconds = 0;  // the successful runs' time, summed
  double slowest = 0;
};

constexpr Outcome kColumns[] = {Outcome::Success, Outcome::CleanFailure, Outcome::FalseSuccess,
                                Outcome::Hang,    Outcome::Crash,        Outcome::LostFile};

void PrintRow(const std::string& name, const Row& row) {
  std::printf("%-24s %5d", name.c_str(), row.runs);
  for (const Outcome o : kColumns) {
    const auto found = row.outcomes.find(o);
    std::printf(" %7d", found == row.outcomes.end() ? 0 : found->second);
  }
  const auto ok = row.outcomes.find(Outcome::Success);
  const int successes = ok == row.outcomes.end() ? 0 : ok->second;
  std::printf(" %7d %7d %7.2f %8.1f\n", row.silent, row.retries,
              successes > 0 ? row.okSeconds / successes : 0.0, row.slowest);
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Upgrades and dumps against the simulated receiver over a ladder of line noise"};
  bool shortLadder = false;
  int runsPerCell = 8;
  std::string rates = "1e-6,1e-5,1e-4,3e-4,1e-3,3e-3,1e-2";
  std::string kinds = "flip,drop,both";
  std::string directions = "to-receiver,from-receiver,both";
  std::string operations = "upgrade,dump";
  std::string timing = "1000/20";
  int timeoutSeconds = 120;
  unsigned long long firstSeed = 1;
  unsigned jobs = 2;
  bool parity = false;
  unsigned flashKiB = 64;
  double imageKiB = 0;
  int retries = -1;
  app.add_flag("--short", shortLadder, "A short ladder for CI: one run a cell, 4 rates");
  app.add_option("--runs", runsPerCell, "Runs per cell of the ladder")->capture_default_str();
  app.add_option("--rates", rates, "Noise rates per byte")->capture_default_str();
  app.add_option("--kinds", kinds, "flip, drop, both")->capture_default_str();
  app.add_option("--directions", directions, "to-receiver, from-receiver, both")
      ->capture_default_str();
  app.add_option("--operations", operations, "upgrade, dump")->capture_default_str();
  app.add_option("--timing", timing,
                 "stbflash's POLL_NS/DIVISOR (1 us polls: ten times the default pace)")
      ->capture_default_str();
  app.add_option("--timeout", timeoutSeconds,
                 "Hard time-out of each attempt of a run (stbflash's retries start anew), s")
      ->capture_default_str();
  app.add_option("--seed", firstSeed, "Seed of the first run; each run takes the next")
      ->capture_default_str();
  app.add_option("--jobs", jobs, "Runs at once")->capture_default_str();
  app.add_flag("--parity", parity, "Flipped bytes reach the host with a parity error");
  app.add_option("--flash-kib", flashKiB, "The receiver's flash, KiB")->capture_default_str();
  app.add_option("--image-kib", imageKiB,
                 "About this many KiB of image in the same four blocks (default: about 38)");
  app.add_option("--retries", retries, "stbflash --retries (default: stbflash's own)");
  bool keep = false;
  app.add_flag("--keep", keep,
               "Keep every run's folder (stbflash's output, the flash), not only "
               "a bad run's");
  CLI11_PARSE(app, argc, argv);
  if (shortLadder) {
    rates = "1e-4,1e-3,3e-3,1e-2";
    runsPerCell = 1;
  }

  std::vector<RunCase> cases;
  for (const std::string& operation : Split(operations))
    for (const std::string& kind : Split(kinds))
      for (const std::string& rate : Split(rates))
        for (const std::string& direction : Split(directions))
          for (int n = 0; n < runsPerCell; ++n) {
            RunCase runCase;
            runCase.operation = operation == "dump" ? Operation::Dump : Operation::Upgrade;
            runCase.kind = kind == "drop"   ? NoiseKind::Drop
                           : kind == "both" ? NoiseKind::Both
                                            : NoiseKind::Flip;
            runCase.rate = std::stod(rate);
            runCase.direction = direction;
            runCase.parityShows = parity;
            runCase.index = static_cast<int>(cases.size());
            runCase.seed = firstSeed + cases.size();
            cases.push_back(runCase);
          }

  const fs::path folder = fs::temp_directory_path() / ("soak-" + std::to_string(getpid()));
  fs::create_directories(folder);
  SoakSetup setup = MakeSetup(folder.string(), timing, timeoutSeconds, flashKiB,
                              imageKiB > 0 ? imageKiB * 1024 / 38000 : 1.0);
  setup.retries = retries;
  setup.keep = keep;

  std::vector<RunResult> results(cases.size());
  std::atomic<std::size_t> next{0};
  std::mutex printMutex;
  std::vector<std::thread> workers;
  for (unsigned j = 0; j < std::max(1u, jobs); ++j) {
    workers.emplace_back([&] {
      for (std::size_t i; (i = next.fetch_add(1)) < cases.size();) {
        try {
          results[i] = RunOnce(setup, cases[i]);
        } catch (const std::exception& e) {
          results[i].note = std::string("the soak itself failed: ") + e.what();
        }
        std::lock_guard lock(printMutex);
        std::fprintf(stderr, "\r%zu/%zu runs", i + 1, cases.size());
      }
    });
  }
  for (std::thread& w : workers) w.join();
  std::fprintf(stderr, "\n");

  std::printf(
      "soak: %zu runs, %u KiB flash, %.1f KiB image, stbflash --timing=%s%s, time-out %d s%s\n",
      cases.size(), flashKiB,
      static_cast<double>(std::filesystem::file_size(setup.imagePath)) / 1024, timing.c_str(),
      retries >= 0 ? (" --retries=" + std::to_string(retries)).c_str() : "", timeoutSeconds,
      parity ? ", flips show as parity errors" : "");
  std::printf("%-24s %5s %7s %7s %7s %7s %7s %7s %7s %7s %7s %8s\n", "operation kind rate", "runs",
              "ok", "failed", "FALSE", "hang", "crash", "lost", "silent", "retries", "mean ok",
              "slowest");
  std::map<std::tuple<int, int, double>, Row> rows;
  Row all;
  bool bad = false;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const RunCase& s = cases[i];
    const RunResult& r = results[i];
    for (Row* row :
         {&rows[{static_cast<int>(s.operation), static_cast<int>(s.kind), s.rate}], &all}) {
      ++row->runs;
      ++row->outcomes[r.outcome];
      row->silent += r.reasonGiven ? 0 : 1;
      row->retries += r.retries;
      if (r.outcome == Outcome::Success) row->okSeconds += r.seconds;
      row->slowest = std::max(row->slowest, r.seconds);
    }
    bad = bad || (r.outcome != Outcome::Success && r.outcome != Outcome::CleanFailure) ||
          !r.reasonGiven;
  }
  for (const auto& [key, row] : rows) {
    char name[64];
    std::snprintf(name, sizeof name, "%s %s %g",
                  OperationName(static_cast<Operation>(std::get<0>(key))),
                  KindName(static_cast<NoiseKind>(std::get<1>(key))), std::get<2>(key));
    PrintRow(name, row);
  }
  PrintRow("all", all);

  for (std::size_t i = 0; i < cases.size(); ++i) {
    const RunResult& r = results[i];
    const bool badRun =
        (r.outcome != Outcome::Success && r.outcome != Outcome::CleanFailure) || !r.reasonGiven;
    if (!badRun && r.note.empty()) continue;
    std::printf(
        "\nrun %zu (%s, %s %s %g, seed %llu): %s\n  %s\n  kept in %s\n", i,
        OperationName(cases[i].operation), KindName(cases[i].kind), cases[i].direction.c_str(),
        cases[i].rate, static_cast<unsigned long long>(cases[i].seed), r.note.c_str(),
        ReplayCommands(setup, cases[i]).c_str(), (folder / ("run-" + std::to_string(i))).c_str());
  }
  if (!bad && !keep) fs::remove_all(folder);
  if (keep) std::printf("\nevery run's folder is kept in %s\n", folder.c_str());
  return bad ? 1 : 0;
}
