// The phases of a run by name, as its front ends report them: the step lines and JSON events of
// the command line, and the phase a failure's reason names.
#pragma once

#include <string_view>

namespace stb {

enum class RunPhase {
  ImageCheck,    // the chosen image, checked again before the port opens (upgrade)
  PortCheck,     // the port opened and the receiver greeted
  ReceiverInfo,  // "version" and the plan (upgrade)
  Loading,       // "address" and the blocks sent (upgrade)
  Unloading,     // the flash read into the file (dump)
  WritingFlash,  // "burn" and its report (upgrade)
  Verifying,     // the read-back after the burn (the command line's --verify)
};

// "image check", "port check", "receiver information", "loading", "unloading", "writing flash",
// "verifying".
std::string_view PhaseName(RunPhase phase);

}  // namespace stb
