// Screenshot mode: drives the wizard through its main states against a receiver on a serial port
// (a simulated one: the Windows build has no simulator of its own) and saves a picture of each
// state into a folder, under the names the Qt wizard's pictures have.
#pragma once

#include <string>

#include "wizard/logic/wizard_app.h"

namespace stb::wizard {

// Runs the whole wizard once against the erased receiver on port ("COM12"); 0 when every picture
// was taken, 1 otherwise (the reason on the error stream).
int RunScreenshotTour(CWizardApp& app, const std::string& folder, const std::string& port);

}  // namespace stb::wizard
