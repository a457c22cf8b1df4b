// The Win32 window of a scenario's wizard, for the tests that look at what only Windows has (the
// default button's frame, a box's place on the screen).
#pragma once

#include "tests/wizard/scenario_wizard.h"
#include "wizard/win32/sheet_window.h"

namespace stb::wizard::test {

CSheetWindow& Win32Window(ScenarioWizard& wizard);

}  // namespace stb::wizard::test
