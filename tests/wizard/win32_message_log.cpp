#include "tests/wizard/win32_message_log.h"

namespace stb::wizard::test {

namespace {

// The log the hooks of this thread write to; one at a time.
thread_local std::vector<WindowMessageLog::Entry>* t_pLog = nullptr;

bool IsWizardMessage(UINT message) { return message >= 1072 && message <= 1077; }

LRESULT CALLBACK OnPosted(int code, WPARAM wParam, LPARAM lParam) {
  const auto* msg = reinterpret_cast<const MSG*>(lParam);
  if (code == HC_ACTION && wParam == PM_REMOVE && t_pLog != nullptr &&
      IsWizardMessage(msg->message))
    t_pLog->push_back({msg->hwnd, msg->message, msg->wParam, msg->lParam, false});
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK OnSent(int code, WPARAM wParam, LPARAM lParam) {
  const auto* msg = reinterpret_cast<const CWPSTRUCT*>(lParam);
  if (code == HC_ACTION && t_pLog != nullptr && IsWizardMessage(msg->message))
    t_pLog->push_back({msg->hwnd, msg->message, msg->wParam, msg->lParam, true});
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

WindowMessageLog::WindowMessageLog() {
  t_pLog = &m_entries;
  m_postedHook = ::SetWindowsHookExW(WH_GETMESSAGE, &OnPosted, nullptr, ::GetCurrentThreadId());
  m_sentHook = ::SetWindowsHookExW(WH_CALLWNDPROC, &OnSent, nullptr, ::GetCurrentThreadId());
}

WindowMessageLog::~WindowMessageLog() {
  if (m_postedHook != nullptr) ::UnhookWindowsHookEx(m_postedHook);
  if (m_sentHook != nullptr) ::UnhookWindowsHookEx(m_sentHook);
  t_pLog = nullptr;
}

int WindowMessageLog::Count(HWND window, UINT message) const {
  int count = 0;
  for (const Entry& entry : m_entries)
    if (entry.window == window && entry.message == message) ++count;
  return count;
}

}  // namespace stb::wizard::test
