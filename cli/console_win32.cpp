// Windows side of the console: the UTF-16 command line, UTF-8 output and the cursor escapes of the
// progress bars, console control events (Ctrl-C, Ctrl-Break, closing the window) turned into the
// SIGINT of the POSIX side, and a wait on events instead of a self-pipe.
#include <io.h>
#include <windows.h>

#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <deque>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/utf16_win32.h"
#include "cli/console_control_win32.h"
#include "cli/console_io.h"

namespace stb::cli {
namespace {

// Windows gives a console control handler about 5 s after a close before it ends the process.
constexpr DWORD kCloseGraceMs = 4500;

HANDLE StdHandle(StdStream stream) {
  switch (stream) {
    case StdStream::In:
      return ::GetStdHandle(STD_INPUT_HANDLE);
    case StdStream::Out:
      return ::GetStdHandle(STD_OUTPUT_HANDLE);
    case StdStream::Err:
      return ::GetStdHandle(STD_ERROR_HANDLE);
  }
  return nullptr;
}

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode);
}

// Set by CConsoleSetup: standard output is a console that takes the bars' escapes.
std::atomic<bool> g_outputRedraws{false};

// The wait of CConsoleEvents: an auto-reset event for wake-ups and control events, the last
// control event, and an event that lets a closing console end the process.
HANDLE g_wake = nullptr;
HANDLE g_mayEnd = nullptr;
// Ctrl-C presses not yet taken by a Wait, and whether the console is closing.
std::atomic<int> g_interrupts{0};
std::atomic<bool> g_closing{false};

// Standard input, read line by line on a thread of its own: a console's input handle is signalled
// by every key and mouse event, not only by complete lines, so it can not be waited on directly.
// The reader blocks in its read until the process ends, so its state is never destroyed.
class CInputReader {
 public:
  static CInputReader& Instance() {
    static CInputReader* reader = new CInputReader();  // lives until the process ends
    return *reader;
  }

  // The event that is signalled while a line (or the end) is waiting; starts reading on first use.
  HANDLE Ready() {
    std::call_once(m_started, [this] { std::thread([this] { Run(); }).detach(); });
    return m_ready;
  }

  std::optional<std::string> Take(bool& ended) {
    std::lock_guard lock(m_mutex);
    ended = false;
    if (!m_lines.empty()) {
      std::string line = std::move(m_lines.front());
      m_lines.pop_front();
      if (m_lines.empty() && !m_ended) ::ResetEvent(m_ready);
      return line;
    }
    ended = m_ended;
    if (!m_ended) ::ResetEvent(m_ready);
    return std::nullopt;
  }

 private:
  CInputReader() : m_ready(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

  void Run() {
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    const bool console = IsConsole(input);
    std::string pending;
    for (;;) {
      std::string chunk;
      if (console) {
        wchar_t text[256];
        DWORD count = 0;
        if (!::ReadConsoleW(input, text, 256, &count, nullptr)) break;
        // Ctrl-C ends a console read without text; the control handler deals with it.
        if (count == 0 && ::GetLastError() == ERROR_OPERATION_ABORTED) continue;
        if (count == 0) break;
        chunk = Utf8FromWide(std::wstring_view(text, count));
      } else {
        char bytes[256];
        DWORD count = 0;
        if (!::ReadFile(input, bytes, sizeof bytes, &count, nullptr) || count == 0) break;
        chunk.assign(bytes, count);
      }
      pending += chunk;
      std::size_t end;
      while ((end = pending.find('\n')) != std::string::npos) {
        std::string line = pending.substr(0, end);
        pending.erase(0, end + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A console in line mode ends a line typed after Ctrl-Z with it: that is the end of input.
        const bool endMark = console && line.find('\x1a') != std::string::npos;
        if (endMark) line.erase(line.find('\x1a'));
        Push(std::move(line), endMark);
        if (endMark) return;
      }
    }
    Push(std::nullopt, true);
  }

  void Push(std::optional<std::string> line, bool ended) {
    std::lock_guard lock(m_mutex);
    if (line) m_lines.push_back(std::move(*line));
    m_ended = m_ended || ended;
    ::SetEvent(m_ready);
  }

  std::once_flag m_started;
  HANDLE m_ready;
  std::mutex m_mutex;
  std::deque<std::string> m_lines;
  bool m_ended = false;
};

UINT g_previousOutputCodePage = 0;
DWORD g_previousOutputMode = 0;
bool g_outputModeChanged = false;

}  // namespace

BOOL WINAPI OnConsoleControl(DWORD type) {
  switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      ++g_interrupts;
      ::SetEvent(g_wake);
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // The process ends when this returns: first let the stations close their ports the way a
      // stop does (abort marker, port closed, worker joined), without waiting for a burn.
      g_closing = true;
      ::SetEvent(g_wake);
      ::WaitForSingleObject(g_mayEnd, kCloseGraceMs);
      return TRUE;
    default:
      return FALSE;
  }
}

