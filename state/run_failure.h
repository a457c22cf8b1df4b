// Why a run failed, in one line, for a front end that shows it (the command line's error stream):
// the phase that failed, what it waited for, and what came instead. The wizard shows only its page
// text for most failures; the reason is kept here beside it.
//
// The first reason of a phase is the one kept: what fails after it (a closed port, a stopped
// worker) follows from it. Each phase of a run starts with none, so a reason always names the
// phase that failed. The worker writes it; a front end reads it once the worker has ended.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

namespace stb {

class CRunFailure {
 public:
  // A new run, or a new phase: no phase, no reason.
  void Clear();
  // The phase running from now on ("port check", "receiver information", ...).
  void SetPhase(std::string_view phase);
  std::string Phase() const;

  // What a failure comes from, which decides whether the run may be started again.
  enum class Cause {
    Line,     // the line lost or damaged something: an answer missing, wrong or out of its form
    Decided,  // the receiver, the user, the file or the port decided it: trying again can not help
  };

  // Notes why the current phase fails, unless a reason is noted already. expected: what the phase
  // waited for; came: what came instead, as a clause ("nothing came within 5.0 s"), or empty.
  void Note(std::string_view expected, std::string_view came, Cause cause = Cause::Line);
  bool Noted() const;
  // A reason is noted and the line caused it. A failure noted with no reason (a message box that
  // refused to go on, a stop) is never the line's.
  bool ByTheLine() const;
  // Forgets the reason, keeping the phase: the phase's exchange is tried once more.
  void Forget();
  // "PHASE: expected EXPECTED, but CAME"; empty when nothing was noted.
  std::string Text() const;

 private:
  mutable std::mutex m_mutex;
  std::string m_phase;
  std::string m_text;
  Cause m_cause = Cause::Decided;
};

}  // namespace stb
