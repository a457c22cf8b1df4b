#include "run/run_sequence.h"

#include <algorithm>
#include <mutex>

#include "base/ui_ids.h"
#include "protocol/burn.h"
#include "run/upgrade_worker.h"
#include "state/upgrade_state.h"

namespace stb {

namespace {

// After a successful burn the rebooted receiver starts up, and the technician changes receivers,
// before the next run greets the line.
constexpr unsigned kNextReceiverPauseMs = 5000;
// After a failed burn, Back tries the reboot and waits before page 1.
constexpr unsigned kAfterFailedBurnPauseMs = 8000;

}  // namespace

CRunSequence::CRunSequence(CUpgradeState& sheet, IWizardView& view, IRunObserver* observer)
    : m_sheet(sheet), m_frontView(view), m_report(observer), m_phaseView(view, m_report) {
  m_sheet.m_pView = &m_phaseView;
}

CRunSequence::~CRunSequence() {
  m_sheet.StopWorker();
  m_sheet.m_pView = &m_frontView;
}

void CRunSequence::BeginRun() { m_sheet.m_Page2.m_bTransferring = 0; }

int CRunSequence::OnStartWorker() {
  m_burnReleased = false;
  m_stopPending = false;
  m_report.NewRun();
  return stb::OnStartWorker(m_sheet, &m_report);
}

void CRunSequence::Start() {
  BeginRun();
  OnStartWorker();
}

void CRunSequence::ReleaseBurn() {
  m_burnReleased = true;
  SignalBurnEvent(m_sheet);
}

RebootResult CRunSequence::RebootAfterBurn() {
  m_burnReleased = false;
  RebootResult result;
  result.rebooted = Reboot(m_sheet) == 1;
  result.receiver = ++m_receiversDone;
  result.pause = {RunPause::Kind::NextReceiver, PauseLength(kNextReceiverPauseMs)};
  return result;
}

RunPause CRunSequence::RebootAfterFailedBurn() {
  Reboot(m_sheet);
  return {RunPause::Kind::AfterFailedBurn, PauseLength(kAfterFailedBurnPauseMs)};
}

void CRunSequence::RebootAtFinish() { Reboot(m_sheet); }

// The order: first the handshake lock, so that nothing below takes or closes the port in the
// middle of a "comtest" exchange (a transfer never runs while the lock is held, so this costs
// nothing there). Then the abort, while the worker still runs as it was: it takes the port from
// the worker and writes the one marker, and the worker's own marker for its failed step then
// fails on the taken port. A stop requested before the abort would let the worker fail on its
// own first and send its marker, with the abort's following it: two markers on the line. Only
// then is the port closed and, in EndWorker, the stop requested and the worker joined.
void CRunSequence::Cancel(const std::function<int(unsigned message)>& sendToSheet) {
  const auto send = [&](unsigned message) {
    return sendToSheet ? sendToSheet(message)
                       : (message == WM_ABORT_TRANSFER ? OnAbortTransfer() : OnCancelDump());
  };
  { std::lock_guard pass(m_sheet.m_Page2.m_csHandshake); }
  if (m_sheet.m_Page1.m_bDumpMode) {
    send(WM_CANCEL_DUMP);
  } else if (m_sheet.m_Page2.m_bTransferring == 1) {
    // Tells the receiver to abandon the block it is receiving.
    send(WM_ABORT_TRANSFER);
  }
  m_sheet.m_Port.Close();
}

int CRunSequence::OnAbortTransfer() { return stb::OnAbortTransfer(m_sheet); }

int CRunSequence::OnCancelDump() { return stb::OnCancelDump(m_sheet); }

void CRunSequence::EndWorker() {
  m_sheet.StopWorker();
  m_burnReleased = false;
}

// From the burn's release "burn" may go out at any moment, so the burn counts as under way from
// there until its phase is over. A half-written flash leaves a receiver that no longer starts, so
// a stop that merely asks waits for it; the host can not stop the receiver's writing anyway (the
// protocol has no command for it), so one that insists only stops waiting.
StopPoint CRunSequence::Point() const {
  if (!m_burnReleased) return StopPoint::BeforeBurn;
  if (!m_report.BurnOver()) return StopPoint::Burning;
  if (m_sheet.m_verify != VerifyMode::None && !m_report.EndedWell()) return StopPoint::ReadBack;
  return StopPoint::HandOver;
}

StopTiming CRunSequence::RequestStop(StopUrgency urgency) {
  switch (Point()) {
    case StopPoint::BeforeBurn:
    case StopPoint::ReadBack:
      return StopTiming::Now;
    case StopPoint::Burning:
      if (urgency == StopUrgency::Insist) return StopTiming::Now;
      m_report.HoldStopAfterBurn();
      break;
    case StopPoint::HandOver:
      break;
  }
  m_stopPending = true;
  return StopTiming::AfterBurn;
}

std::string CRunSequence::FailureReason(std::string_view lastMessage) const {
  std::string reason = m_sheet.m_failure.Text();
  if (reason.empty()) {
    const std::string phase = m_sheet.m_failure.Phase();
    reason = (phase.empty() ? std::string("run") : phase) + ": " +
             (lastMessage.empty() ? std::string("failed") : std::string(lastMessage));
  }
  std::replace(reason.begin(), reason.end(), '\n', ' ');  // one line
  return reason;
}

std::chrono::milliseconds CRunSequence::PauseLength(unsigned ms) const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(m_sheet.m_Run.PauseLength(ms));
}

}  // namespace stb
