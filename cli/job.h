// What upgrade and dump share: the options for ports, trace, quiet output and test timing, and the
// job itself: resolve the ports, prepare one station per port, run them all, close the trace.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/run_control.h"
#include "cli/file_roles.h"
#include "cli/port_argument.h"
#include "cli/station_view.h"

namespace CLI {
class App;
}

namespace stb::cli {

class CStation;

struct JobOptions {
  std::vector<std::string> ports;
  std::string simFlashPath;  // the flash of --port sim, kept between runs
  std::string tracePath;
  bool quiet = false;
  bool json = false;      // one JSON object a line on the output stream instead of steps and bars
  int retries = 3;        // a run the line failed before the burn is started again this often
  std::string timing;     // hidden, for tests: "POLL_NS/DIVISOR"; empty for the default timing
  std::string statsPath;  // hidden, for the benchmarks: pauses and byte counts per station
};

void AddJobOptions(CLI::App& command, JobOptions& options);

// "POLL_NS/DIVISOR" (e.g. "2000/50"): poll length in nanoseconds and pause divisor.
std::optional<Timing> ParseTiming(const std::string& text);

struct JobSettings {
  QuestionPolicy question = QuestionPolicy::NotAsked;
  bool repeat = false;
  std::vector<NamedFile> inputs;  // the files the job reads (IMAGE)
  // The file the station on a port writes (OUTPUT, tagged when there are several); none when
  // empty. Told apart from the inputs and the trace before anything is written.
  std::function<std::string(const PortChoice& port, bool several)> output;
};

// Prepares a station; several is true when more than one port was given. Returns 0 or an exit code.
using PrepareStation = std::function<int(CStation& station, const PortChoice& port, bool several)>;

int RunJob(const JobOptions& options, const JobSettings& settings, const PrepareStation& prepare);

}  // namespace stb::cli
