// How one station's run shows on the command line. The phases drive page controls by id; here each
// checklist label becomes a line, each progress bar a bar of the display, and each message box its
// text on the error stream, caption first. Posted messages and the end of the run go to the main
// thread's queue. Calls come from the station's worker and from the main thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "base/wizard_view.h"
#include "cli/main_loop.h"
#include "cli/phase_events.h"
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
  // later one; posts are dropped.
  void Cancel();

  MessageSeen Seen() const { return m_seen.load(); }
  // The text of the last message box of the current run (empty when none); NewRun() forgets it.
  std::string LastMessage();
  void NewRun();
  // The phases as --json objects, when asked for.
  CPhaseEvents& Phases() { return m_phases; }

  // Bytes that crossed the line, for the bars; counted by the station's wire trace.
  std::atomic<std::uint64_t> m_toReceiver{0};
  std::atomic<std::uint64_t> m_fromReceiver{0};

 private:
  std::string LoadPhase();

  CProgressDisplay& m_display;
  const int m_station;
  CMainLoop& m_loop;
  const QuestionPolicy m_policy;
  std::atomic<MessageSeen> m_seen{MessageSeen::None};

  std::mutex m_mutex;
  std::condition_variable m_answered;
  std::string m_loadLabel;  // the text the phases gave label 1010
  std::string m_question;
  std::string m_lastMessage;
  CPhaseEvents m_phases;
  int m_answer = 0;  // 0 while a question waits
  bool m_cancelled = false;
};

}  // namespace stb::cli
