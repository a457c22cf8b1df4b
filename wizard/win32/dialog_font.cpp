#include "wizard/win32/dialog_font.h"

#include <windows.h>

namespace stb::wizard {

namespace {

bool IsInstalled(const wchar_t* face) {
  HDC screen = ::GetDC(nullptr);
  if (screen == nullptr) return false;
  LOGFONTW wanted{};
  wanted.lfCharSet = DEFAULT_CHARSET;
  ::lstrcpynW(wanted.lfFaceName, face, LF_FACESIZE);
  bool found = false;
  ::EnumFontFamiliesExW(
      screen, &wanted,
      [](const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM result) -> int {
        *reinterpret_cast<bool*>(result) = true;
        return 0;
      },
      reinterpret_cast<LPARAM>(&found), 0);
  ::ReleaseDC(nullptr, screen);
  return found;
}

}  // namespace

DialogFont PickDialogFont() {
  for (const wchar_t* face : {L"Verdana", L"DejaVu Sans"})
    if (IsInstalled(face)) return {face, 8};
  return {L"MS Shell Dlg", 8};
}

}  // namespace stb::wizard
