// The command line's view where no station runs (info, verify): message boxes go to the error
// stream, caption first, label texts to the output stream. Page controls and buttons have no
// meaning on a console and are not shown. Calls may come from the worker thread.
#pragma once

#include <functional>
#include <mutex>
#include <ostream>

#include "base/ui_ids.h"
#include "base/wizard_view.h"

namespace stb::cli {

class CConsoleView final : public IWizardView {
 public:
  CConsoleView(std::ostream& out, std::ostream& err) : m_out(out), m_err(err) {}

  // Nobody can answer a question box on a console: it gets this answer (kIdNo unless changed).
  void SetQuestionAnswer(int answer);
  // Where posted messages go: the front end's queue, called on the posting thread, which must only
  // queue the message and return. Without a handler posts are dropped.
  void SetPostHandler(std::function<void(Window, unsigned)> handler);

  void ShowControl(int id, bool show) override;
  void SetText(int id, std::string_view text) override;
  void SetProgressRange(int id, int lower, int upper) override;
  void SetProgressPos(int id, int pos) override;
  void EnableButton(int id, bool enable) override;
  int ShowMessageBox(BoxOwner owner, std::string_view text, std::string_view caption,
                     unsigned style) override;
  void Post(Window to, unsigned message) override;

 private:
  std::mutex m_mutex;
  std::ostream& m_out;
  std::ostream& m_err;
  int m_questionAnswer = kIdNo;
  std::function<void(Window, unsigned)> m_postHandler;
};

}  // namespace stb::cli
