#include "cli/station.h"

#include <algorithm>

#include "base/texts.h"
#include "base/ui_ids.h"
#include "base/worker.h"
#include "cli/commands.h"
#include "cli/image_argument.h"
#include "cli/message_line.h"
#include "cli/sha256.h"
#include "protocol/burn.h"
#include "protocol/dump.h"
#include "run/upgrade_worker.h"

namespace stb::cli {
namespace {

// After a successful burn the wizard reboots the receiver and starts the next run this much later.
constexpr unsigned kNextReceiverPauseMs = 5000;

}  // namespace

CStation::CStation(int index, StationSettings settings, CProgressDisplay& display, CMainLoop& loop)
    : m_index(index),
      m_settings(std::move(settings)),
      m_display(display),
      m_view(display, index, loop, m_settings.question) {
  m_view.Phases().SetOutput(m_settings.json, m_settings.port.device);
  m_sheet.m_pView = &m_view;
  m_sheet.m_Run.SetTiming(m_settings.timing);
  m_sheet.m_Page1.m_strPortDevice = m_settings.port.device;
  // Every byte both ways: counted for the progress bars, and written to the trace if asked.
  m_sheet.m_Port.SetWireTrace(
      [this](WireDirection direction, const std::uint8_t* data, std::size_t count) {
        auto& counter =
            direction == WireDirection::ToReceiver ? m_view.m_toReceiver : m_view.m_fromReceiver;
        counter.fetch_add(count, std::memory_order_relaxed);
        if (m_settings.trace != nullptr) m_settings.trace->Record(Label(), direction, data, count);
      });
}

// The view dies before the state: the worker, which calls it, must have ended first.
CStation::~CStation() { m_sheet.StopWorker(); }

int CStation::PrepareUpgrade(const std::string& image, const std::string& type, VerifyMode verify) {
  m_upgrade = true;
  m_sheet.m_Verify = verify;
  m_image = image;
  m_type = type;
  CSourceSettings& page1 = m_sheet.m_Page1;
  page1.m_bUpgradeMode = 1;
  page1.m_bDumpMode = 0;
  // The digest of the image as it is chosen, before the state holds it open.
  if (m_settings.json != nullptr) m_imageSha256 = FileSha256(image);
  if (const int chosen = ChooseImageArgument(m_sheet, image); chosen != kExitOk) return chosen;
  const int applied = ChooseUpgradeTypeArgument(m_sheet, image, type);
  const int position = page1.m_nType;
  if (applied == kExitOk && position >= 0 && position < static_cast<int>(m_sheet.m_TypeList.size()))
    m_type = m_sheet.m_TypeList[static_cast<std::size_t>(position)].name;
  return applied;
}

int CStation::PrepareDump(const std::string& output) {
  m_upgrade = false;
  CSourceSettings& page1 = m_sheet.m_Page1;
  page1.m_bUpgradeMode = 0;
  page1.m_bDumpMode = 1;
  page1.m_nBaud = 115200;
  page1.m_strPath = output;
  return PrepareDumpFile(m_sheet) == 1 ? kExitOk : kExitUsage;
}

void CStation::Start() {
  if (!m_firstStart) m_firstStart = Clock::now();
  m_view.NewRun();
  m_failureReason.clear();
  // What page 2's activation does before it posts WM_START_WORKER.
  m_view.SetText(kIdcLoadLabel, text::kUnloading);
  m_sheet.m_Page2.m_bTransferring = 0;
  m_burning = false;
  OnStartWorker(m_sheet);
}

void CStation::OnEvent(const StationEvent& event) {
  if (Finished()) return;
  switch (event.kind) {
    case StationEvent::Kind::Posted:
      if (event.message == WM_TRANSFER_DONE) OnTransferDone();
      if (event.message == WM_BURN_DONE) OnBurnDone();
      break;
    case StationEvent::Kind::RunEnded:
      OnRunEnded();
      break;
    case StationEvent::Kind::Question:
      break;  // the runner asks at the terminal
  }
}

// Page 3's activation: the flash-writing notice, then the burn is released.
void CStation::OnTransferDone() {
  m_view.ShowControl(kIdcBurnNotice, true);
  m_burning = true;
  SignalBurnEvent(m_sheet);
}

// What page 3 does after a successful burn: reboot (its result is ignored, as there), then the
// next receiver after 5 s with the same settings.
void CStation::OnBurnDone() {
  m_burning = false;
  Reboot(m_sheet);
  if (m_sheet.m_pWorker) m_sheet.m_pWorker->Join();  // it returned right after posting
  ++m_receiversDone;
  m_display.Line(m_index, "upgraded receiver " + std::to_string(m_receiversDone) + ", rebooted");
  if (m_settings.json != nullptr) {
    m_settings.json->Write(CJsonObject()
                               .Add("event", "receiver")
                               .Add("port", m_settings.port.device)
                               .Add("number", m_receiversDone)
                               .Add("ok", true));
  }
  if (m_cancelPending) return Finish(m_cancelCode);
  if (!m_settings.repeat) return Finish(kExitOk);
  m_display.Line(m_index, "next receiver in 5 s (Ctrl-C to stop)");
  const unsigned divisor = std::max(1u, m_settings.timing.pauseDivisor);
  m_nextStart = Clock::now() + std::chrono::milliseconds(kNextReceiverPauseMs / divisor);
}

void CStation::OnRunEnded() {
  m_burning = false;
  m_display.EndBar(m_index);  // a failed read-back leaves its bar open
  int workerResult = 0;
  if (m_sheet.m_pWorker) {
    m_sheet.m_pWorker->Join();
    workerResult = m_sheet.m_pWorker->Result();
  }
  m_sheet.StopWorker();
  if (m_cancelPending) return Finish(m_cancelCode);
  // A dump worker says how its run went; an upgrade reaches this point only after a failure.
  if (!m_upgrade && workerResult == 1) {
    m_display.Line(m_index, "dump written to " + m_sheet.m_Page1.m_strPath);
    return Finish(kExitOk);
  }
  m_failureReason = FailureReason();
  m_display.Message(m_index, ProgramMessageLine(m_failureReason));
  Finish(m_view.Seen() == MessageSeen::PortNotOpened ? kExitUsage : kExitFailed);
}

std::optional<CStation::Clock::time_point> CStation::NextStart() const { return m_nextStart; }

void CStation::OnTime(Clock::time_point now) {
  if (Finished() || !m_nextStart || now < *m_nextStart) return;
  m_nextStart.reset();
  Start();
}

void CStation::Cancel(int exitCode) {
  if (Finished()) return;
  m_cancelCode = exitCode;
  if (m_burning) {
    if (!m_cancelPending) {
      m_display.Message(m_index, ProgramMessageLine("the flash is being written and can not be "
                                                    "interrupted; stopping when it ends"));
    }
    m_cancelPending = true;
    return;
  }
  StopNow();
  Finish(m_cancelCode);
}

// Page 2's Cancel: a transfer in progress is abandoned with the abort marker; in every case the
// port is closed and the worker stopped and joined.
void CStation::StopNow() {
  m_view.Cancel();
  m_nextStart.reset();
  if (m_upgrade && m_sheet.m_Page2.m_bTransferring != 0) {
    OnAbortTransfer(m_sheet);
  } else {
    // Pauses end at once; a handshake exchange in progress is let finish before the port closes.
    m_sheet.m_Run.RequestStop();
    { std::lock_guard handshake(m_sheet.m_Page2.m_csHandshake); }
    if (!m_upgrade) OnCancelDump(m_sheet);
  }
  m_sheet.StopWorker();
  m_display.EndBar(m_index);
}

// Besides the page text, one line says why the run failed: the phase, what it waited for and what
// came. A phase that refused to go on with a message of its own is named with that message.
std::string CStation::FailureReason() {
  std::string reason = m_sheet.m_Failure.Text();
  if (reason.empty()) {
    const std::string phase = m_sheet.m_Failure.Phase();
    const std::string message = m_view.LastMessage();
    reason = (phase.empty() ? std::string("run") : phase) + ": " +
             (message.empty() ? std::string("failed") : message);
  }
  std::replace(reason.begin(), reason.end(), '\n', ' ');  // one line
  return reason;
}

std::string CStation::Stats() const {
  return Label() + " pauses_us " + std::to_string(m_sheet.m_Run.PausesAsked().count()) +
         " to_receiver " + std::to_string(m_view.m_toReceiver.load()) + " from_receiver " +
         std::to_string(m_view.m_fromReceiver.load());
}

void CStation::Finish(int exitCode) {
  m_exitCode = exitCode;
  m_view.Phases().Fail();
  WriteResult();
  if (m_cancelPending || exitCode == m_cancelCode) m_display.Line(m_index, "stopped");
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
      .Add("port", m_settings.port.device)
      .Add("ok", ok)
      .Add("exit", exitCode)
      .Add("message", message);
  if (m_upgrade) {
    result.Add("image", m_image)
        .Add("image_sha256", m_imageSha256)
        .Add("type", m_type)
        .Add("verify", VerifyName(m_sheet.m_Verify))
        .Add("receivers", m_receiversDone);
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
  result.Add("bytes", m_view.m_toReceiver.load() + m_view.m_fromReceiver.load())
      .Add("seconds", seconds);
  m_settings.json->Write(result);
}

}  // namespace stb::cli
