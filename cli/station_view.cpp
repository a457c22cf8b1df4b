#include "cli/station_view.h"

#include "base/texts.h"
#include "base/ui_ids.h"
#include "cli/message_line.h"

namespace stb::cli {
namespace {

constexpr std::string_view kPortCheckStep = "port check: ";
constexpr std::string_view kInfoStep = "receiver information: ";
constexpr std::string_view kBurnStep = "writing flash";
constexpr std::string_view kVerifyStep = "verifying";

// A page text up to its first blank line: the statement without the wizard's button hints.
std::string FirstParagraph(std::string_view text) {
  return std::string(text.substr(0, text.find("\n\n")));
}

std::string Joined(std::string_view a, std::string_view b) {
  return std::string(a) + std::string(b);
}

}  // namespace

CStationView::CStationView(CProgressDisplay& display, int station, CMainLoop& loop,
                           QuestionPolicy policy)
    : m_display(display), m_station(station), m_loop(loop), m_policy(policy) {}

void CStationView::NewRun() {
  std::lock_guard lock(m_mutex);
  m_lastMessage.clear();
}

std::string CStationView::LastMessage() {
  std::lock_guard lock(m_mutex);
  return m_lastMessage;
}

std::string CStationView::LoadPhase() {
  std::lock_guard lock(m_mutex);
  return m_loadLabel == text::kUnloading ? "unloading" : "loading";
}

void CStationView::ShowControl(int id, bool show) {
  if (!show) return;
  switch (id) {
    case kIdcPortCheck:
      m_phases.Start("port check");
      m_display.Line(m_station, Joined(kPortCheckStep, text::kPortCheck));
      break;
    case kIdcPortCheckDone:
      m_phases.End();
      m_display.Line(m_station, Joined(kPortCheckStep, text::kDone));
      break;
    case kIdcInfoCheck:
      m_phases.Start("receiver information");
      m_display.Line(m_station, Joined(kInfoStep, text::kInfoCheck));
      break;
    case kIdcInfoCheckDone:
      m_phases.End();
      m_display.Line(m_station, Joined(kInfoStep, text::kDone));
      break;
    case kIdcLoadLabel: {
      std::string label;
      {
        std::lock_guard lock(m_mutex);
        label = m_loadLabel;
      }
      m_phases.Start(LoadPhase());
      m_display.Line(m_station, LoadPhase() + ": " + label);
      break;
    }
    case kIdcLoadProgress: {
      const std::string phase = LoadPhase();
      m_display.StartBar(m_station, phase, phase == "loading" ? &m_toReceiver : &m_fromReceiver);
      break;
    }
    case kIdcLoadDone:
      m_phases.End();
      m_display.EndBar(m_station);
      m_display.Line(m_station, LoadPhase() + ": " + std::string(text::kDone));
      break;
    case kIdcTransferFailed:
      m_phases.Fail();
      m_display.EndBar(m_station);
      m_display.Line(m_station, FirstParagraph(text::kTransferFailed));
      break;
    case kIdcBurnNotice:
      m_phases.Start(kBurnStep);
      m_display.Line(m_station, Joined(kBurnStep, ": ") + std::string(text::kBurnNotice));
      break;
    case kIdcBurnProgress:
      m_display.StartBar(m_station, std::string(kBurnStep), nullptr);
      break;
    case kIdcBurnSucceeded:
    case kIdcBurnFailed:
      id == kIdcBurnSucceeded ? m_phases.End() : m_phases.Fail();
      m_display.EndBar(m_station);
      m_display.Line(m_station, Joined(kBurnStep, ": ") + FirstParagraph(id == kIdcBurnSucceeded
                                                                             ? text::kBurnSucceeded
                                                                             : text::kBurnFailed));
      break;
    case kIdcVerifyList:
      m_phases.Start(kVerifyStep);
      m_display.Line(m_station, Joined(kVerifyStep, ": the receiver's block list"));
      break;
    case kIdcVerifyReadBack:
      m_display.Line(m_station, Joined(kVerifyStep, ": reading the flash back"));
      m_display.StartBar(m_station, std::string(kVerifyStep), &m_fromReceiver);
      break;
    case kIdcVerifyDone:
      m_phases.End();
      m_display.EndBar(m_station);
      m_display.Line(m_station, Joined(kVerifyStep, ": the receiver holds what was sent"));
      break;
    default:
      break;  // the percent labels and the momentary burn warning add nothing here
  }
}

void CStationView::SetText(int id, std::string_view text) {
  if (id != kIdcLoadLabel) return;  // the percent labels repeat what the bar shows
  std::lock_guard lock(m_mutex);
  m_loadLabel = std::string(text);
}

void CStationView::SetProgressRange(int, int, int) {}

void CStationView::SetProgressPos(int id, int pos) {
  if (id == kIdcLoadProgress || id == kIdcBurnProgress) m_display.SetPercent(m_station, pos);
}

void CStationView::EnableButton(int id, bool enable) {
  // Back comes on only when the worker's run is over: after a failure, or a finished dump.
  if (id == kBtnBack && enable) m_loop.Push({m_station, StationEvent::Kind::RunEnded, 0});
}

int CStationView::ShowMessageBox(BoxOwner owner, std::string_view text, std::string_view caption,
                                 unsigned style) {
  const std::string message = MessageBoxLine(owner, caption, text);
  if ((style & 0x0Fu) != kMbYesNo) {
    m_display.Message(m_station, message);
    {
      std::lock_guard lock(m_mutex);
      m_lastMessage = std::string(text);
    }
    // Why the port did not open comes with the run's reason, when the run ends.
    if (text == text::kCanNotOpenSerialPort) m_seen = MessageSeen::PortNotOpened;
    return kIdOk;
  }
  const auto answered = [&](std::string_view answer, int id) {
    m_display.Message(m_station, message + std::string(answer));
    std::lock_guard lock(m_mutex);
    m_lastMessage = std::string(text) + std::string(answer);
    return id;
  };
  switch (m_policy) {
    case QuestionPolicy::Yes:
      return answered(" yes (--yes)", kIdYes);
    case QuestionPolicy::No:
      return answered(" no (--no)", kIdNo);
    case QuestionPolicy::NotAsked:
      return answered(" no (not asked: input is not a terminal)", kIdNo);
    case QuestionPolicy::AskTerminal:
      break;
  }
  {
    std::lock_guard lock(m_mutex);
    if (m_cancelled) return kIdCancel;
    m_question = message;
    m_answer = 0;
  }
  m_loop.Push({m_station, StationEvent::Kind::Question, 0});
  std::unique_lock lock(m_mutex);
  m_answered.wait(lock, [this] { return m_answer != 0; });
  m_lastMessage = std::string(text) + (m_answer == kIdYes ? " yes" : " no");
  return m_answer;
}

void CStationView::Post(Window, unsigned message) {
  {
    std::lock_guard lock(m_mutex);
    if (m_cancelled) return;
  }
  m_loop.Push({m_station, StationEvent::Kind::Posted, message});
}

std::string CStationView::Question() {
  std::lock_guard lock(m_mutex);
  return m_question;
}

void CStationView::Answer(int answer) {
  {
    std::lock_guard lock(m_mutex);
    if (m_answer != 0) return;
    m_answer = answer;
  }
  m_answered.notify_all();
}

void CStationView::Cancel() {
  {
    std::lock_guard lock(m_mutex);
    m_cancelled = true;
    if (m_answer == 0) m_answer = kIdCancel;
  }
  m_answered.notify_all();
}

}  // namespace stb::cli
