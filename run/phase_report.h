// How the worker tells its observer which phase runs and how it ends. It keeps the phase running
// now, which the progress of a bar belongs to and which a stop asked for meanwhile can look at.
#pragma once

#include <atomic>
#include <optional>
#include <string_view>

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
  // The phase running failed and the run starts again: attempt is the one that starts now.
  void Retry(int attempt, std::string_view reason);
  // The running phase's bar moved; nothing between phases.
  void Progress(int percent);
  // The worker is done: a phase still running failed.
  void RunEnded(bool ok);

  // Any thread: the phase running now.
  std::optional<RunPhase> Current() const;

  // A new run: its burn has not begun, no stop waits for it.
  void NewRun();
  // Any thread. Once the burn's phase has ended or failed, the receiver no longer writes: a stop
  // from then on has nothing to wait for.
  bool BurnOver() const { return m_burnOver.load(std::memory_order_acquire); }
  // Any thread. The run ended well: an upgrade's receiver is handed over for its reboot.
  bool EndedWell() const { return m_endedWell.load(std::memory_order_acquire); }
  // A stop came while the receiver writes and waits for the burn's end: the worker then reads
  // nothing back and ends the run.
  void HoldStopAfterBurn() { m_stopAfterBurn.store(true, std::memory_order_release); }
  bool StopAfterBurn() const { return m_stopAfterBurn.load(std::memory_order_acquire); }
  // Any thread: the attempts this run has made so far (1 until a retry).
  int Attempts() const { return m_attempts.load(std::memory_order_acquire); }

 private:
  static constexpr int kNone = -1;

  void Closed(int phase);

  IRunObserver* const m_observer;
  std::atomic<int> m_current{kNone};
  std::atomic<bool> m_burnOver{false};
  std::atomic<bool> m_endedWell{false};
  std::atomic<bool> m_stopAfterBurn{false};
  std::atomic<int> m_attempts{1};
};

}  // namespace stb
