// The screenshot tour: drives the wizard through its main states against an erased simulated
// receiver, as a user would, and saves a picture of each state (the pictures of the
// documentation). One tour for every window system, through its driver, so the pictures of each
// show the same states under the same names.
#pragma once

#include <string>

#include "wizard/logic/wizard_driver.h"

namespace stb::wizard {

struct TourSetup {
  std::string folder;     // where the pictures go, NAME.png
  std::string image;      // the image file the tour chooses (WriteTourImage)
  std::string dump;       // the file the dump is written to
  int receiverEntry = 0;  // the port list's entry of the receiver
};

// How long the tour's receiver restarts after "reboot": longer than the pause before the next
// receiver and the port check's wait before its hint together, so the hint is pictured.
inline constexpr unsigned kTourRestartMs = 15000;

// A believable image: a loader and three named blocks, sent in a few seconds on a paced line.
bool WriteTourImage(const std::string& path);

// Runs the tour once; true when every picture was taken. Says on the error stream what did not
// come, with a picture of the wizard as it stood (not-come.png).
bool RunTour(IWizardDriver& driver, const TourSetup& setup);

}  // namespace stb::wizard
