#include "cli/run_stations.h"

#include <algorithm>
#include <deque>
#include <optional>

#include "base/ui_ids.h"
#include "cli/commands.h"
#include "cli/console_io.h"
#include "cli/message_line.h"

namespace stb::cli {
namespace {

using Clock = CStation::Clock;

bool AllFinished(const std::vector<std::unique_ptr<CStation>>& stations) {
  return std::all_of(stations.begin(), stations.end(), [](const auto& s) { return s->Finished(); });
}

std::optional<std::chrono::milliseconds> NextTimeout(
    const std::vector<std::unique_ptr<CStation>>& stations, const CProgressDisplay& display) {
  // Only the live bars' redraw and a next run's start wake the main thread on a timer.
  std::optional<std::chrono::milliseconds> timeout = display.UntilRedraw();
  const Clock::time_point now = Clock::now();
  for (const auto& s : stations) {
    const auto due = s->NextStart();
    if (!due) continue;
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(std::max(*due - now, Clock::duration::zero()));
    if (!timeout || left < *timeout) timeout = left;
  }
  return timeout;
}

// The terminal answers one question at a time, in the order the stations asked.
class CQuestions {
 public:
  void Add(int station) { m_waiting.push_back(station); }
  bool Asking() const { return m_asking != kNobody; }

  void AskNext(const std::vector<std::unique_ptr<CStation>>& stations, CProgressDisplay& display) {
    while (!Asking() && !m_waiting.empty()) {
      const int station = m_waiting.front();
      m_waiting.pop_front();
      if (At(stations, station).Finished()) continue;
      m_asking = station;
      display.BeginPrompt(station, At(stations, station).View().Question() + " (y/N) ");
    }
  }

  void TakeInput(CConsoleEvents& events, const std::vector<std::unique_ptr<CStation>>& stations,
                 CProgressDisplay& display) {
    if (!Asking()) return;
    bool ended = false;
    const std::optional<std::string> line = events.TakeInputLine(ended);
    if (!line && !ended) return;
    const bool yes = line && !line->empty() && (line->front() == 'y' || line->front() == 'Y');
    display.EndPrompt(/*lineEnded=*/!ended);
    At(stations, m_asking).View().Answer(yes ? kIdYes : kIdNo);
    m_asking = kNobody;
  }

  // A station stopped while its question was on the terminal.
  void DropFinished(const std::vector<std::unique_ptr<CStation>>& stations,
                    CProgressDisplay& display) {
    if (Asking() && At(stations, m_asking).Finished()) {
      display.EndPrompt(/*lineEnded=*/false);
      m_asking = kNobody;
    }
  }

 private:
  static constexpr int kNobody = -1;

  static CStation& At(const std::vector<std::unique_ptr<CStation>>& stations, int station) {
    return *stations[static_cast<std::size_t>(station)];
  }

  std::deque<int> m_waiting;
  int m_asking = kNobody;  // the station whose question is on the terminal
};

// The output is lost: what the user or a line controller relies on no longer reaches them, so no
// station goes on as if it did.
void StopForLostOutput(const std::vector<std::unique_ptr<CStation>>& stations,
                       COutputWatch* output) {
  if (output == nullptr) return;
  const std::optional<std::string> failure = output->Report();
  if (!failure) return;
  WriteText(stderr, ProgramMessageLine(*failure + "; stopping") + "\n");
  for (const auto& s : stations) s->Cancel(kExitFailed);
}

}  // namespace

int WorseExitCode(int a, int b) {
  // Numerically the codes already rank: 130 (cancelled) > 2 (usage) > 1 (failed) > 0.
  return std::max(a, b);
}

int RunStations(const std::vector<std::unique_ptr<CStation>>& stations, CMainLoop& loop,
                CProgressDisplay& display, COutputWatch* output) {
  CConsoleEvents& events = loop.Events();
  CQuestions questions;
  bool cancelling = false;
  for (const auto& s : stations) s->Start();

  while (!AllFinished(stations)) {
    const CConsoleEvents::Woken woken =
        events.Wait(NextTimeout(stations, display), questions.Asking());
    if (woken.signal != 0 && !cancelling) {
      // The first Ctrl-C cancels every station; later ones change nothing while that goes on.
      cancelling = true;
      for (const auto& s : stations) s->Cancel(128 + woken.signal);
      questions.DropFinished(stations, display);
    }
    StopForLostOutput(stations, output);
    if (woken.inputReady && questions.Asking()) questions.TakeInput(events, stations, display);
    for (const StationEvent& event : loop.TakeAll()) {
      if (event.kind == StationEvent::Kind::Question) {
        questions.Add(event.station);
      } else {
        stations[static_cast<std::size_t>(event.station)]->OnEvent(event);
      }
    }
    if (!cancelling) questions.AskNext(stations, display);
    questions.DropFinished(stations, display);
    const Clock::time_point now = Clock::now();
    for (const auto& s : stations) s->OnTime(now);
    display.Tick();
  }

  display.Finish();
  int exitCode = 0;
  for (const auto& s : stations) exitCode = WorseExitCode(exitCode, s->ExitCode());
  return exitCode;
}

}  // namespace stb::cli
