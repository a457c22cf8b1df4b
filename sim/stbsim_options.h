// The command line of stbsim, turned into a simulator configuration.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/sim_config.h"

namespace stb::sim {

struct ProgramOptions {
  SimConfig config;
  bool exitOnEof = false;
};

// The options, or nothing with exitCode set (help was shown, or the command line was wrong and
// the reason printed).
std::optional<ProgramOptions> ParseOptions(int argc, char** argv, int& exitCode);
// The same from a list of arguments (without the program's name).
std::optional<ProgramOptions> ParseOptions(const std::vector<std::string>& args, int& exitCode);

// Bytes written as text with escapes: \r, \n, \t, \\ and \xHH. Nothing for a bad escape.
std::optional<std::string> UnescapeBytes(const std::string& text);
// KiB addresses as "0-2,40,3-39": single blocks and ranges, rising or falling ("9-0").
std::optional<std::vector<std::uint32_t>> ParseBlockList(const std::string& text);

}  // namespace stb::sim
