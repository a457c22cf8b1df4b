#include "wizard/win32/dpi.h"

#include "wizard/win32/dialog_font.h"

namespace stb::wizard {

UINT WindowDpi(HWND window) {
  // Looked up at run time: the program also runs on Windows versions without it.
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  static const auto getDpiForWindow = reinterpret_cast<GetDpiForWindowFn>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (getDpiForWindow != nullptr && window != nullptr) {
    const UINT dpi = getDpiForWindow(window);
    if (dpi != 0) return dpi;
  }
  HDC screen = ::GetDC(nullptr);
  const int dpi = screen != nullptr ? ::GetDeviceCaps(screen, LOGPIXELSX) : 0;
  if (screen != nullptr) ::ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : kStandardDpi;
}

int ScaleToDpi(int pixels, UINT dpi) {
  return ::MulDiv(pixels, static_cast<int>(dpi), static_cast<int>(kStandardDpi));
}

SIZE ScaleToBaseUnits(SIZE picture, SIZE units) {
  return {::MulDiv(picture.cx, units.cx, kDesignUnitX),
          ::MulDiv(picture.cy, units.cy, kDesignUnitY)};
}

}  // namespace stb::wizard
