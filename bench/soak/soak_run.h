// One soak run: a simulated receiver with seeded line noise, one stbflash upgrade or dump against
// it under a hard time-out for each of its attempts, and what became of it.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace stb::soak {

using Bytes = std::vector<std::uint8_t>;

enum class Operation { Upgrade, Dump };
enum class NoiseKind { Flip, Drop, Both };

struct RunCase {
  Operation operation = Operation::Upgrade;
  NoiseKind kind = NoiseKind::Flip;
  std::string direction = "both";  // stbsim's --noise-direction
  double rate = 0;                 // per byte, for each kind the run has
  std::uint64_t seed = 1;
  bool parityShows = false;  // flipped bytes reach the host with a parity error
  int index = 0;             // the run's number, for its folder and the upgrade type
};

// What is the same for every run.
struct SoakSetup {
  std::string stbflash;
  std::string stbsim;
  std::string timing;                 // stbflash --timing
  int retries = -1;                   // stbflash --retries; -1 for its default
  bool keep = false;                  // every run's folder is kept, not only a bad run's
  std::chrono::seconds timeout{120};  // of each attempt of a run
  std::string folder;
  std::string imagePath;
  Bytes oldFlash;   // the receiver's flash before an upgrade
  Bytes upgraded;   // what it must hold after one
  Bytes dumpFlash;  // the receiver's flash for a dump
  std::uint32_t flashSize = 0;
};

enum class Outcome { Success, CleanFailure, FalseSuccess, Hang, Crash, LostFile };

struct RunResult {
  Outcome outcome = Outcome::Crash;
  bool reasonGiven = true;  // a failed run ended with its reason on the error stream
  int retries = 0;          // times the run was started again after the line failed it
  double seconds = 0;
  std::string note;  // what went wrong, for a bad run
};

RunResult RunOnce(const SoakSetup& setup, const RunCase& runCase);
// The two commands that replay a run by hand.
std::string ReplayCommands(const SoakSetup& setup, const RunCase& runCase);

void WriteAll(const std::string& path, const Bytes& bytes);

const char* OperationName(Operation operation);
const char* KindName(NoiseKind kind);

}  // namespace stb::soak
