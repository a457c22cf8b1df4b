// How the phases of one station's runs show on the command line: each phase a step line with the
// text the wizard's page shows for it, a bar while its progress moves, and with --json its phase
// events. The end of a run goes to the main thread's queue. The calls come from the station's
// worker, in order.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "cli/json_lines.h"
#include "cli/main_loop.h"
#include "cli/phase_events.h"
#include "cli/progress_display.h"
#include "run/run_observer.h"

namespace stb::cli {

class CStationSteps final : public IRunObserver {
 public:
  CStationSteps(CProgressDisplay& display, int station, CMainLoop& loop);

  // --json: the phases as JSON lines on json, for this port; null for none.
  void SetJson(CJsonLines* json, std::string port);
  // An upgrade's runs (true) or a dump's: a failed upgrade shows the page's failure text.
  void SetUpgrade(bool upgrade) { m_upgrade = upgrade; }

  void OnPhaseStart(RunPhase phase) override;
  void OnPhaseProgress(RunPhase phase, int percent) override;
  void OnPhaseEnd(RunPhase phase) override;
  void OnPhaseFailed(RunPhase phase) override;
  void OnRunEnded(bool ok) override;

  // The phase running now, if any; any thread.
  std::optional<RunPhase> Phase() const;
  // The run is being stopped: the failures that follow are the stop's, and no page says the run
  // failed.
  void Stopping() { m_stopping = true; }

  // Bytes that crossed the line, for the bars and the result; counted by the station's wire trace.
  std::atomic<std::uint64_t> m_toReceiver{0};
  std::atomic<std::uint64_t> m_fromReceiver{0};

 private:
  void Line(RunPhase phase, std::string_view text);
  void EndBar();

  CProgressDisplay& m_display;
  const int m_station;
  CMainLoop& m_loop;
  CPhaseEvents m_json;
  std::atomic<bool> m_upgrade{true};
  std::atomic<bool> m_stopping{false};
  static constexpr int kNoPhase = -1;
  std::atomic<int> m_phase{kNoPhase};
  std::optional<RunPhase> m_bar;  // the phase whose bar is drawn
};

}  // namespace stb::cli
