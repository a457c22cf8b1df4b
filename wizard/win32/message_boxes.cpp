#include "wizard/win32/message_boxes.h"

namespace stb::wizard {

namespace {

// The boxes of this thread waiting for their window; the hook has no other way to find them.
thread_local std::vector<OpenBox>* t_pOpen = nullptr;

bool IsDialogWindow(HWND window) {
  wchar_t name[16] = {};
  return ::GetClassNameW(window, name, 16) > 0 && std::wstring_view(name) == L"#32770";
}

}  // namespace

LRESULT CALLBACK CMessageBoxes::WatchCreation(int code, WPARAM wParam, LPARAM lParam) {
  // The first dialog window created during a box's call is that box; its buttons come after it.
  if (code == HCBT_CREATEWND && t_pOpen != nullptr && !t_pOpen->empty()) {
    const auto window = reinterpret_cast<HWND>(wParam);
    OpenBox& box = t_pOpen->back();
    if (box.window == nullptr && IsDialogWindow(window)) box.window = window;
  }
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

int CMessageBoxes::Show(const BoxRequest& request) {
  std::vector<OpenBox>* outerOpen = t_pOpen;
  t_pOpen = &m_Open;
  m_Open.push_back({nullptr, request});
  HHOOK hook =
      ::SetWindowsHookExW(WH_CBT, &CMessageBoxes::WatchCreation, nullptr, ::GetCurrentThreadId());
  const int answer =
      ::MessageBoxW(request.owner, request.text.c_str(), request.caption.c_str(), request.type);
  if (hook != nullptr) ::UnhookWindowsHookEx(hook);
  m_Open.pop_back();
  t_pOpen = outerOpen;
  return answer;
}

void CMessageBoxes::CloseAll() {
  for (const OpenBox& box : m_Open)
    if (box.window != nullptr && ::IsWindow(box.window)) ::EndDialog(box.window, IDCANCEL);
}

}  // namespace stb::wizard
