// A view for tests: records what the user would see, in order, and answers message boxes from a
// script. Thread-safe, since the worker calls it from its own thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "base/wizard_view.h"

namespace stb::test {

struct MessageBoxCall {
  BoxOwner owner;
  std::string text;
  std::string caption;
  unsigned style;
};

class RecordingView : public IWizardView {
 public:
  void ShowControl(int id, bool show) override;
  void SetText(int id, std::string_view text) override;
  void SetProgressRange(int id, int lower, int upper) override;
  void SetProgressPos(int id, int pos) override;
  void EnableButton(int id, bool enable) override;
  int ShowMessageBox(BoxOwner owner, std::string_view text, std::string_view caption,
                     unsigned style) override;
  void Post(Window to, unsigned message) override;

  // Answers for the next message boxes, in order; kIdOk (or kIdNo for a question) when empty.
  void QueueAnswer(int answer);

  // Every call as a line, e.g. "show 1006", "hide 1026", "text 1013 50%", "range 1012 0 100",
  // "pos 1012 50", "enable 12323", "disable 12324", "box Error|Can not open serial port!",
  // "post Page2 1076".
  std::vector<std::string> Events() const;
  std::vector<MessageBoxCall> Boxes() const;
  std::vector<int> ProgressPositions(int bar) const;

  // Current state, as the user would now see it.
  bool Visible(int id) const;      // false until shown
  bool Enabled(int button) const;  // false until enabled
  std::string Text(int id) const;
  int ProgressPos(int bar) const;  // -1 when never set

  // Waits until a message has been posted to the given window (true) or timeoutMs passed.
  bool WaitForPost(Window to, unsigned message, int timeoutMs);
  std::vector<std::pair<Window, unsigned>> Posts() const;

 private:
  void Record(std::string line);
  mutable std::mutex m_mutex;
  std::condition_variable m_posted;
  std::vector<std::string> m_events;
  std::vector<MessageBoxCall> m_boxes;
  std::map<int, bool> m_visible;
  std::map<int, bool> m_enabled;
  std::map<int, std::string> m_text;
  std::map<int, std::vector<int>> m_positions;
  std::deque<int> m_answers;
  std::vector<std::pair<Window, unsigned>> m_posts;
};

const char* WindowName(Window w);

}  // namespace stb::test
