#include "bench/soak/soak_run.h"

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

#include "tests/support/child_process.h"

namespace stb::soak {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kEarlierDump = "the dump a technician made before";
constexpr auto kStartWait = std::chrono::seconds(10);
// What stbflash says on its error stream each time it starts a run again.
constexpr std::string_view kRetryLine = "starting again from the handshake";
// How often a running stbflash is looked at for a new attempt.
constexpr auto kAttemptWatch = std::chrono::milliseconds(500);

std::string Rate(double rate) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", rate);
  return text;
}

Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ReadText(const std::string& path) {
  const Bytes bytes = ReadAll(path);
  return std::string(bytes.begin(), bytes.end());
}

// stbflash makes at most --retries attempts and one more; its own default is taken to be under 15.
int MostAttempts(const SoakSetup& setup) { return std::max(setup.retries, 15) + 1; }

int RetriesIn(const std::string& errors) {
  int retries = 0;
  for (std::size_t at = 0; (at = errors.find(kRetryLine, at)) != std::string::npos; ++at) ++retries;
  return retries;
}

}  // namespace

void WriteAll(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

namespace {

std::string LastLine(const std::string& text) {
  std::istringstream in(text);
  std::string line, last;
  while (std::getline(in, line))
    if (!line.empty()) last = line;
  return last;
}

std::vector<std::string> SimArgs(const SoakSetup& setup, const RunCase& runCase,
                                 const std::string& flash) {
  std::vector<std::string> args{setup.stbsim,
                                "--flash-type",
                                "5",
                                "--flash-size",
                                std::to_string(setup.flashSize),
                                "--flash",
                                flash,
                                "--seed",
                                std::to_string(runCase.seed),
                                "--noise-direction",
                                runCase.direction};
  if (runCase.kind != NoiseKind::Drop)
    args.insert(args.end(), {"--noise-flip", Rate(runCase.rate)});
  if (runCase.kind != NoiseKind::Flip)
    args.insert(args.end(), {"--noise-drop", Rate(runCase.rate)});
  if (runCase.parityShows) args.push_back("--noise-parity");
  return args;
}

// Even runs upgrade "allcode", odd ones the whole file: the image has no gap, so both leave the
// same flash.
std::vector<std::string> FlashArgs(const SoakSetup& setup, const RunCase& runCase,
                                   const std::string& port, const std::string& output) {
  std::vector<std::string> args{setup.stbflash,
                                runCase.operation == Operation::Upgrade ? "upgrade" : "dump",
                                "--timing=" + setup.timing,
                                "--quiet",
                                "--port",
                                port};
  if (setup.retries >= 0) args.push_back("--retries=" + std::to_string(setup.retries));
  if (runCase.operation == Operation::Upgrade)
    args.insert(args.end(), {"--type", runCase.index % 2 == 0 ? "allcode" : "allcode + bootloader",
                             setup.imagePath});
  else
    args.push_back(output);
  return args;
}

std::string Joined(const std::vector<std::string>& args) {
  std::string line;
  for (const std::string& a : args) {
    const bool quote = a.find(' ') != std::string::npos;
    line += (line.empty() ? "" : " ") + (quote ? "'" + a + "'" : a);
  }
  return line;
}

}  // namespace

const char* OperationName(Operation operation) {
  return operation == Operation::Upgrade ? "upgrade" : "dump";
}

const char* KindName(NoiseKind kind) {
  switch (kind) {
    case NoiseKind::Flip:
      return "flip";
    case NoiseKind::Drop:
      return "drop";
    case NoiseKind::Both:
      return "both";
  }
  return "";
}

std::string ReplayCommands(const SoakSetup& setup, const RunCase& runCase) {
  const bool upgrade = runCase.operation == Operation::Upgrade;
  const std::string flash = "/tmp/replay-flash.bin";
  const std::string before =
      (fs::path(setup.folder) / (upgrade ? "old-flash.bin" : "dump-flash.bin")).string();
  return "cp " + before + " " + flash + "\n  " + Joined(SimArgs(setup, runCase, flash)) +
         "   # prints PORT\n  " + Joined(FlashArgs(setup, runCase, "PORT", "/tmp/replay-dump.bin"));
}

RunResult RunOnce(const SoakSetup& setup, const RunCase& runCase) {
  const fs::path folder = fs::path(setup.folder) / ("run-" + std::to_string(runCase.index));
  fs::create_directories(folder);
  const std::string flash = (folder / "flash.bin").string();
  const std::string output = (folder / "dump.bin").string();
  const bool upgrade = runCase.operation == Operation::Upgrade;
  WriteAll(flash, upgrade ? setup.oldFlash : setup.dumpFlash);
  if (!upgrade) WriteAll(output, Bytes(kEarlierDump.begin(), kEarlierDump.end()));

  RunResult result;
  using test::ChildOutput;
  using test::ChildProcess;
  using test::ChildStreams;
  using test::Redirect;
  ChildProcess sim(SimArgs(setup, runCase, flash),
                   ChildStreams{Redirect::Null(), Redirect::ToPipe(),
                                Redirect::ToFile((folder / "stbsim.err").string())});
  const std::string port = sim.ReadLine(ChildOutput::Stdout, kStartWait);
  if (port.empty()) {
    result.note = "stbsim gave no device";
    return result;
  }
  const std::string errorPath = (folder / "stbflash.err").string();
  const auto start = std::chrono::steady_clock::now();
  ChildProcess host(
      FlashArgs(setup, runCase, port, output),
      ChildStreams{Redirect::Null(), Redirect::ToFile((folder / "stbflash.out").string()),
                   Redirect::ToFile(errorPath)});
  // The time-out holds for each attempt: a run the line fails is started again by stbflash, and
  // every attempt may take as long as the first. An attempt begins where its retry line appears.
  auto attemptStart = start;
  int attempt = 1;
  std::optional<test::ChildExit> ended;
  while (!(ended = host.WaitFor(kAttemptWatch))) {
    const auto now = std::chrono::steady_clock::now();
    const int started = 1 + RetriesIn(ReadText(errorPath));
    if (started != attempt) {
      attempt = started;
      attemptStart = now;
    }
    // More attempts than stbflash may make are a loop, however briskly each one ends.
    if (now - attemptStart >= setup.timeout || attempt > MostAttempts(setup)) break;
  }
  if (!ended) host.Kill();
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  sim.Signal(SIGTERM);  // it saves its flash as it ends
  const std::optional<test::ChildExit> simEnded = sim.WaitFor(std::chrono::seconds(30));

  const std::string errors = ReadText(errorPath);
  result.retries = RetriesIn(errors);
  if (!ended) {
    result.outcome = Outcome::Hang;
    result.note = attempt > MostAttempts(setup)
                      ? "started again " + std::to_string(attempt - 1) + " times"
                      : "attempt " + std::to_string(attempt) + " still running after " +
                            std::to_string(setup.timeout.count()) + " s";
  } else if (ended->signal != 0 || ended->code > 2) {
    result.outcome = Outcome::Crash;
    result.note = ended->signal != 0 ? "signal " + std::to_string(ended->signal)
                                     : "exit code " + std::to_string(ended->code);
  } else if (!simEnded || simEnded->code != 0) {
    result.outcome = Outcome::Crash;
    result.note = "stbsim ended badly";
  } else if (ended->code == 0) {
    const Bytes held = upgrade ? ReadAll(flash) : ReadAll(output);
    const Bytes& wanted = upgrade ? setup.upgraded : setup.dumpFlash;
    result.outcome = held == wanted ? Outcome::Success : Outcome::FalseSuccess;
    if (held != wanted)
      result.note = upgrade ? "the receiver's flash is not the image" : "the dump is not the flash";
  } else {
    result.outcome = Outcome::CleanFailure;
    result.reasonGiven = LastLine(errors).rfind("stbflash: ", 0) == 0;
    if (!result.reasonGiven) result.note = "no reason on the error stream";
    if (!upgrade) {
      const Bytes kept = ReadAll(output);
      if (std::string(kept.begin(), kept.end()) != kEarlierDump) {
        result.outcome = Outcome::LostFile;
        result.note = "the earlier dump file changed";
      }
    }
  }
  // A dump leaves nothing beside its file, whatever became of it.
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().filename().string().rfind("dump.bin.partial", 0) == 0)
      result.note += (result.note.empty() ? "" : "; ") + std::string("a partial file was left");
  const bool bad = result.outcome != Outcome::Success && result.outcome != Outcome::CleanFailure;
  if (!bad && result.reasonGiven && result.note.empty() && !setup.keep) fs::remove_all(folder);
  return result;
}

}  // namespace stb::soak
