#include "cli/station_view.h"

#include "base/texts.h"
#include "base/ui_ids.h"
#include "cli/message_line.h"

namespace stb::cli {

CStationView::CStationView(CProgressDisplay& display, int station, CMainLoop& loop,
                           QuestionPolicy policy)
    : m_display(display), m_station(station), m_loop(loop), m_policy(policy) {}

void CStationView::NewRun() {
  std::lock_guard lock(m_mutex);
  m_lastMessage.clear();
}

std::string CStationView::LastMessage() {
  std::lock_guard lock(m_mutex);
  return m_lastMessage;
}

// The phases reach the command line as CStationSteps hears of them.
void CStationView::ShowControl(int, bool) {}
void CStationView::SetText(int, std::string_view) {}
void CStationView::SetProgressRange(int, int, int) {}
void CStationView::SetProgressPos(int, int) {}
void CStationView::EnableButton(int, bool) {}

int CStationView::ShowMessageBox(BoxOwner owner, std::string_view text, std::string_view caption,
                                 unsigned style) {
  const std::string message = MessageBoxLine(owner, caption, text);
  if ((style & 0x0Fu) != kMbYesNo) {
    {
      std::lock_guard lock(m_mutex);
      // What a stopped run meets as it winds down (a read-back cut short, a closed port) follows
      // from the stop, which says itself what it leaves behind.
      if (m_cancelled) return kIdOk;
      m_lastMessage = std::string(text);
    }
    m_display.Message(m_station, message);
    // Why the port did not open comes with the run's reason, when the run ends.
    if (text == text::kCanNotOpenSerialPort) m_seen = MessageSeen::PortNotOpened;
    return kIdOk;
  }
  const auto answered = [&](std::string_view answer, int id) {
    m_display.Message(m_station, message + std::string(answer));
    std::lock_guard lock(m_mutex);
    m_lastMessage = std::string(text) + std::string(answer);
    return id;
  };
  switch (m_policy) {
    case QuestionPolicy::Yes:
      return answered(" yes (--yes)", kIdYes);
    case QuestionPolicy::No:
      return answered(" no (--no)", kIdNo);
    case QuestionPolicy::NotAsked:
      return answered(" no (not asked: input is not a terminal)", kIdNo);
    case QuestionPolicy::AskTerminal:
      break;
  }
  {
    std::lock_guard lock(m_mutex);
    if (m_cancelled) return kIdCancel;
    m_question = message;
    m_answer = 0;
  }
  m_loop.Push({m_station, StationEvent::Kind::Question, 0});
  std::unique_lock lock(m_mutex);
  m_answered.wait(lock, [this] { return m_answer != 0; });
  m_lastMessage = std::string(text) + (m_answer == kIdYes ? " yes" : " no");
  return m_answer;
}

void CStationView::Post(Window, unsigned message) {
  {
    std::lock_guard lock(m_mutex);
    if (m_cancelled) return;
  }
  m_loop.Push({m_station, StationEvent::Kind::Posted, message});
}

std::string CStationView::Question() {
  std::lock_guard lock(m_mutex);
  return m_question;
}

void CStationView::Answer(int answer) {
  {
    std::lock_guard lock(m_mutex);
    if (m_answer != 0) return;
    m_answer = answer;
  }
  m_answered.notify_all();
}

void CStationView::Cancel() {
  {
    std::lock_guard lock(m_mutex);
    m_cancelled = true;
    if (m_answer == 0) m_answer = kIdCancel;
  }
  m_answered.notify_all();
}

}  // namespace stb::cli
