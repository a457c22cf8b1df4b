#include "wizard/win32/win32_front_end.h"

#include <commctrl.h>
#include <objbase.h>

#include "base/utf16_win32.h"
#include "wizard/win32/dialog_keys.h"

namespace stb::wizard {

CWin32FrontEnd::CWin32FrontEnd(HINSTANCE instance, const DialogFont& font)
    : m_window(m_loop, instance, font), m_view(m_window, m_loop) {}

CWin32FrontEnd::~CWin32FrontEnd() { m_window.SetSheet(nullptr); }

void CWin32FrontEnd::SetApplicationTitle(std::string_view title) {
  m_window.SetApplicationTitle(WideFromUtf8(title));
}

void CWin32FrontEnd::RunModal() {
  // The sheet is the program's only window, so "modal" means: serve it until it closes.
  const HWND sheet = m_window.Handle();
  if (sheet == nullptr) return;
  ::ShowWindow(sheet, SW_SHOW);
  ::SetForegroundWindow(sheet);
  MSG msg;
  while (!m_window.Closed()) {
    const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {
      ::PostQuitMessage(static_cast<int>(msg.wParam));  // the session ends: so does the wizard
      break;
    }
    if (got < 0) break;
    if (HandleSheetKey(sheet, msg)) continue;
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
}

bool InitWindowsUi() {
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof controls;
  controls.dwICC = ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS;
  const bool common = ::InitCommonControlsEx(&controls) != FALSE;
  const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  return common && SUCCEEDED(com);
}

}  // namespace stb::wizard
