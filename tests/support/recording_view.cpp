#include "tests/support/recording_view.h"

#include <chrono>

#include "base/ui_ids.h"

namespace stb::test {

const char* WindowName(Window w) {
  switch (w) {
    case Window::Sheet:
      return "Sheet";
    case Window::Page1:
      return "Page1";
    case Window::Page2:
      return "Page2";
    case Window::Page3:
      return "Page3";
  }
  return "?";
}

void RecordingView::Record(std::string line) { m_events.push_back(std::move(line)); }

void RecordingView::ShowControl(int id, bool show) {
  std::lock_guard lock(m_mutex);
  m_visible[id] = show;
  Record((show ? "show " : "hide ") + std::to_string(id));
}

void RecordingView::SetText(int id, std::string_view text) {
  std::lock_guard lock(m_mutex);
  m_text[id] = std::string(text);
  Record("text " + std::to_string(id) + " " + std::string(text));
}

void RecordingView::SetProgressRange(int id, int lower, int upper) {
  std::lock_guard lock(m_mutex);
  Record("range " + std::to_string(id) + " " + std::to_string(lower) + " " + std::to_string(upper));
}

void RecordingView::SetProgressPos(int id, int pos) {
  std::lock_guard lock(m_mutex);
  m_positions[id].push_back(pos);
  Record("pos " + std::to_string(id) + " " + std::to_string(pos));
}

void RecordingView::EnableButton(int id, bool enable) {
  std::lock_guard lock(m_mutex);
  m_enabled[id] = enable;
  Record((enable ? "enable " : "disable ") + std::to_string(id));
}

int RecordingView::ShowMessageBox(BoxOwner owner, std::string_view text, std::string_view caption,
                                  unsigned style) {
  std::lock_guard lock(m_mutex);
  m_boxes.push_back({owner, std::string(text), std::string(caption), style});
  Record("box " + std::string(caption) + "|" + std::string(text));
  if (!m_answers.empty()) {
    const int answer = m_answers.front();
    m_answers.pop_front();
    return answer;
  }
  return (style & 0x0F) == kMbYesNo ? kIdNo : kIdOk;
}

void RecordingView::Post(Window to, unsigned message) {
  {
    std::lock_guard lock(m_mutex);
    m_posts.emplace_back(to, message);
    Record(std::string("post ") + WindowName(to) + " " + std::to_string(message));
  }
  m_posted.notify_all();
}

void RecordingView::QueueAnswer(int answer) {
  std::lock_guard lock(m_mutex);
  m_answers.push_back(answer);
}

std::vector<std::string> RecordingView::Events() const {
  std::lock_guard lock(m_mutex);
  return m_events;
}

std::vector<MessageBoxCall> RecordingView::Boxes() const {
  std::lock_guard lock(m_mutex);
  return m_boxes;
}

std::vector<int> RecordingView::ProgressPositions(int bar) const {
  std::lock_guard lock(m_mutex);
  auto it = m_positions.find(bar);
  return it == m_positions.end() ? std::vector<int>{} : it->second;
}

bool RecordingView::Visible(int id) const {
  std::lock_guard lock(m_mutex);
  auto it = m_visible.find(id);
  return it != m_visible.end() && it->second;
}

bool RecordingView::Enabled(int button) const {
  std::lock_guard lock(m_mutex);
  auto it = m_enabled.find(button);
  return it != m_enabled.end() && it->second;
}

std::string RecordingView::Text(int id) const {
  std::lock_guard lock(m_mutex);
  auto it = m_text.find(id);
  return it == m_text.end() ? std::string{} : it->second;
}

int RecordingView::ProgressPos(int bar) const {
  std::lock_guard lock(m_mutex);
  auto it = m_positions.find(bar);
  return it == m_positions.end() || it->second.empty() ? -1 : it->second.back();
}

bool RecordingView::WaitForPost(Window to, unsigned message, int timeoutMs) {
  std::unique_lock lock(m_mutex);
  return m_posted.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
    for (const auto& p : m_posts)
      if (p.first == to && p.second == message) return true;
    return false;
  });
}

std::vector<std::pair<Window, unsigned>> RecordingView::Posts() const {
  std::lock_guard lock(m_mutex);
  return m_posts;
}

}  // namespace stb::test
