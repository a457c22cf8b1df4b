// What the pages say while the technician waits: the status line of the pause after a reboot
// (what happens next, in how many seconds, how many receivers this session has upgraded) and the
// hint under the port check when the receiver does not answer. The pages' written texts stay as
// they are; these lines come beside them, in the pages' language.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "run/run_sequence.h"

namespace stb::wizard {

// Whole seconds still to wait, rounded up: 4.2 s left shows as 5, nothing left as 0.
int SecondsLeft(std::chrono::nanoseconds left);

// The status line of a pause: the reboot, what comes after it and when, and the count.
std::string PauseStatusText(RunPause::Kind kind, int secondsLeft, int receiversDone);

// Under the port check once the receiver has been silent a while: which port, what to check.
std::string PortHintText(std::string_view port);

}  // namespace stb::wizard
