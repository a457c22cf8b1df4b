// Screenshot mode: drives the wizard through its main states against a simulated receiver of its
// own and saves a picture of each state into a folder (the pictures of the documentation).
#pragma once

#include <string>

#include "wizard/logic/wizard_app.h"

namespace stb::wizard {

// Runs the whole wizard once; 0 when every picture was taken, 1 otherwise (the reason on stderr).
int RunScreenshotTour(CWizardApp& app, const std::string& folder);

}  // namespace stb::wizard
