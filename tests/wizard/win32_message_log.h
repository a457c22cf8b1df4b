// The wizard's own messages (1072 to 1077) the thread's windows received while a log lives, in
// order: a hook on the thread sees each posted one as it is taken from the queue and each sent one
// as it reaches its window's procedure.
#pragma once

#include <windows.h>

#include <vector>

namespace stb::wizard::test {

class WindowMessageLog {
 public:
  struct Entry {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool sent;
  };
  WindowMessageLog();
  ~WindowMessageLog();
  WindowMessageLog(const WindowMessageLog&) = delete;
  WindowMessageLog& operator=(const WindowMessageLog&) = delete;
  const std::vector<Entry>& Entries() const { return m_entries; }
  // How many of message reached window.
  int Count(HWND window, UINT message) const;

 private:
  std::vector<Entry> m_entries;
  HHOOK m_postedHook = nullptr;
  HHOOK m_sentHook = nullptr;
};

}  // namespace stb::wizard::test
