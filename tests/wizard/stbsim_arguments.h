// The stbsim command line of a simulated receiver's configuration, for tests whose receiver runs
// as a program of its own (the Windows wizard's, under wine). Only what the scenarios configure is
// carried: flash type and size, slave flag, pacing, silence, burn error and frame faults; the
// flash's content goes in the flash file. Anything else fails the test that asks for it.
#pragma once

#include <string>
#include <vector>

#include "sim/sim_config.h"

namespace stb::wizard::test {

// The arguments after the program's name; flashFile and wireLog as the program will find them.
std::vector<std::string> StbsimArguments(const sim::SimConfig& config, const std::string& flashFile,
                                         const std::string& wireLog);

}  // namespace stb::wizard::test
