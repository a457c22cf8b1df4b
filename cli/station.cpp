#include "cli/station.h"

#include <chrono>
#include <csignal>
#include <cstdio>

#include "base/ui_ids.h"
#include "cli/commands.h"
#include "cli/image_argument.h"
#include "cli/message_line.h"
#include "cli/sha256.h"
#include "protocol/dump.h"

namespace stb::cli {
namespace {

// "5 s", or "0.1 s" for a pause the test timing shortened.
std::string Seconds(std::chrono::milliseconds length) {
  char text[32];
  std::snprintf(text, sizeof text, "%g s", static_cast<double>(length.count()) / 1000.0);
  return text;
}

}  // namespace

CStation::CStation(int index, StationSettings settings, CProgressDisplay& display, CMainLoop& loop)
    : m_index(index),
      m_settings(std::move(settings)),
      m_display(display),
      m_view(display, index, loop, m_settings.question),
      m_steps(display, index, loop),
      m_run(m_sheet, m_view, &m_steps) {
  m_steps.SetJson(m_settings.json, m_settings.port.label);
  m_sheet.m_Run.SetTiming(m_settings.timing);
  m_sheet.m_Page1.m_strPortDevice = m_settings.port.device;
  m_sheet.m_retries = m_settings.retries;
  m_steps.SetAttempts(m_settings.retries + 1);
  // Every byte both ways: counted for the progress bars, and written to the trace if asked.
  m_sheet.m_Port.SetWireTrace(
      [this](WireDirection direction, const std::uint8_t* data, std::size_t count) {
        auto& counter =
            direction == WireDirection::ToReceiver ? m_steps.m_toReceiver : m_steps.m_fromReceiver;
        counter.fetch_add(count, std::memory_order_relaxed);
        if (m_settings.trace != nullptr) m_settings.trace->Record(Label(), direction, data, count);
      });
}

// The view and the steps die before the state: the worker, which calls them, must have ended
// first.
CStation::~CStation() { m_run.EndWorker(); }

int CStation::PrepareUpgrade(const std::string& image, const std::string& type, VerifyMode verify) {
  m_upgrade = true;
  m_steps.SetUpgrade(true);
  m_sheet.m_verify = verify;
  m_image = image;
  m_type = type;
  CSourceSettings& page1 = m_sheet.m_Page1;
  page1.m_bUpgradeMode = 1;
  page1.m_bDumpMode = 0;
  if (const int chosen = ChooseImageArgument(m_sheet, image); chosen != kExitOk) return chosen;
  const int applied = ChooseUpgradeTypeArgument(m_sheet, image, type);
  if (applied != kExitOk) return applied;
  const int position = page1.m_nType;
  if (position >= 0 && position < static_cast<int>(m_sheet.m_typeList.size()))
    m_type = m_sheet.m_typeList[static_cast<std::size_t>(position)].name;
  // The chosen table came from the user's file; from now on the runs read the copy, which each
  // run's image check holds against that table.
  if (const std::string problem = m_snapshot.Take(image); !problem.empty()) {
    m_view.ShowMessageBox(BoxOwner::Application, problem, {}, kMbOk);
    return kExitUsage;
  }
  m_snapshotFresh = true;
  page1.m_strPath = m_snapshot.Path();
  m_sheet.m_imagePath = m_snapshot.Path();
  return kExitOk;
}

int CStation::PrepareDump(const std::string& output) {
  m_upgrade = false;
  m_steps.SetUpgrade(false);
  CSourceSettings& page1 = m_sheet.m_Page1;
  page1.m_bUpgradeMode = 0;
  page1.m_bDumpMode = 1;
  page1.m_nBaud = 115200;
  page1.m_strPath = output;
  return PrepareDumpFile(m_sheet) == 1 ? kExitOk : kExitUsage;
}

void CStation::Start() {
  if (!m_firstStart) m_firstStart = Clock::now();
  // A failed copy is no longer there: the run's image check says the file can not be opened.
  if (m_upgrade && !m_snapshotFresh) m_snapshot.Take(m_image);
  m_snapshotFresh = false;
  m_view.NewRun();
  m_failureReason.clear();
  m_run.Start();
}

void CStation::OnEvent(const StationEvent& event) {
  if (Finished()) return;
  switch (event.kind) {
    case StationEvent::Kind::Posted:
      if (event.message == WM_TRANSFER_DONE) m_run.ReleaseBurn();  // nothing to show first
      if (event.message == WM_BURN_DONE) OnBurnDone();
      break;
    case StationEvent::Kind::RunEnded:
      OnRunEnded(event.ok);
      break;
    case StationEvent::Kind::Question:
      break;  // the runner asks at the terminal
  }
}

// The receiver is rebooted and counted; with --repeat the next one follows after the pause.
void CStation::OnBurnDone() {
  const RebootResult reboot = m_run.RebootAfterBurn();
  const std::string number = std::to_string(reboot.receiver);
  m_allRebooted = m_allRebooted && reboot.rebooted;
  if (reboot.rebooted) {
    m_display.Line(m_index, "upgraded receiver " + number + ", rebooted");
  } else {
    // The flash is written and its report was whole: the upgrade stands. Only the restart is in
    // doubt.
    m_display.Line(m_index, "upgraded receiver " + number + ", reboot not confirmed");
    m_display.Message(m_index, ProgramMessageLine("warning: receiver " + number +
                                                  " did not echo \"reboot\"; it may still be in "
                                                  "its boot monitor: switch it off and on"));
  }
  if (m_settings.json != nullptr) {
    m_settings.json->Write(CJsonObject()
                               .Add("event", "receiver")
                               .Add("port", m_settings.port.label)
                               .Add("number", reboot.receiver)
                               .Add("ok", true)
                               .Add("attempts", m_run.Attempts())
                               .Add("rebooted", reboot.rebooted)
                               .Add("image_sha256", m_snapshot.Sha256()));
  }
  if (m_run.StopPending()) return Finish(m_cancelCode);
  if (!m_settings.repeat) return Finish(kExitOk);
  m_display.Line(m_index, "next receiver in " + Seconds(reboot.pause.length) + " (Ctrl-C to stop)");
  m_nextStart = Clock::now() + reboot.pause.length;
}

void CStation::OnRunEnded(bool ok) {
  // An upgrade that ends well has handed its receiver over with WM_BURN_DONE, just before.
  if (ok && m_upgrade) return;
  m_run.EndWorker();  // it is returning
  // A stop that waited for the burn: the run went on only for the receiver's sake. Whatever
  // failed on its own meanwhile (the burn itself) is still said as a failure.
  if (m_run.StopPending() && (ok || !m_sheet.m_failure.Noted())) {
    if (!ok && m_upgrade && m_sheet.m_verify != VerifyMode::None) {
      m_display.Message(m_index, ProgramMessageLine("stopped once the flash was written: not read "
                                                    "back; the receiver is left in its boot "
                                                    "monitor, not rebooted"));
    }
    return Finish(m_cancelCode);
  }
  if (ok) {
    m_display.Line(m_index, "dump written to " + m_sheet.m_Page1.m_strPath);
    return Finish(kExitOk);
  }
  m_failureReason = m_run.FailureReason(m_view.LastMessage());
  m_display.Message(m_index, ProgramMessageLine(m_failureReason));
  Finish(m_view.Seen() == MessageSeen::PortNotOpened ? kExitUsage : kExitFailed);
}

std::optional<CStation::Clock::time_point> CStation::NextStart() const { return m_nextStart; }

void CStation::OnTime(Clock::time_point now) {
  if (Finished() || !m_nextStart || now < *m_nextStart) return;
  m_nextStart.reset();
  Start();
}

void CStation::Cancel(int exitCode, StopUrgency urgency) {
  if (Finished()) return;
  if (!m_stopMet) m_stopMet = StopMet{m_steps.Phase(), m_nextStart.has_value()};
  m_cancelCode = exitCode;
  const bool waiting = m_run.StopPending();
  const StopPoint point = m_run.Point();
  if (m_run.RequestStop(urgency) == StopTiming::AfterBurn) {
    if (!waiting && point == StopPoint::Burning) {
      m_display.Message(m_index,
                        ProgramMessageLine("the receiver is writing its flash; stopping when it "
                                           "is done. Ctrl-C again stops waiting: the receiver "
                                           "goes on writing, and the state of its flash is then "
                                           "unknown"));
    }
    return;
  }
  StopNow();
  if (point == StopPoint::Burning) {
    m_display.Message(m_index, ProgramMessageLine("stopped waiting for the flash writing: the "
                                                  "receiver goes on writing on its own, the state "
                                                  "of its flash is unknown; let it finish before "
                                                  "switching it off"));
  } else if (point == StopPoint::ReadBack) {
    m_display.Message(m_index, ProgramMessageLine("read-back stopped: the flash is written but "
                                                  "not checked; the receiver is left in its boot "
                                                  "monitor, not rebooted"));
  }
  Finish(m_cancelCode);
}

// A question waiting is answered and later posts dropped, so nothing of the run waits for this
// thread; then the sequence's Cancel (the abort marker for a transfer in progress, the port
// closed) and the worker ended.
void CStation::StopNow() {
  m_steps.Stopping();
  m_view.Cancel();
  m_nextStart.reset();
  m_run.Cancel();
  m_run.EndWorker();
  m_display.EndBar(m_index);
}

std::string CStation::Stats() const {
  return Label() + " pauses_us " + std::to_string(m_sheet.m_Run.PausesAsked().count()) +
         " to_receiver " + std::to_string(m_steps.m_toReceiver.load()) + " from_receiver " +
         std::to_string(m_steps.m_fromReceiver.load());
}

void CStation::Finish(int exitCode) {
  m_exitCode = exitCode;
  WriteResult();
  if (m_stopMet && (m_run.StopPending() || exitCode == m_cancelCode))
    m_display.Message(m_index, ProgramMessageLine(StopText()));
}

// "upgrade stopped by Ctrl-C during loading": what, by what, and where the stop met it.
std::string CStation::StopText() const {
  std::string text = m_upgrade ? "upgrade stopped" : "dump stopped";
  const int signal = m_cancelCode - 128;
  if (signal == SIGINT)
    text += " by Ctrl-C";
  else if (signal == SIGTERM)
    text += " by SIGTERM";
  else if (signal > 0)
    text += " by signal " + std::to_string(signal);
  if (m_stopMet->phase) return text + " during " + std::string(PhaseName(*m_stopMet->phase));
  if (m_stopMet->betweenReceivers) return text + " while waiting for the next receiver";
  return text;
}

}  // namespace stb::cli

