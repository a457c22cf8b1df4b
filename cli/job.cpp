#include "cli/job.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <variant>

#include "base/native_file.h"
#include "cli/commands.h"
#include "cli/console_io.h"
#include "cli/json_lines.h"
#include "cli/main_loop.h"
#include "cli/message_line.h"
#include "cli/progress_display.h"
#include "cli/run_stations.h"
#include "cli/simulated_receiver.h"
#include "cli/station.h"
#include "cli/wire_trace.h"
#include "serial/port_list.h"

namespace stb::cli {
namespace {

void Complain(const std::string& text) { WriteText(stderr, ProgramMessageLine(text) + "\n"); }

bool AnyPosition(const std::vector<std::string>& ports) {
  for (const std::string& p : ports)
    if (!p.empty() && p.find_first_not_of("0123456789") == std::string::npos) return true;
  return false;
}

}  // namespace

void AddJobOptions(CLI::App& command, JobOptions& options) {
  command
      .add_option(
          "-p,--port", options.ports,
          "serial port: a device (/dev/ttyUSB0; on Windows COM7, com7 or \\\\.\\COM12), a "
          "position in `stbflash ports`, or \"sim\": a simulated receiver inside this program, "
          "to try the tool without a receiver; "
          "give it several times to serve several receivers at once")
      ->required()
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  command.add_option("--sim-flash", options.simFlashPath,
                     "with --port sim: keep the simulated receiver's flash in FILE between runs "
                     "(made erased when missing, saved after every burn); without it the "
                     "receiver starts erased");
  command.add_option(
      "--trace", options.tracePath,
      "write every byte of the line to FILE: one line per burst of bytes, \"SECONDS PORT > HEX\" "
      "to the receiver, \"SECONDS PORT < HEX\" from it (seconds since the start; up to 16 bytes "
      "a line). Written beside FILE and put in its place when the job ends, as OUTPUT is; FILE "
      "may not be IMAGE or OUTPUT under any name");
  command.add_flag("-q,--quiet", options.quiet, "show only messages, no steps or progress");
  command.add_flag("--json", options.json,
                   "write one JSON object a line on the output stream instead of steps and bars: "
                   "each phase's start and end, each receiver upgraded, and one result per "
                   "station (the README gives the schema); messages stay on the error stream");
  command
      .add_option("--retries", options.retries,
                  "start a run that the line failed before \"burn\" (an echo, an answer or a "
                  "block lost or damaged) again from the handshake, up to N times; 0 for a single "
                  "attempt. Never retried: what the user, the image or the receiver decided, a "
                  "port that can not be opened, a stop, and anything from \"burn\" on")
      ->default_val(3)
      ->check(CLI::Range(0, 100));
  command.add_option("--timing", options.timing, "")->group("");    // tests only, see ParseTiming
  command.add_option("--stats", options.statsPath, "")->group("");  // benchmarks only
}

std::optional<Timing> ParseTiming(const std::string& text) {
  unsigned long long pollNs = 0;
  unsigned divisor = 0;
  char tail = 0;
  if (std::sscanf(text.c_str(), "%llu/%u%c", &pollNs, &divisor, &tail) != 2 || pollNs == 0 ||
      divisor == 0) {
    return std::nullopt;
  }
  return Timing{std::chrono::nanoseconds(pollNs), divisor};
}

// Every file the job names, the trace and the stations' outputs among them, before any is opened.
std::string JobFileClash(const JobOptions& options, const JobSettings& settings,
                         const std::vector<PortChoice>& ports) {
  std::vector<NamedFile> files = settings.inputs;
  if (!options.tracePath.empty()) files.push_back({"the trace file", options.tracePath, true});
  // The simulated receiver writes its flash there after each burn.
  if (!options.simFlashPath.empty())
    files.push_back({"the simulated receiver's flash", options.simFlashPath, true});
  if (settings.output) {
    for (const PortChoice& port : ports)
      files.push_back({"OUTPUT", settings.output(port, ports.size() > 1), true});
  }
  return FileClash(files);
}

int RunJob(const JobOptions& options, const JobSettings& settings, const PrepareStation& prepare) {
  // Ctrl-C and SIGTERM are the main loop's from here on: no temporary file made from now on is
  // left behind by them.
  CConsoleEvents events;
  Timing timing;
  if (!options.timing.empty()) {
    const auto parsed = ParseTiming(options.timing);
    if (!parsed) {
      Complain("--timing wants POLL_NS/DIVISOR");
      return kExitUsage;
    }
    timing = *parsed;
  }

  const std::vector<SerialPortEntry> found =
      AnyPosition(options.ports) ? ListSerialPorts() : std::vector<SerialPortEntry>{};
  std::vector<PortChoice> ports;
  for (const std::string& argument : options.ports) {
    auto resolved = ResolvePort(argument, found);
    if (auto* error = std::get_if<std::string>(&resolved)) {
      Complain(*error);
      return kExitUsage;
    }
    ports.push_back(std::get<PortChoice>(std::move(resolved)));
  }
  for (std::size_t i = 0; i < ports.size(); ++i)
    for (std::size_t j = 0; j < i; ++j)
      if (ports[i].device == ports[j].device) {
        Complain("port " + ports[i].label + " given twice");
        return kExitUsage;
      }
  if (const std::string clash = JobFileClash(options, settings, ports); !clash.empty()) {
    Complain(clash);
    return kExitUsage;
  }

  const bool simulated = std::any_of(ports.begin(), ports.end(), [](const PortChoice& port) {
    return port.device == SimulatedReceiverDevice();
  });
  if (!options.simFlashPath.empty() && !simulated) {
    Complain("--sim-flash is the flash of --port sim, which is not given");
    return kExitUsage;
  }
  // Started before any station opens its port, stopped after all have closed theirs.
  CSimulatedReceiver receiver;
  if (simulated) {
    if (const std::string why = receiver.Start(options.simFlashPath); !why.empty()) {
      Complain("the simulated receiver can not start: " + why);
      return kExitUsage;
    }
  }

  const bool several = ports.size() > 1;
  // With --json the output stream carries the JSON lines alone: the display keeps to messages.
  CProgressDisplay display(stdout, stderr,
                           {IsTerminal(StdStream::Out) && !options.json,
                            options.quiet || options.json, TerminalColumns()});
  COutputWatch output;
  output.SetWake([&events] { events.Wake(); });
  display.SetOutputWatch(&output);
  std::optional<CJsonLines> json;
  if (options.json) json.emplace(stdout, &output);
  display.SetWake([&events] { events.Wake(); });
  CMainLoop loop(events);
  // Opened once every station is ready: a job refused before it runs leaves the trace file that
  // was there as it was. The stations record into it only once they run.
  CWireTraceFile trace;
  std::vector<std::unique_ptr<CStation>> stations;
  for (const PortChoice& port : ports) {
    const int index = display.AddStation(several ? port.label + ": " : "");
    StationSettings stationSettings{port,
                                    timing,
                                    settings.question,
                                    settings.repeat,
                                    options.tracePath.empty() ? nullptr : &trace,
                                    json ? &*json : nullptr,
                                    options.retries};
    stations.push_back(std::make_unique<CStation>(index, stationSettings, display, loop));
    const int prepared = prepare(*stations.back(), port, several);
    if (prepared != kExitOk) {
      stations.back()->Refuse(prepared);
      return prepared;
    }
  }
  if (!options.tracePath.empty() && !trace.Open(options.tracePath)) {
    Complain("can not write the trace file " + options.tracePath);
    return kExitUsage;
  }

  int exitCode = RunStations(stations, loop, display, &output);
  if (!options.statsPath.empty()) {
    if (std::FILE* stats = OpenFile(options.statsPath, FileMode::WriteText)) {
      for (const auto& s : stations) std::fprintf(stats, "%s\n", s->Stats().c_str());
      std::fclose(stats);
    }
  }
  stations.clear();  // workers joined, ports closed: the trace is complete
  output.Check(stdout);
  if (const std::optional<std::string> failure = output.Report()) Complain(*failure);
  if (output.Failure()) exitCode = WorseExitCode(exitCode, kExitFailed);
  if (!trace.Close()) {
    Complain("the trace file " + options.tracePath +
             " could not be written in full; the file that was there is kept");
    exitCode = WorseExitCode(exitCode, kExitFailed);
  }
  if (!receiver.Stop()) {
    Complain("the simulated receiver's flash could not be saved to " + options.simFlashPath);
    exitCode = WorseExitCode(exitCode, kExitFailed);
  }
  return exitCode;
}

}  // namespace stb::cli
