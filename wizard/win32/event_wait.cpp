#include "wizard/win32/event_wait.h"

#include <algorithm>
#include <map>

#include "wizard/win32/dialog_keys.h"
#include "wizard/win32/window_text.h"

namespace stb::wizard {

namespace {

// Thread timers carry no pointer of their own: each is found by its id.
thread_local std::map<UINT_PTR, CTimerWatch*> t_Timers;

constexpr UINT kTickMs = 10;

}  // namespace

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout, HWND sheet) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        ::PostQuitMessage(static_cast<int>(msg.wParam));
        return done();
      }
      if (HandleSheetKey(sheet, msg)) continue;
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    if (done()) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    ::MsgWaitForMultipleObjectsEx(0, nullptr,
                                  static_cast<DWORD>(std::min<long long>(left.count(), 5)),
                                  QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
}

CTimerWatch::CTimerWatch(std::function<void()> tick) : m_tick(std::move(tick)) {
  m_timerId = ::SetTimer(nullptr, 0, kTickMs, &CTimerWatch::OnTimer);
  if (m_timerId != 0) t_Timers[m_timerId] = this;
}

CTimerWatch::~CTimerWatch() {
  if (m_timerId == 0) return;
  ::KillTimer(nullptr, m_timerId);
  t_Timers.erase(m_timerId);
}

void CALLBACK CTimerWatch::OnTimer(HWND, UINT, UINT_PTR id, DWORD) {
  const auto it = t_Timers.find(id);
  if (it != t_Timers.end()) it->second->m_tick();
}

CBoxWatcher::CBoxWatcher(const CMessageBoxes& boxes, Handler handler)
    : m_boxes(boxes), m_handler(std::move(handler)), m_timer([this] { Look(); }) {}

void CBoxWatcher::Look() {
  // Boxes gone are forgotten, so a new box with a handle used before counts.
  std::erase_if(m_seen, [](HWND box) { return !::IsWindow(box); });
  for (const OpenBox& box : m_boxes.Open()) {
    if (box.window == nullptr || !::IsWindowVisible(box.window) ||
        std::find(m_seen.begin(), m_seen.end(), box.window) != m_seen.end())
      continue;
    m_seen.push_back(box.window);
    ::UpdateWindow(box.window);
    m_handler(box);
  }
}

CStateWatch::CStateWatch(std::function<bool()> condition, std::function<void()> handler)
    : m_condition(std::move(condition)), m_handler(std::move(handler)), m_timer([this] {
        if (m_fired || !m_condition()) return;
        m_fired = true;
        m_handler();
      }) {}

bool ClickButton(HWND button) {
  if (button == nullptr || !::IsWindowEnabled(button) || !::IsWindowVisible(button)) return false;
  ::SendMessageW(button, BM_CLICK, 0, 0);
  return true;
}

std::wstring BoxText(HWND box) {
  std::wstring found;
  ::EnumChildWindows(
      box,
      [](HWND child, LPARAM out) -> BOOL {
        wchar_t name[16] = {};
        ::GetClassNameW(child, name, 16);
        if (::lstrcmpiW(name, L"Static") != 0) return TRUE;
        std::wstring text = WindowText(child);
        if (text.empty()) return TRUE;
        *reinterpret_cast<std::wstring*>(out) = std::move(text);
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

}  // namespace stb::wizard
