// What a station's run asks of the command line besides its phases (those are CStationSteps):
// each message box as its text on the error stream, caption first, the block-list question
// answered by the option or at the terminal, and the worker's posted messages handed to the main
// thread's queue. Page controls and buttons have no meaning here and are not shown. Calls come
// from the station's worker and from the main thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

#include "base/wizard_view.h"
#include "cli/main_loop.h"
#include "cli/progress_display.h"

namespace stb::cli {

// How the block-list question is answered.
enum class QuestionPolicy {
  Yes,          // --yes
  No,           // --no
  AskTerminal,  // typed at the terminal, y/N
  NotAsked,     // input is not a terminal: No, and the message says why
};

// The outcome a message box tells about the run, beyond "it failed".
enum class MessageSeen { None, PortNotOpened };

class CStationView final : public IWizardView {
 public:
  CStationView(CProgressDisplay& display, int station, CMainLoop& loop, QuestionPolicy policy);

  void ShowControl(int id, bool show) override;
  void SetText(int id, std::string_view text) override;
  void SetProgressRange(int id, int lower, int upper) override;
  void SetProgressPos(int id, int pos) override;
  void EnableButton(int id, bool enable) override;
  int ShowMessageBox(BoxOwner owner, std::string_view text, std::string_view caption,
                     unsigned style) override;
  void Post(Window to, unsigned message) override;

  // Main thread: the question the worker waits on (caption and text), and the answer typed for it.
  std::string Question();
  void Answer(int answer);
  // Main thread, when the station stops: a waiting question answers kIdCancel, and so does every
  // later one; later message boxes are not shown; posts are dropped.
  void Cancel();

  MessageSeen Seen() const { return m_seen.load(); }
  // The text of the last message box of the current run (empty when none), with the answer to a
  // question as it was given; NewRun() forgets it.
  std::string LastMessage();
  void NewRun();

 private:
  CProgressDisplay& m_display;
  const int m_station;
  CMainLoop& m_loop;
  const QuestionPolicy m_policy;
  std::atomic<MessageSeen> m_seen{MessageSeen::None};

  std::mutex m_mutex;
  std::condition_variable m_answered;
  std::string m_question;
  std::string m_lastMessage;
  int m_answer = 0;  // 0 while a question waits
  bool m_cancelled = false;
};

}  // namespace stb::cli
