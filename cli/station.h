// One station: a serial port with its own upgrade state, worker, view and run sequence. The main
// thread takes the steps of the sequence as the wizard's pages do: it starts a run, answers
// WM_TRANSFER_DONE by releasing the burn, WM_BURN_DONE by the reboot (and, with --repeat, the next
// receiver's run after the sequence's pause), and Ctrl-C with the sequence's stop.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "base/run_control.h"
#include "cli/image_snapshot.h"
#include "cli/json_lines.h"
#include "cli/main_loop.h"
#include "cli/port_argument.h"
#include "cli/progress_display.h"
#include "cli/station_steps.h"
#include "cli/station_view.h"
#include "cli/wire_trace.h"
#include "run/run_sequence.h"
#include "state/upgrade_state.h"

namespace stb::cli {

inline constexpr int kExitCancelled = 130;  // 128 + SIGINT, as shells report Ctrl-C

struct StationSettings {
  PortChoice port;
  Timing timing;
  QuestionPolicy question = QuestionPolicy::NotAsked;
  bool repeat = false;
  CWireTraceFile* trace = nullptr;  // shared by all stations; null for none
  CJsonLines* json = nullptr;       // --json: phases and results as JSON lines; null for none
};

class CStation {
 public:
  using Clock = std::chrono::steady_clock;

  CStation(int index, StationSettings settings, CProgressDisplay& display, CMainLoop& loop);
  ~CStation();
  CStation(const CStation&) = delete;
  CStation& operator=(const CStation&) = delete;

  // Page 1's Next, on the main thread: 0 ready, otherwise the exit code (its message shown). An
  // upgrade's runs send a copy of the image taken before each (see CImageSnapshot).
  int PrepareUpgrade(const std::string& image, const std::string& type,
                     VerifyMode verify = VerifyMode::None);
  int PrepareDump(const std::string& output);

  // A station whose preparation failed ends without a run, with that exit code.
  void Refuse(int exitCode) { Finish(exitCode); }

  // Starts a run.
  void Start();
  void OnEvent(const StationEvent& event);
  // When a pending next run is due (--repeat), the time; nothing otherwise.
  std::optional<Clock::time_point> NextStart() const;
  void OnTime(Clock::time_point now);
  // Ctrl-C: stops the run as page 2's Cancel does, or once the burn's run has ended when the
  // sequence says the stop must wait for it. exitCode: what the stopped station reports (128 + the
  // signal).
  void Cancel(int exitCode);

  bool Finished() const { return m_exitCode.has_value(); }
  int ExitCode() const { return m_exitCode.value_or(m_cancelCode); }
  const std::string& Label() const { return m_settings.port.label; }
  CStationView& View() { return m_view; }
  // For the benchmarks: "PORT pauses_us N to_receiver N from_receiver N" over all runs so far.
  std::string Stats() const;

 private:
  void OnBurnDone();
  void OnRunEnded(bool ok);
  std::string StopText() const;
  void Finish(int exitCode);
  void WriteResult();
  void StopNow();

  const int m_index;
  StationSettings m_settings;
  CProgressDisplay& m_display;
  CUpgradeState m_sheet;
  CStationView m_view;
  CStationSteps m_steps;
  CRunSequence m_run;  // after the view and the steps: its worker reports to them
  bool m_upgrade = true;
  int m_cancelCode = kExitCancelled;
  // Where the first stop met the station: the phase running, or waiting for the next receiver.
  struct StopMet {
    std::optional<RunPhase> phase;
    bool betweenReceivers = false;
  };
  std::optional<StopMet> m_stopMet;
  bool m_allRebooted = true;  // every receiver upgraded so far echoed "reboot"
  std::optional<Clock::time_point> m_nextStart;
  std::optional<int> m_exitCode;
  // For the --json result.
  std::optional<Clock::time_point> m_firstStart;
  std::string m_image;
  CImageSnapshot m_snapshot;
  bool m_snapshotFresh = false;  // taken for the next run, which has not started
  std::string m_type;
  std::string m_failureReason;  // the last failed run's reason line
};

}  // namespace stb::cli
