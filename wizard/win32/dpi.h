// Dots per inch of a window's monitor. The program is aware of each monitor's DPI (its manifest
// says so): the dialog manager scales the dialogs, and the pictures are scaled here.
#pragma once

#include <windows.h>

namespace stb::wizard {

inline constexpr UINT kStandardDpi = 96;

// The window's DPI on Windows 10 (1607) and later, the screen's before.
UINT WindowDpi(HWND window);

// A length in pixels at 96 DPI, at this DPI.
int ScaleToDpi(int pixels, UINT dpi);

}  // namespace stb::wizard
