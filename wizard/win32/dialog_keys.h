// The keyboard of the wizard's window: what the dialog manager does (Tab, the arrow keys, Escape),
// taken by every loop that serves the window (the modal run, the waits of the screenshot mode and
// the tests), so a key means the same everywhere.
#pragma once

#include <windows.h>

namespace stb::wizard {

// Handles a message of the thread's queue that is keyboard input for the sheet; false when it is
// not, and the caller translates and dispatches it.
bool HandleSheetKey(HWND sheet, MSG& msg);

}  // namespace stb::wizard
