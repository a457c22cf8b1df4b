// The user-interface thread's message queue as the hand-over and the wizard's messages see it.
//
// Tasks (the worker's calls, waiting for the user-interface thread) are posted to a message-only
// window, one message each, so they run in order with every other posted message and also inside
// modal loops (message boxes, file dialogs, the wizard's pauses). The wizard's own messages 1072 to
// 1077 are real window messages to the sheet and page windows: posted with PostMessageW, sent with
// SendMessageW, both parameters 0; the window's procedure hands each to Deliver, which runs the
// handler the wizard gave for it.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "wizard/logic/gui_call_gate.h"

namespace stb::wizard {

class CWin32GuiLoop final : public IGuiLoop {
 public:
  // On the user-interface thread.
  CWin32GuiLoop();
  ~CWin32GuiLoop() override;
  CWin32GuiLoop(const CWin32GuiLoop&) = delete;
  CWin32GuiLoop& operator=(const CWin32GuiLoop&) = delete;

  void Queue(std::function<void()> task) override;
  bool OnGuiThread() const override;
  void PostWindowMessage(Window to, unsigned message, std::function<void()> deliver) override;
  int SendWindowMessage(Window to, unsigned message, const std::function<int()>& handle) override;

  // Which window each of the wizard's windows is; null when it has none (yet).
  using WindowResolver = std::function<HWND(Window)>;
  void SetWindows(WindowResolver resolve);

  // From the procedure of window `to`, on receiving one of the wizard's messages: runs the
  // handler it was sent or posted with and returns its result. A message the wizard did not send
  // (another program's) is ignored: 0.
  LRESULT Deliver(Window to, unsigned message);

  // Whether message is one of the wizard's own (1072 to 1077).
  static bool IsWizardMessage(UINT message);

 private:
  static LRESULT CALLBACK TaskWindowProc(HWND window, UINT message, WPARAM, LPARAM);
  void RunNextTask();
  HWND Resolve(Window to);

  DWORD m_threadId;
  HWND m_taskWindow = nullptr;
  std::mutex m_mutex;
  std::deque<std::function<void()>> m_tasks;
  WindowResolver m_resolve;
  // Posted messages waiting for their window's procedure, per window and message, in order.
  std::map<std::pair<Window, unsigned>, std::deque<std::function<void()>>> m_posted;
  // Messages being sent, innermost last (the user-interface thread only).
  struct Sent {
    Window to;
    unsigned message;
    const std::function<int()>* handle;
  };
  std::vector<Sent> m_sent;
};

}  // namespace stb::wizard
