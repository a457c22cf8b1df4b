// Waiting on the user-interface thread for something its messages bring about, serving them
// meanwhile (the screenshot mode and the tests drive the wizard this way), and watches that act
// from a thread timer: those run inside every message loop of the thread, also while a message
// box or a pause of the wizard runs a loop of its own.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "wizard/win32/message_boxes.h"

namespace stb::wizard {

// Serves this thread's messages until done() holds (true) or timeout passed (false). Keyboard
// input for the wizard's sheet is handled as its modal run handles it. Sleeps between checks.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout,
               HWND sheet = nullptr);

// Calls tick() every few milliseconds from a thread timer until destroyed.
class CTimerWatch {
 public:
  explicit CTimerWatch(std::function<void()> tick);
  ~CTimerWatch();
  CTimerWatch(const CTimerWatch&) = delete;
  CTimerWatch& operator=(const CTimerWatch&) = delete;

 private:
  static void CALLBACK OnTimer(HWND, UINT, UINT_PTR id, DWORD);
  std::function<void()> m_tick;
  UINT_PTR m_timerId = 0;
};

// Calls a handler once for each message box of boxes that has appeared and been drawn.
class CBoxWatcher {
 public:
  using Handler = std::function<void(const OpenBox&)>;
  CBoxWatcher(const CMessageBoxes& boxes, Handler handler);

 private:
  void Look();
  const CMessageBoxes& m_boxes;
  Handler m_handler;
  std::vector<HWND> m_seen;
  CTimerWatch m_timer;  // last: ticks once the members above exist
};

// Calls a handler once, as soon as a condition holds.
class CStateWatch {
 public:
  CStateWatch(std::function<bool()> condition, std::function<void()> handler);
  bool Fired() const { return m_fired; }

 private:
  std::function<bool()> m_condition;
  std::function<void()> m_handler;
  bool m_fired = false;
  CTimerWatch m_timer;
};

// Presses a button as the user's click does (the button notifies its parent). Nothing for a
// disabled or hidden button, as for the user.
bool ClickButton(HWND button);

// The text of a message box: the text of its first static control that has one.
std::wstring BoxText(HWND box);

}  // namespace stb::wizard
