// The wizard's ear on the run's phases, for the hint under page 2's port check: when the check
// began, whether it still runs, and the hint taken away the moment it ends, before the next phase
// shows its row where the hint stood.
#pragma once

#include <atomic>
#include <chrono>

#include "base/wizard_view.h"
#include "run/run_observer.h"

namespace stb::wizard {

class CPortCheckWatch final : public IRunObserver {
 public:
  // view: the sheet's view, callable from the worker thread.
  explicit CPortCheckWatch(IWizardView& view) : m_view(view) {}

  // On the user-interface thread, before a run's worker starts: no port check yet.
  void BeginRun();
  // Any thread: the port check of the current run has gone on for at least wait.
  bool RunningFor(std::chrono::nanoseconds wait) const;
  // Any thread: the port check of the current run has ended, answered or not.
  bool Over() const;

  // The worker's calls. Hiding the hint goes through the view as the phases' own calls do, so it
  // is done before the next phase draws anything.
  void OnPhaseStart(RunPhase phase) override;
  void OnPhaseProgress(RunPhase, int) override {}
  void OnPhaseEnd(RunPhase phase) override { Ended(phase); }
  void OnPhaseFailed(RunPhase phase) override { Ended(phase); }
  void OnRunEnded(bool) override {}

 private:
  using Clock = std::chrono::steady_clock;
  void Ended(RunPhase phase);

  IWizardView& m_view;
  enum class State { Before, Running, Over };
  std::atomic<State> m_state{State::Before};
  std::atomic<Clock::rep> m_since{0};  // when the check began, on the steady clock
};

}  // namespace stb::wizard
