#include "wizard/win32/win32_gui_loop.h"

#include "base/ui_ids.h"

namespace stb::wizard {

namespace {

constexpr wchar_t kTaskWindowClass[] = L"stbflash.wizard.tasks";
constexpr UINT kRunTask = WM_APP + 1;

}  // namespace

CWin32GuiLoop::CWin32GuiLoop() : m_threadId(::GetCurrentThreadId()) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = &CWin32GuiLoop::TaskWindowProc;
  windowClass.hInstance = ::GetModuleHandleW(nullptr);
  windowClass.lpszClassName = kTaskWindowClass;
  ::RegisterClassExW(&windowClass);  // fails harmlessly once registered
  m_taskWindow = ::CreateWindowExW(0, kTaskWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                   windowClass.hInstance, nullptr);
  ::SetWindowLongPtrW(m_taskWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

CWin32GuiLoop::~CWin32GuiLoop() {
  if (m_taskWindow != nullptr) {
    ::SetWindowLongPtrW(m_taskWindow, GWLP_USERDATA, 0);
    ::DestroyWindow(m_taskWindow);  // its messages still queued go with it
  }
}

void CWin32GuiLoop::Queue(std::function<void()> task) {
  {
    std::lock_guard lock(m_mutex);
    m_tasks.push_back(std::move(task));
  }
  // One message per task keeps the tasks in order with the messages posted between them.
  if (!::PostMessageW(m_taskWindow, kRunTask, 0, 0)) {
    // The queue is full or the window gone: the user-interface thread is not serving, and the
    // gate's waiters are let go by its release.
    std::lock_guard lock(m_mutex);
    if (!m_tasks.empty()) m_tasks.pop_back();
  }
}

bool CWin32GuiLoop::OnGuiThread() const { return ::GetCurrentThreadId() == m_threadId; }

void CWin32GuiLoop::RunNextTask() {
  std::function<void()> task;
  {
    std::lock_guard lock(m_mutex);
    if (m_tasks.empty()) return;
    task = std::move(m_tasks.front());
    m_tasks.pop_front();
  }
  task();
}

LRESULT CALLBACK CWin32GuiLoop::TaskWindowProc(HWND window, UINT message, WPARAM wParam,
                                               LPARAM lParam) {
  if (message == kRunTask) {
    auto* loop = reinterpret_cast<CWin32GuiLoop*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (loop != nullptr) loop->RunNextTask();
    return 0;
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

void CWin32GuiLoop::SetWindows(WindowResolver resolve) {
  std::lock_guard lock(m_mutex);
  m_resolve = std::move(resolve);
}

HWND CWin32GuiLoop::Resolve(Window to) {
  std::lock_guard lock(m_mutex);
  return m_resolve ? m_resolve(to) : nullptr;
}

void CWin32GuiLoop::PostWindowMessage(Window to, unsigned message, std::function<void()> deliver) {
  const HWND window = Resolve(to);
  if (window == nullptr) return;  // the wizard's windows are gone: nobody to deliver to
  const auto key = std::make_pair(to, message);
  {
    std::lock_guard lock(m_mutex);
    m_posted[key].push_back(std::move(deliver));
  }
  if (!::PostMessageW(window, message, 0, 0)) {
    std::lock_guard lock(m_mutex);
    auto& waiting = m_posted[key];
    if (!waiting.empty()) waiting.pop_back();
  }
}

int CWin32GuiLoop::SendWindowMessage(Window to, unsigned message,
                                     const std::function<int()>& handle) {
  const HWND window = Resolve(to);
  if (window == nullptr) return handle();
  m_sent.push_back({to, message, &handle});
  const LRESULT result = ::SendMessageW(window, message, 0, 0);
  // A procedure that did not deliver it (the window is being destroyed) still gets the handler run.
  const bool delivered = m_sent.back().handle == nullptr;
  m_sent.pop_back();
  return delivered ? static_cast<int>(result) : handle();
}

LRESULT CWin32GuiLoop::Deliver(Window to, unsigned message) {
  if (!m_sent.empty()) {
    Sent& sent = m_sent.back();
    if (sent.handle != nullptr && sent.to == to && sent.message == message) {
      const std::function<int()>* handle = sent.handle;
      sent.handle = nullptr;  // delivered
      return (*handle)();
    }
  }
  std::function<void()> deliver;
  {
    std::lock_guard lock(m_mutex);
    auto it = m_posted.find({to, message});
    if (it == m_posted.end() || it->second.empty()) return 0;
    deliver = std::move(it->second.front());
    it->second.pop_front();
  }
  deliver();
  return 0;
}

bool CWin32GuiLoop::IsWizardMessage(UINT message) {
  return message == WM_START_WORKER || message == WM_ABORT_TRANSFER || message == WM_CANCEL_DUMP ||
         message == WM_TRANSFER_DONE || message == WM_BURN_DONE;
}

}  // namespace stb::wizard
