#include "protocol/burn.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "base/texts.h"
#include "base/ui_ids.h"
#include "protocol/burn_ceiling.h"
#include "protocol/burn_record.h"
#include "protocol/burn_report.h"
#include "protocol/command_channel.h"
#include "protocol/failure_note.h"
#include "protocol/progress.h"
#include "serial/serial_port.h"
#include "state/upgrade_state.h"

namespace stb {

namespace {

constexpr char kBurnCommand[] = "burn\r";
constexpr char kRebootCommand[] = "reboot\r";
constexpr int kDrainChunk = 50;

// A report damaged on the line: the burn can not be taken for finished, nor its error for what
// the receiver said.
int DamagedReport(CUpgradeState& sheet, std::string_view expected, std::string_view came) {
  sheet.View().ShowMessageBox(BoxOwner::Sheet, text::kBurnReportDamaged, text::kError, kMbOk);
  return FailBecause(sheet, expected, came);
}

std::string Hex(std::span<const std::uint8_t> bytes) {
  std::string text;
  char one[4];
  for (const std::uint8_t b : bytes) {
    std::snprintf(one, sizeof one, text.empty() ? "%02X" : " %02X", b);
    text += one;
  }
  return text;
}

int Refused(CUpgradeState& sheet, const CBurnReportReader& report) {
  if (!report.FlippedRecord().empty())
    return DamagedReport(sheet, report.Expected(),
                         "the rest of a 'B' record came (" + Hex(report.FlippedRecord()) + ")");
  if (report.Damaged()) return DamagedReport(sheet, report.Expected(), sheet.m_Port.LastFailure());
  return FailWaiting(sheet, report.Expected());
}

}  // namespace

int BurnFlash(CUpgradeState& sheet) {
  CSerialPort& port = sheet.m_Port;
  DrainInput(port, kDrainChunk);
  if (port.SendEchoed(kBurnCommand, sizeof kBurnCommand - 1, kEchoPolls) != 1)
    return FailWaiting(sheet, "the echo of \"burn\\r\"");
  if (!sheet.m_Run.Pause(10)) return 0;
  std::uint8_t reply = 0;
  if (port.ReadExact(&reply, 1, kReplyPolls) != 1)
    return FailWaiting(sheet, "'O', the receiver taking \"burn\"");
  if (reply != wire::kAck)
    return FailBecause(sheet, "'O', the receiver taking \"burn\"", CharacterText(reply) + " came");
  if (!sheet.m_Run.Pause(500)) return 0;

  CBurnCeiling ceiling(std::max<std::uint64_t>(sheet.m_nBytesTotal, sheet.m_nFlashSize),
                       port.PollLength(), CBurnCeiling::Clock::now());
  CBurnReportReader report;
  for (;;) {
    if (const auto now = CBurnCeiling::Clock::now(); ceiling.Passed(now))
      return FailBecause(sheet, ceiling.Expected(), ceiling.Came(now));
    const BurnReportRead read = report.Next();
    std::array<std::uint8_t, 8> bytes{};
    const std::uint64_t damagedBefore = port.Counts().damaged;
    const BurnReportStep step =
        port.ReadExact(bytes.data(), read.count, read.polls) == 1
            ? report.Take(std::span(bytes.data(), static_cast<std::size_t>(read.count)))
            : report.Failed(port.Counts().damaged != damagedBefore);
    switch (step) {
      case BurnReportStep::More:
        break;
      case BurnReportStep::Progress:
        ceiling.Burnt(report.Count(), CBurnCeiling::Clock::now());
        // The bar may move backwards, as the receiver reports.
        ShowProgress(sheet, kIdcBurnProgress, kIdcBurnPercent,
                     BurnPercent(report.Count(), sheet.m_nBytesTotal));
        break;
      case BurnReportStep::Finished:
        ShowProgress(sheet, kIdcBurnProgress, kIdcBurnPercent, 100);
        return 1;
      case BurnReportStep::BurnError: {
        const std::string address = report.ErrorAddress();
        sheet.View().ShowMessageBox(BoxOwner::Sheet, std::string(text::kBurnErrorPrefix) + address,
                                    text::kError, kMbOk);
        return FailBecause(sheet, "'F', the flash written",
                           "an 'E' record, error address \"" + address + "\"");
      }
      case BurnReportStep::Refused:
        return Refused(sheet, report);
    }
  }
}

int BurnPhase(CUpgradeState& sheet) {
  IWizardView& view = sheet.View();
  view.ShowControl(kIdcBurnProgress, true);
  view.ShowControl(kIdcBurnPercent, true);
  ResetProgress(sheet, kIdcBurnProgress, kIdcBurnPercent);
  if (BurnFlash(sheet) != 1) {
    view.ShowControl(kIdcBurnFailed, true);
    return 0;
  }
  view.ShowControl(kIdcBurnSucceeded, true);
  view.EnableButton(kBtnNext, true);
  view.EnableButton(kBtnFinish, true);
  return 1;
}

int Reboot(CUpgradeState& sheet) {
  CSerialPort& port = sheet.m_Port;
  DrainInput(port, kDrainChunk);
  if (port.SendEchoed(kRebootCommand, sizeof kRebootCommand - 1, kEchoPolls) != 1) return 0;
  port.Close();
  return 1;
}

int OnAbortTransfer(CUpgradeState& sheet) {
  if (sheet.m_Page1.m_bUpgradeMode == 0) return 1;
  CSerialPort& port = sheet.m_Port;
  std::lock_guard abortLock(sheet.m_Page2.m_abortMutex);
  // Returns once the worker's port operation in progress has returned and makes its next one fail,
  // so the two threads never write to the line at once.
  port.Reserve();
  DrainInput(port, kDrainChunk);
  port.WriteBytes(wire::kAbortMarker.data(), static_cast<int>(wire::kAbortMarker.size()));
  return 1;
}

}  // namespace stb