std::vector<std::string> Utf8Arguments(int, char**) {
  std::vector<std::string> arguments;
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) return arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(Utf8FromWide(wide[i]));
  ::LocalFree(wide);
  return arguments;
}

CConsoleSetup::CConsoleSetup() {
  // The console shows the UTF-8 bytes the program writes (Ukrainian texts, file names).
  g_previousOutputCodePage = ::GetConsoleOutputCP();
  if (g_previousOutputCodePage != 0) ::SetConsoleOutputCP(CP_UTF8);
  const HANDLE out = StdHandle(StdStream::Out);
  DWORD mode = 0;
  if (IsConsole(out) && ::GetConsoleMode(out, &mode)) {
    g_previousOutputMode = mode;
    // Windows 10 and later understand the cursor escapes; earlier consoles refuse the mode and
    // get the plain progress lines instead.
    g_outputModeChanged =
        (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
        ::SetConsoleMode(out, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    g_outputRedraws = g_outputModeChanged;
  }
}

CConsoleSetup::~CConsoleSetup() {
  if (g_outputModeChanged) ::SetConsoleMode(StdHandle(StdStream::Out), g_previousOutputMode);
  if (g_previousOutputCodePage != 0) ::SetConsoleOutputCP(g_previousOutputCodePage);
}

void WriteText(std::FILE* stream, std::string_view text) {
  const int fd = ::_fileno(stream);
  const auto handle =
      fd >= 0 ? reinterpret_cast<HANDLE>(::_get_osfhandle(fd)) : INVALID_HANDLE_VALUE;
  if (!IsConsole(handle)) {
    std::fwrite(text.data(), 1, text.size(), stream);
    return;
  }
  // What the C runtime holds for the console goes first; then the text, in the console's own
  // characters.
  std::fflush(stream);
  const std::wstring wide = WideFromUtf8(text);
  DWORD written = 0;
  ::WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
}

bool IsTerminal(StdStream stream) {
  if (stream == StdStream::Out) return IsConsole(StdHandle(stream)) && g_outputRedraws;
  return IsConsole(StdHandle(stream));
}

int TerminalColumns() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (::GetConsoleScreenBufferInfo(StdHandle(StdStream::Out), &info)) {
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    if (columns > 0) return columns;
  }
  return 80;
}

CConsoleEvents::CConsoleEvents() {
  g_wake = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  g_mayEnd = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (g_wake == nullptr || g_mayEnd == nullptr)
    throw std::runtime_error("cannot create the wake-up events");
  g_interrupts = 0;
  g_closing = false;
  ::SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

CConsoleEvents::~CConsoleEvents() {
  // The stations are gone: a closing console may end the process now.
  ::SetEvent(g_mayEnd);
  ::SetConsoleCtrlHandler(OnConsoleControl, FALSE);
  // A handler that is still running holds g_mayEnd; both events stay until the process ends.
}

void CConsoleEvents::Wake() { ::SetEvent(g_wake); }

CConsoleEvents::Woken CConsoleEvents::Wait(std::optional<std::chrono::milliseconds> timeout,
                                           bool watchInput) {
  HANDLE events[2] = {g_wake, nullptr};
  DWORD count = 1;
  if (watchInput) events[count++] = CInputReader::Instance().Ready();
  DWORD waitMs = INFINITE;
  if (timeout)
    waitMs = static_cast<DWORD>(std::clamp<long long>(timeout->count(), 0, INFINITE - 1));
  const DWORD woke = ::WaitForMultipleObjects(count, events, FALSE, waitMs);
  Woken woken;
  woken.signals.assign(static_cast<std::size_t>(g_interrupts.exchange(0)), SIGINT);
  if (g_closing.exchange(false)) woken.signals.push_back(SIGTERM);
  woken.inputReady = watchInput && (woke == WAIT_OBJECT_0 + 1 ||
                                    ::WaitForSingleObject(events[1], 0) == WAIT_OBJECT_0);
  return woken;
}

std::optional<std::string> CConsoleEvents::TakeInputLine(bool& ended) {
  return CInputReader::Instance().Take(ended);
}

}  // namespace stb::cli
