// The command line of stbsim, turned into a simulator configuration.
#pragma once

#include <optional>

#include "sim/sim_config.h"

namespace stb::sim {

struct ProgramOptions {
  SimConfig config;
  bool exitOnEof = false;
};

// The options, or nothing with exitCode set (help was shown, or the command line was wrong and
// the reason printed).
std::optional<ProgramOptions> ParseOptions(int argc, char** argv, int& exitCode);

}  // namespace stb::sim
