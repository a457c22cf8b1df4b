#include "cli/progress_display.h"

#include "cli/console_io.h"

#include <algorithm>

namespace stb::cli {
namespace {

constexpr int kBarCells = 24;

std::string Fixed(double value, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

}  // namespace

CProgressDisplay::CProgressDisplay(std::FILE* out, std::FILE* err, Options options)
    : m_out(out), m_err(err), m_options(options) {}

void CProgressDisplay::SetOutputWatch(COutputWatch* watch) {
  std::lock_guard lock(m_mutex);
  m_watch = watch;
}

void CProgressDisplay::Flush(std::FILE* to) {
  if (to == m_out && m_watch != nullptr)
    m_watch->Check(to);
  else
    std::fflush(to);
}

void CProgressDisplay::SetWake(std::function<void()> wake) {
  std::lock_guard lock(m_mutex);
  m_wake = std::move(wake);
}

int CProgressDisplay::AddStation(std::string prefix) {
  std::lock_guard lock(m_mutex);
  m_stations.push_back(Station{std::move(prefix), {}});
  return static_cast<int>(m_stations.size()) - 1;
}

std::string CProgressDisplay::FormatBytes(std::uint64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " B";
  if (bytes < 1024 * 1024) return Fixed(static_cast<double>(bytes) / 1024.0, 1) + " KiB";
  return Fixed(static_cast<double>(bytes) / (1024.0 * 1024.0), 2) + " MiB";
}

std::string CProgressDisplay::Measures(const Bar& bar) const {
  const double seconds = std::chrono::duration<double>(Clock::now() - bar.start).count();
  std::string text;
  if (bar.bytes != nullptr) {
    const std::uint64_t moved = bar.bytes->load(std::memory_order_relaxed) - bar.bytesAtStart;
    text += FormatBytes(moved);
    if (seconds > 0.0) {
      text += "  " + FormatBytes(static_cast<std::uint64_t>(static_cast<double>(moved) / seconds)) +
              "/s";
    }
    text += "  ";
  }
  text += Fixed(seconds, 1) + " s";
  return text;
}

std::string CProgressDisplay::BarLine(const Station& station) const {
  const Bar& bar = station.bar;
  const int filled = std::clamp(bar.percent, 0, 100) * kBarCells / 100;
  std::string line = station.prefix + bar.phase + " [";
  line.append(static_cast<std::size_t>(filled), '#');
  line.append(static_cast<std::size_t>(kBarCells - filled), '-');
  line += "] " + std::to_string(bar.percent) + "%  " + Measures(bar);
  // A bar that wraps would take two lines and break the redraw: cut it to the terminal.
  const auto width = static_cast<std::size_t>(std::max(m_options.columns - 1, 10));
  if (line.size() > width) line.resize(width);
  return line;
}

void CProgressDisplay::Write(std::FILE* to, const std::string& text) {
  if (m_prompting) {
    m_held.emplace_back(to, text);
    return;
  }
  ClearBars();
  WriteText(to, text);
  Flush(to);
  DrawBars();
}

void CProgressDisplay::ClearBars() {
  if (m_drawnLines == 0) return;
  // Up to the start of the first bar line, then erase to the end of the screen. From the start of
  // the line: the terminal may have moved the cursor along meanwhile (its "^C" for Ctrl-C), and
  // erasing from there would leave the bar's first letters on the screen.
  WriteText(m_out, "\r\x1b[" + std::to_string(m_drawnLines) + "A\x1b[J");
  m_drawnLines = 0;
  Flush(m_out);
}

void CProgressDisplay::DrawBars() {
  if (!m_options.live || m_options.quiet || m_prompting) return;
  std::string block;
  int lines = 0;
  for (const Station& s : m_stations) {
    if (!s.bar.active) continue;
    block += BarLine(s) + "\n";
    ++lines;
  }
  if (lines == 0) return;
  WriteText(m_out, block);
  Flush(m_out);
  m_drawnLines = lines;
  m_lastDraw = Clock::now();
}

bool CProgressDisplay::AnyLiveBar() const {
  if (!m_options.live || m_options.quiet) return false;
  return std::any_of(m_stations.begin(), m_stations.end(),
                     [](const Station& s) { return s.bar.active; });
}

void CProgressDisplay::Line(int station, std::string_view text) {
  std::lock_guard lock(m_mutex);
  if (m_options.quiet) return;
  Write(m_out, m_stations.at(static_cast<std::size_t>(station)).prefix + std::string(text) + "\n");
}

void CProgressDisplay::Message(int station, std::string_view text) {
  std::lock_guard lock(m_mutex);
  Write(m_err, m_stations.at(static_cast<std::size_t>(station)).prefix + std::string(text) + "\n");
}

void CProgressDisplay::StartBar(int station, std::string phase,
                                const std::atomic<std::uint64_t>* bytes) {
  std::function<void()> wake;
  {
    std::lock_guard lock(m_mutex);
    Bar& bar = m_stations.at(static_cast<std::size_t>(station)).bar;
    bar = Bar{true, std::move(phase), bytes, bytes ? bytes->load() : 0, Clock::now(), 0, 0};
    if (!m_options.live || m_options.quiet) return;
    if (!m_prompting) {
      ClearBars();
      DrawBars();
    }
    wake = m_wake;
  }
  if (wake) wake();
}

void CProgressDisplay::SetPercent(int station, int percent) {
  std::lock_guard lock(m_mutex);
  Station& s = m_stations.at(static_cast<std::size_t>(station));
  if (!s.bar.active) return;
  s.bar.percent = percent;
  if (m_options.live || m_options.quiet) return;  // live bars are redrawn by Tick()
  const int decade = std::clamp(percent, 0, 100) / 10;
  if (decade <= s.bar.plainDecade) return;
  s.bar.plainDecade = decade;
  Write(m_out, s.prefix + s.bar.phase + " " + std::to_string(decade * 10) + "%  " +
                   Measures(s.bar) + "\n");
}

void CProgressDisplay::EndBar(int station) {
  std::lock_guard lock(m_mutex);
  Station& s = m_stations.at(static_cast<std::size_t>(station));
  if (!s.bar.active) return;
  s.bar.active = false;
  if (m_options.quiet) return;
  Write(m_out, s.prefix + s.bar.phase + ": " + std::to_string(s.bar.percent) + "%  " +
                   Measures(s.bar) + "\n");
}

std::optional<std::chrono::milliseconds> CProgressDisplay::UntilRedraw() const {
  std::lock_guard lock(m_mutex);
  // A prompt keeps the bars away until it is answered; its end draws them again.
  if (m_prompting || !AnyLiveBar()) return std::nullopt;
  const auto left = m_lastDraw + kRedrawInterval - Clock::now();
  return std::chrono::ceil<std::chrono::milliseconds>(std::max(left, Clock::duration::zero()));
}

void CProgressDisplay::Tick() {
  std::lock_guard lock(m_mutex);
  if (m_prompting || !AnyLiveBar() || Clock::now() < m_lastDraw + kRedrawInterval) return;
  ClearBars();
  DrawBars();
}

void CProgressDisplay::BeginPrompt(int station, std::string_view question) {
  std::lock_guard lock(m_mutex);
  ClearBars();
  WriteText(m_err, m_stations.at(static_cast<std::size_t>(station)).prefix + std::string(question));
  std::fflush(m_err);
  m_prompting = true;
}

void CProgressDisplay::EndPrompt(bool lineEnded) {
  std::lock_guard lock(m_mutex);
  if (!m_prompting) return;
  if (!lineEnded) WriteText(m_err, "\n");
  m_prompting = false;
  for (const auto& [to, text] : m_held) WriteText(to, text);
  m_held.clear();
  Flush(m_out);
  std::fflush(m_err);
  DrawBars();
}

void CProgressDisplay::Finish() {
  std::lock_guard lock(m_mutex);
  if (m_prompting) {
    WriteText(m_err, "\n");  // a prompt left unanswered: end its line
    m_prompting = false;
    for (const auto& [to, text] : m_held) WriteText(to, text);
    m_held.clear();
  }
  ClearBars();
  Flush(m_out);
  std::fflush(m_err);
}

}  // namespace stb::cli
