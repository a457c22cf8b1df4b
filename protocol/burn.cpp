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
constexpr int kRecordTailPolls = 100000;
// 'F' ends the report only when the line stays quiet after it this long: a 'B' damaged into 'F'
// (one bit apart) is followed at once by the six bytes of its record, and any other damage that
// makes an 'F' by the bytes after it.
constexpr int kQuietAfterFinishPolls = 10000;
constexpr std::string_view kRecordExpected = "a status record ('B', 'F' or 'E')";

// A report damaged on the line: the burn can not be taken for finished, nor its error for what
// the receiver said.
int DamagedReport(CUpgradeState& sheet, std::string_view expected, std::string_view came) {
  sheet.View().ShowMessageBox(BoxOwner::Sheet, text::kBurnReportDamaged, text::kError, kMbOk);
  return FailBecause(sheet, expected, came);
}

// Reads the tail of a record whole; 0 (after the failure is noted) when it did not all come.
int ReadTail(CUpgradeState& sheet, std::span<std::uint8_t> tail, std::string_view expected) {
  CSerialPort& port = sheet.m_Port;
  const std::uint64_t damagedBefore = port.Counts().damaged;
  if (port.ReadExact(tail.data(), static_cast<int>(tail.size()), kRecordTailPolls) == 1) return 1;
  if (port.Counts().damaged != damagedBefore)
    return DamagedReport(sheet, expected, port.LastFailure());
  return FailWaiting(sheet, expected);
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
  // Each record is read whole; a byte that starts no record, or a record out of its form, is
  // damage, never something to read past.
  for (;;) {
    if (const auto now = CBurnCeiling::Clock::now(); ceiling.Passed(now))
      return FailBecause(sheet, ceiling.Expected(), ceiling.Came(now));
    const std::uint64_t damagedBefore = port.Counts().damaged;
    std::uint8_t kind = 0;
    if (port.ReadExact(&kind, 1, kBurnRecordPolls) != 1) {
      if (port.Counts().damaged != damagedBefore)
        return DamagedReport(sheet, kRecordExpected, port.LastFailure());
      return FailWaiting(sheet, kRecordExpected);
    }
    if (kind == wire::kBurnProgress) {
      std::array<std::uint8_t, 6> record{};
      if (ReadTail(sheet, record, "the 6 bytes of a 'B' record") != 1) return 0;
      if (!IsProgressRecord(record))
        return DamagedReport(sheet, "a 'B' record (4 decimal digits, 2 bytes)", Hex(record));
      const std::uint32_t burnt = BurnBytesFromRecord(record);
      ceiling.Burnt(burnt, CBurnCeiling::Clock::now());
      // The bar may move backwards, as the receiver reports.
      ShowProgress(sheet, kIdcBurnProgress, kIdcBurnPercent,
                   BurnPercent(burnt, sheet.m_nBytesTotal));
    } else if (kind == wire::kBurnFinished) {
      std::uint8_t after = 0;
      if (port.ReadExact(&after, 1, kQuietAfterFinishPolls) == 1 ||
          port.Counts().damaged != damagedBefore) {
        return DamagedReport(sheet, "nothing after the 'F' that ends the report",
                             port.Counts().damaged != damagedBefore
                                 ? "a byte came with a parity or framing error"
                                 : CharacterText(after) + " came");
      }
      ShowProgress(sheet, kIdcBurnProgress, kIdcBurnPercent, 100);
      return 1;
    } else if (kind == wire::kBurnError) {
      std::array<std::uint8_t, 8> record{};
      if (ReadTail(sheet, record, "the 8 bytes of an 'E' record") != 1) return 0;
      if (!IsErrorRecord(record))
        return DamagedReport(sheet, "an 'E' record (an address of 6 characters)", Hex(record));
      const std::string address = BurnErrorAddress(record);
      sheet.View().ShowMessageBox(BoxOwner::Sheet, std::string(text::kBurnErrorPrefix) + address,
                                  text::kError, kMbOk);
      return FailBecause(sheet, "'F', the flash written",
                         "an 'E' record, error address \"" + address + "\"");
    } else {
      return DamagedReport(sheet, kRecordExpected, CharacterText(kind) + " came");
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
  std::lock_guard abortLock(sheet.m_Page2.m_csAbort);
  // Returns once the worker's port operation in progress has returned and makes its next one fail,
  // so the two threads never write to the line at once.
  port.Reserve();
  DrainInput(port, kDrainChunk);
  port.WriteBytes(wire::kAbortMarker.data(), static_cast<int>(wire::kAbortMarker.size()));
  return 1;
}

}  // namespace stb
