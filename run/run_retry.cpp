#include "run/run_retry.h"

#include <array>
#include <cstdint>

#include "protocol/receiver_info.h"
#include "serial/serial_port.h"
#include "state/upgrade_state.h"

namespace stb {

namespace {

// The line is quiet once nothing has come for this long (0.5 s with the default timing): longer
// than any gap inside a reply or a dump block, which a receiver sends in one go.
constexpr int kQuietPolls = 50000;
// A receiver that never falls quiet is given up on after this much: the next attempt's handshake
// then meets whatever it sends.
constexpr std::uint64_t kQuietMaxBytes = 64 * 1024;

// Reads and discards until nothing (not even a damaged byte) has come for kQuietPolls.
void WaitForQuiet(CSerialPort& port) {
  std::array<std::uint8_t, 256> scratch;
  std::uint64_t passed = 0;
  while (passed < kQuietMaxBytes) {
    const std::uint64_t damagedBefore = port.Counts().damaged;
    for (int n; (n = port.ReadAvailable(scratch.data(), static_cast<int>(scratch.size()))) > 0;)
      passed += static_cast<std::uint64_t>(n);
    if (port.ReadExact(scratch.data(), 1, kQuietPolls) == 1) {
      ++passed;
    } else if (port.Counts().damaged == damagedBefore) {
      return;
    }
  }
}

// Ends a command line that a failure cut short (the receiver holds its first characters) and
// lets the rest of any answer pass.
void ClearTheLine(CUpgradeState& sheet) {
  CSerialPort& port = sheet.m_Port;
  port.WriteBytes("\r", 1);
  WaitForQuiet(port);
}

bool MayTryAgain(const CUpgradeState& sheet) {
  return sheet.m_failure.ByTheLine() && !sheet.m_Run.StopRequested() && sheet.m_Port.IsOpen();
}

}  // namespace

bool LineFailedBeforeBurn(const CUpgradeState& sheet, RunPhase phase) {
  const bool beforeBurn =
      phase == RunPhase::ReceiverInfo || phase == RunPhase::Loading || phase == RunPhase::Unloading;
  return beforeBurn && MayTryAgain(sheet);
}

bool MayStartAgain(const CUpgradeState& sheet, RunPhase phase, int attempts) {
  return attempts <= sheet.m_retries && LineFailedBeforeBurn(sheet, phase);
}

void LeaveTheLineClean(CUpgradeState& sheet) { ClearTheLine(sheet); }

void PrepareNextAttempt(CUpgradeState& sheet) {
  LeaveTheLineClean(sheet);
  sheet.m_Page2.m_bTransferring = 0;  // the failed step has sent its marker
  sheet.ReleaseRunTables();
  sheet.m_handshakeLimit = kRetryHandshakes;
}

int ReadVersionAgainAfterTheLine(CUpgradeState& sheet) {
  for (int ask = 1;; ++ask) {
    const bool last = ask == kVersionAsks;
    if (ReadVersion(sheet, /*showTransferError=*/last) == 1) return 1;
    if (last || !MayTryAgain(sheet)) return 0;
    sheet.m_failure.Forget();
    ClearTheLine(sheet);
  }
}

}  // namespace stb
