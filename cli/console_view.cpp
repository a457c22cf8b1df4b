#include "cli/console_view.h"

#include "base/ui_ids.h"
#include "cli/message_line.h"

namespace stb::cli {

void CConsoleView::SetQuestionAnswer(int answer) {
  std::lock_guard lock(m_mutex);
  m_questionAnswer = answer;
}

void CConsoleView::SetPostHandler(std::function<void(Window, unsigned)> handler) {
  std::lock_guard lock(m_mutex);
  m_postHandler = std::move(handler);
}

void CConsoleView::ShowControl(int, bool) {}

void CConsoleView::SetText(int, std::string_view text) {
  std::lock_guard lock(m_mutex);
  m_out << text << '\n' << std::flush;
}

void CConsoleView::SetProgressRange(int, int, int) {}
void CConsoleView::SetProgressPos(int, int) {}
void CConsoleView::EnableButton(int, bool) {}

int CConsoleView::ShowMessageBox(BoxOwner owner, std::string_view text, std::string_view caption,
                                 unsigned style) {
  std::lock_guard lock(m_mutex);
  m_err << MessageBoxLine(owner, caption, text) << '\n' << std::flush;
  return (style & 0x0Fu) == kMbYesNo ? m_questionAnswer : kIdOk;
}

void CConsoleView::Post(Window to, unsigned message) {
  std::function<void(Window, unsigned)> handler;
  {
    std::lock_guard lock(m_mutex);
    handler = m_postHandler;
  }
  if (handler) handler(to, message);
}

}  // namespace stb::cli
