#include "cli/station_steps.h"

#include "base/texts.h"

namespace stb::cli {
namespace {

// A page text up to its first blank line: the statement without the wizard's button hints.
std::string_view FirstParagraph(std::string_view text) { return text.substr(0, text.find("\n\n")); }

// What the page shows as the phase begins; empty for a phase no page shows.
std::string_view StartText(RunPhase phase) {
  switch (phase) {
    case RunPhase::PortCheck:
      return text::kPortCheck;
    case RunPhase::ReceiverInfo:
      return text::kInfoCheck;
    case RunPhase::Loading:
      return text::kLoading;
    case RunPhase::Unloading:
      return text::kUnloading;
    case RunPhase::WritingFlash:
      return text::kBurnNotice;
    case RunPhase::Verifying:
      return "the receiver's block list";
    case RunPhase::ImageCheck:
      break;
  }
  return {};
}

std::string_view EndText(RunPhase phase) {
  switch (phase) {
    case RunPhase::WritingFlash:
      return FirstParagraph(text::kBurnSucceeded);
    case RunPhase::Verifying:
      return "the receiver holds what was sent";
    case RunPhase::ImageCheck:
      return {};
    default:
      return text::kDone;
  }
}

}  // namespace

CStationSteps::CStationSteps(CProgressDisplay& display, int station, CMainLoop& loop)
    : m_display(display), m_station(station), m_loop(loop) {}

void CStationSteps::SetJson(CJsonLines* json, std::string port) {
  m_json.SetOutput(json, std::move(port));
}

void CStationSteps::Line(RunPhase phase, std::string_view text) {
  if (!text.empty())
    m_display.Line(m_station, std::string(PhaseName(phase)) + ": " + std::string(text));
}

void CStationSteps::EndBar() {
  if (!m_bar) return;
  m_bar.reset();
  m_display.EndBar(m_station);
}

std::optional<RunPhase> CStationSteps::Phase() const {
  const int phase = m_phase.load();
  if (phase == kNoPhase) return std::nullopt;
  return static_cast<RunPhase>(phase);
}

void CStationSteps::OnPhaseStart(RunPhase phase) {
  m_phase = static_cast<int>(phase);
  m_json.Start(PhaseName(phase));
  Line(phase, StartText(phase));
}

// The bar starts with the phase's first progress: the bytes a phase moves are counted from there.
void CStationSteps::OnPhaseProgress(RunPhase phase, int percent) {
  if (m_bar != phase) {
    EndBar();
    if (phase == RunPhase::Verifying) Line(phase, "reading the flash back");
    const std::atomic<std::uint64_t>* bytes = nullptr;  // the burn moves nothing on the line
    if (phase == RunPhase::Loading) bytes = &m_toReceiver;
    if (phase == RunPhase::Unloading || phase == RunPhase::Verifying) bytes = &m_fromReceiver;
    m_display.StartBar(m_station, std::string(PhaseName(phase)), bytes);
    m_bar = phase;
  }
  m_display.SetPercent(m_station, percent);
}

void CStationSteps::OnPhaseEnd(RunPhase phase) {
  m_phase = kNoPhase;
  m_json.End();
  EndBar();
  Line(phase, EndText(phase));
}

void CStationSteps::OnPhaseFailed(RunPhase phase) {
  m_phase = kNoPhase;
  m_json.Fail();
  EndBar();
  if (m_stopping) return;  // the stop says itself what was stopped
  if (phase == RunPhase::WritingFlash) {
    Line(phase, FirstParagraph(text::kBurnFailed));
  } else if (m_upgrade && phase != RunPhase::Verifying) {
    // Before the burn an upgrade fails with page 2's text.
    m_display.Line(m_station, std::string(FirstParagraph(text::kTransferFailed)));
  }
}

void CStationSteps::OnRunEnded(bool ok) {
  m_loop.Push({m_station, StationEvent::Kind::RunEnded, 0, ok});
}

}  // namespace stb::cli
