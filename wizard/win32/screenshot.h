// Pictures of the wizard's windows as PNG files: the client area as it is on the screen.
#pragma once

#include <windows.h>

#include <string>

namespace stb::wizard {

// Paints what is pending, copies the window's client area and writes it to path (PNG). False when
// the window could not be copied or the file not written. COM must be initialised on the thread.
bool SaveWindowPicture(HWND window, const std::wstring& path);

}  // namespace stb::wizard
