#include "protocol/burn.h"

#include <array>
#include <mutex>
#include <string>

#include "base/texts.h"
#include "base/ui_ids.h"
#include "protocol/burn_record.h"
#include "protocol/command_channel.h"
#include "protocol/progress.h"
#include "serial/serial_port.h"
#include "state/upgrade_state.h"

namespace stb {

namespace {

constexpr char kBurnCommand[] = "burn\r";
constexpr char kRebootCommand[] = "reboot\r";
constexpr int kDrainChunk = 50;
constexpr int kRecordTailPolls = 100000;

}  // namespace

int BurnFlash(CUpgradeState& sheet) {
  CSerialPort& port = sheet.m_Port;
  DrainInput(port, kDrainChunk);
  if (port.SendEchoed(kBurnCommand, sizeof kBurnCommand - 1, kEchoPolls) != 1) return 0;
  if (!sheet.m_Run.Pause(10)) return 0;
  std::uint8_t reply = 0;
  if (port.ReadExact(&reply, 1, kReplyPolls) != 1 || reply != wire::kAck) return 0;
  if (!sheet.m_Run.Pause(500)) return 0;

  std::uint32_t burnt = 0;
  for (;;) {
    std::uint8_t kind = 0;
    if (port.ReadExact(&kind, 1, kBurnRecordPolls) != 1) return 0;
    if (kind == wire::kBurnProgress) {
      std::array<std::uint8_t, 6> record{};
      if (port.ReadExact(record.data(), 6, kRecordTailPolls) != 1) return 0;
      burnt = BurnBytesFromRecord(record);
    } else if (kind == wire::kBurnFinished) {
      ShowProgress(sheet, kIdcBurnProgress, kIdcBurnPercent, 100);
      return 1;
    } else if (kind == wire::kBurnError) {
      std::array<std::uint8_t, 8> record{};
      if (port.ReadExact(record.data(), 8, kRecordTailPolls) != 1) return 0;
      const std::string message = std::string(text::kBurnErrorPrefix) + BurnErrorAddress(record);
      sheet.View().ShowMessageBox(BoxOwner::Sheet, message, text::kError, kMbOk);
      return 0;
    }
    // Any other byte repeats the last count: the bar may move backwards, as the receiver reports.
    ShowProgress(sheet, kIdcBurnProgress, kIdcBurnPercent, BurnPercent(burnt, sheet.m_nBytesTotal));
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
  std::lock_guard abortLock(sheet.m_Page2.m_csAbort);
  // Returns once the worker's port operation in progress has returned and makes its next one fail,
  // so the two threads never write to the line at once.
  port.Reserve();
  DrainInput(port, kDrainChunk);
  port.WriteBytes(wire::kAbortMarker.data(), static_cast<int>(wire::kAbortMarker.size()));
  return 1;
}

}  // namespace stb
