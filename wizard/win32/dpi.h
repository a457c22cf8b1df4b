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

// The size of a picture drawn for the base units the dialogs were laid out for (7 x 13 pixels,
// dialog_font.h) at the base units a window has now (pixels per 4 x 8 dialog units): it covers the
// same dialog units at every DPI and with every font, so what the page shows of it stays the same.
SIZE ScaleToBaseUnits(SIZE picture, SIZE units);

}  // namespace stb::wizard
