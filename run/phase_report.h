// How the worker tells its observer which phase runs and how it ends. It keeps the phase running
// now, which the progress of a bar belongs to and which a stop asked for meanwhile can look at.
#pragma once

#include <atomic>
#include <optional>

#include "run/run_observer.h"
#include "run/run_phase.h"

namespace stb {

struct CUpgradeState;

class CPhaseReport {
 public:
  // observer: null when nobody listens (the wizard, the tests that drive the worker alone).
  explicit CPhaseReport(IRunObserver* observer = nullptr) : m_observer(observer) {}
  CPhaseReport(const CPhaseReport&) = delete;
  CPhaseReport& operator=(const CPhaseReport&) = delete;

  // On the worker thread. A phase begins: from now on a failure's reason names it, and what was
  // noted in an earlier phase, which went on, no longer explains anything.
  void Begin(CUpgradeState& sheet, RunPhase phase);
  void End();
  // The phase running fails; nothing when none runs.
  void Fail();
  // The running phase's bar moved; nothing between phases.
  void Progress(int percent);
  // The worker is done: a phase still running failed.
  void RunEnded(bool ok);

  // Any thread: the phase running now.
  std::optional<RunPhase> Current() const;

 private:
  static constexpr int kNone = -1;

  IRunObserver* const m_observer;
  std::atomic<int> m_current{kNone};
};

}  // namespace stb
