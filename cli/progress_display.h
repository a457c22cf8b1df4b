// What the command line shows while stations run: checklist lines and phase progress on the
// output stream, messages on the error stream.
//
// On a terminal ("live") every running phase has a bar line at the bottom, redrawn in place by
// Tick() at most ten times a second; other lines scroll above the bars. Otherwise ("plain")
// progress is a line at every 10 %. --quiet keeps only the messages. Calls may come from any
// thread; output of several stations never interleaves within a line.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/output_watch.h"

namespace stb::cli {

class CProgressDisplay {
 public:
  struct Options {
    bool live = false;
    bool quiet = false;
    int columns = 80;
  };
  // Live bars are redrawn this often at most.
  static constexpr std::chrono::milliseconds kRedrawInterval{100};

  CProgressDisplay(std::FILE* out, std::FILE* err, Options options);

  // Called, on the thread that starts it, when a live bar starts: the main thread, which may be
  // waiting without a time limit, must begin its redraw ticks.
  void SetWake(std::function<void()> wake);
  // Told of every write to the output stream that fails; null for none.
  void SetOutputWatch(COutputWatch* watch);

  // A station's lines begin with prefix (empty when only one station runs).
  int AddStation(std::string prefix);

  void Line(int station, std::string_view text);
  void Message(int station, std::string_view text);

  // A phase with a progress bar. bytes, when given, counts what has crossed the line for this
  // phase since the program started; the bar shows its growth and rate from now on.
  void StartBar(int station, std::string phase, const std::atomic<std::uint64_t>* bytes);
  void SetPercent(int station, int percent);
  // Ends the station's bar (if any) with a closing line: percent, bytes, time and rate.
  void EndBar(int station);

  // While live bars run: how long until their next redraw is due (zero when it is); else nothing.
  std::optional<std::chrono::milliseconds> UntilRedraw() const;
  // Redraws the live bars when their redraw is due; the main thread calls it whenever it wakes.
  void Tick();

  // A question typed at the terminal: the bars step aside and other output waits until it is
  // answered, so the prompt stays on its line.
  void BeginPrompt(int station, std::string_view question);
  // lineEnded: the answer's Enter already ended the prompt's line.
  void EndPrompt(bool lineEnded);

  // Leaves the terminal as it was found: bars cleared, cursor at the start of a line.
  void Finish();

  static std::string FormatBytes(std::uint64_t bytes);

 private:
  using Clock = std::chrono::steady_clock;
  struct Bar {
    bool active = false;
    std::string phase;
    const std::atomic<std::uint64_t>* bytes = nullptr;
    std::uint64_t bytesAtStart = 0;
    Clock::time_point start;
    int percent = 0;
    int plainDecade = 0;  // the last 10 % step printed in plain mode
  };
  struct Station {
    std::string prefix;
    Bar bar;
  };

  std::string BarLine(const Station& station) const;
  std::string Measures(const Bar& bar) const;
  void Write(std::FILE* to, const std::string& text);
  void Flush(std::FILE* to);
  void ClearBars();
  void DrawBars();
  bool AnyLiveBar() const;

  mutable std::mutex m_mutex;
  std::FILE* m_out;
  std::FILE* m_err;
  Options m_options;
  std::vector<Station> m_stations;
  std::function<void()> m_wake;
  COutputWatch* m_watch = nullptr;
  int m_drawnLines = 0;
  Clock::time_point m_lastDraw;  // of the bars
  bool m_prompting = false;
  std::vector<std::pair<std::FILE*, std::string>> m_held;  // output waiting for a prompt's answer
};

}  // namespace stb::cli
