#include "wizard/win32/message_boxes.h"

#include <algorithm>

namespace stb::wizard {

namespace {

// The boxes of this thread waiting for their window; the hook has no other way to find them.
thread_local std::vector<OpenBox>* t_pOpen = nullptr;

bool IsDialogWindow(HWND window) {
  wchar_t name[16] = {};
  return ::GetClassNameW(window, name, 16) > 0 && std::wstring_view(name) == L"#32770";
}

// Centres a box on the window that owns it, kept on that window's monitor.
void CentreOnOwner(HWND box, HWND owner) {
  const HWND frame = ::GetAncestor(owner, GA_ROOT);
  RECT around{};
  RECT size{};
  if (frame == nullptr || !::GetWindowRect(frame, &around) || !::GetWindowRect(box, &size)) return;
  const int width = size.right - size.left;
  const int height = size.bottom - size.top;
  int x = (around.left + around.right - width) / 2;
  int y = (around.top + around.bottom - height) / 2;
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (::GetMonitorInfoW(::MonitorFromWindow(frame, MONITOR_DEFAULTTONEAREST), &monitor)) {
    const RECT& work = monitor.rcWork;
    x = std::max(static_cast<int>(work.left), std::min(x, static_cast<int>(work.right) - width));
    y = std::max(static_cast<int>(work.top), std::min(y, static_cast<int>(work.bottom) - height));
  }
  ::SetWindowPos(box, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

LRESULT CALLBACK CMessageBoxes::WatchCreation(int code, WPARAM wParam, LPARAM lParam) {
  if (t_pOpen != nullptr && !t_pOpen->empty()) {
    const auto window = reinterpret_cast<HWND>(wParam);
    OpenBox& box = t_pOpen->back();
    // The first dialog window created during a box's call is that box; its buttons come after it.
    if (code == HCBT_CREATEWND && box.window == nullptr && IsDialogWindow(window))
      box.window = window;
    // Laid out by then, it is moved over its owner before it is first shown.
    if (code == HCBT_ACTIVATE && window == box.window && !box.placed) {
      box.placed = true;
      if (box.request.owner != nullptr) CentreOnOwner(window, box.request.owner);
    }
  }
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

int CMessageBoxes::Show(const BoxRequest& request) {
  std::vector<OpenBox>* outerOpen = t_pOpen;
  t_pOpen = &m_open;
  m_open.push_back({nullptr, request});
  HHOOK hook =
      ::SetWindowsHookExW(WH_CBT, &CMessageBoxes::WatchCreation, nullptr, ::GetCurrentThreadId());
  const int answer =
      ::MessageBoxW(request.owner, request.text.c_str(), request.caption.c_str(), request.type);
  if (hook != nullptr) ::UnhookWindowsHookEx(hook);
  m_open.pop_back();
  t_pOpen = outerOpen;
  return answer;
}

void CMessageBoxes::CloseAll() {
  for (const OpenBox& box : m_open)
    if (box.window != nullptr && ::IsWindow(box.window)) ::EndDialog(box.window, IDCANCEL);
}

}  // namespace stb::wizard
