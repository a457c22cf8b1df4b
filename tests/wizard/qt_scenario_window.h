// The Qt window of a scenario's wizard, for the tests that look at what only Qt has (the pixels on
// the screen, the window system's own input).
#pragma once

#include "tests/wizard/scenario_wizard.h"
#include "wizard/qt/sheet_window.h"

namespace stb::wizard::test {

CSheetWindow& QtWindow(ScenarioWizard& wizard);

}  // namespace stb::wizard::test
