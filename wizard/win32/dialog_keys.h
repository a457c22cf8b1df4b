// The keyboard of the wizard's window, taken by every loop that serves it (the modal run, the
// waits of the screenshot mode and the tests), so a key means the same everywhere:
// - Enter is Next where Next is enabled and nothing elsewhere, whatever control has the focus (a
//   dropped list takes its own Enter);
// - Alt and a letter reach the wizard button or the control of the page on view whose text
//   underlines that letter: a button is pressed, a label moves the focus to the control it names;
// - the rest as the dialog manager does it (Tab, the arrow keys, Escape as Cancel).
#pragma once

#include <windows.h>

namespace stb::wizard {

// Handles a message of the thread's queue that is keyboard input for the sheet; false when it is
// not, and the caller translates and dispatches it.
bool HandleSheetKey(HWND sheet, MSG& msg);

}  // namespace stb::wizard