namespace stb::cli {
namespace {

const char* VerifyName(VerifyMode mode) {
  switch (mode) {
    case VerifyMode::Blocks:
      return "blocks";
    case VerifyMode::Full:
      return "full";
    case VerifyMode::None:
      break;
  }
  return "none";
}

}  // namespace

// One object per station, once it has finished: what was done, with what, and how it ended.
void CStation::WriteResult() {
  if (m_settings.json == nullptr) return;
  const int exitCode = ExitCode();
  const bool ok = exitCode == kExitOk;
  std::optional<std::string> message;  // null for a success
  if (!ok) {
    // The run's reason line when a run failed; the message that refused it when none started.
    const std::string last = m_failureReason.empty() ? m_view.LastMessage() : m_failureReason;
    message = exitCode >= 128 ? "stopped" : last.empty() ? "the run failed" : last;
  }
  const double seconds =
      m_firstStart ? std::chrono::duration<double>(Clock::now() - *m_firstStart).count() : 0.0;
  CJsonObject result;
  result.Add("event", "result")
      .Add("port", m_settings.port.label)
      .Add("ok", ok)
      .Add("exit", exitCode)
      .Add("message", message)
      .Add("attempts", m_firstStart ? m_run.Attempts() : 0);
  if (m_upgrade) {
    result.Add("image", m_image)
        .Add("image_sha256", m_snapshot.Sha256())
        .Add("type", m_type)
        .Add("verify", VerifyName(m_sheet.m_verify))
        .Add("receivers", m_run.ReceiversDone())
        .Add("rebooted", m_run.ReceiversDone() > 0 && m_allRebooted);
    if (m_sheet.m_nFlashSize != 0)
      result.Add("flash_size", std::uint64_t{m_sheet.m_nFlashSize});
    else
      result.AddNull("flash_size");
  } else {
    const std::string& output = m_sheet.m_Page1.m_strPath;
    const std::optional<std::string> sha = ok ? FileSha256(output) : std::nullopt;
    result.Add("output", output).Add("output_sha256", sha);
    CFile written;
    const std::optional<std::uint64_t> size =
        ok && written.OpenRead(output) ? written.Length() : std::nullopt;
    if (size)
      result.Add("flash_size", *size);
    else
      result.AddNull("flash_size");
  }
  result.Add("bytes", m_steps.m_toReceiver.load() + m_steps.m_fromReceiver.load())
      .Add("seconds", seconds);
  m_settings.json->Write(result);
}

}  // namespace stb::cli
