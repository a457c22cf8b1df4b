// The Win32 window of a scenario's wizard, for the tests that look at what only Windows has (the
// default button's frame, a box's place on the screen, the device notifications it sends every
// top-level window).
#pragma once

#include <windows.h>

#include "tests/wizard/scenario_wizard.h"
#include "wizard/win32/sheet_window.h"

namespace stb::wizard::test {

CSheetWindow& Win32Window(ScenarioWizard& wizard);
// Windows announces that a port came or went (event: DBT_DEVICEARRIVAL, ...).
void AnnouncePortChange(ScenarioWizard& wizard, WPARAM event);

}  // namespace stb::wizard::test
