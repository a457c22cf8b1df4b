// Who hears how a run goes, phase by phase: the command line builds its step lines, bars and JSON
// events from these calls. The wizard needs none of them: its pages show what the phases put into
// their controls.
//
// Every call comes from the worker thread, in the order things happen, and must return at once
// (queue what the front end's own thread has to do). A phase that starts ends, or fails, before
// the next one starts.
#pragma once

#include <string_view>

#include "run/run_phase.h"

namespace stb {

class IRunObserver {
 public:
  virtual ~IRunObserver() = default;

  virtual void OnPhaseStart(RunPhase phase) = 0;
  // The phase's bar moved (0 to 100; the burn's and the dump's may move backwards).
  virtual void OnPhaseProgress(RunPhase phase, int percent) = 0;
  virtual void OnPhaseEnd(RunPhase phase) = 0;
  // The run ends in this phase; why is CRunSequence::FailureReason once the run has ended.
  virtual void OnPhaseFailed(RunPhase phase) = 0;
  // The line failed this phase and the run starts again from the handshake: attempt is the
  // number of the attempt that starts now (2 for the first retry), reason why the last one failed
  // (one line, as FailureReason gives it). The phase is over; the next attempt's phases follow.
  virtual void OnRetry(RunPhase /*phase*/, int /*attempt*/, std::string_view /*reason*/) {}
  // The worker's last act before it returns. ok: a dump is complete, or an upgrade has burnt (and
  // read back) and handed its receiver over for the reboot with WM_BURN_DONE, posted just before.
  virtual void OnRunEnded(bool ok) = 0;
};

}  // namespace stb
