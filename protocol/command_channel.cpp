// How every command reaches the boot monitor: stale input drained first, each character sent and
// awaited as its echo, arguments as separate pieces 10 ms apart, one acknowledgement byte; and the
// "comtest" handshake that opens each run.
#include "protocol/command_channel.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

#include "base/texts.h"
#include "base/ui_ids.h"
#include "protocol/failure_note.h"
#include "serial/serial_port.h"
#include "state/upgrade_state.h"

namespace stb {

namespace {

constexpr int kDrainWaitChunk = 50;
constexpr unsigned kPiecePauseMs = 10;
constexpr unsigned kHandshakePauseMs = 100;
constexpr unsigned kRetryPauseMs = 100;
constexpr unsigned kLabelPauseMs = 500;
// Handshake attempts in a row that met nothing but damaged bytes before the line is given up as
// set wrongly (a receiver switched on meanwhile spoils one or two at most).
constexpr int kSpoiltHandshakes = 8;

int SendPiece(CSerialPort& port, std::string_view piece, int tries = kEchoPolls) {
  return port.SendEchoed(piece.data(), static_cast<int>(piece.size()), tries);
}

}  // namespace

void DrainInput(CSerialPort& port, int chunk) {
  std::array<std::uint8_t, 256> scratch;
  const int size = std::clamp(chunk, 0, static_cast<int>(scratch.size()));
  // Ends at the first poll that finds nothing queued: what arrives later is kept.
  while (port.ReadAvailable(scratch.data(), size) > 0) {
  }
}

void DrainInputWaiting(CSerialPort& port) {
  std::array<std::uint8_t, kDrainWaitChunk> scratch;
  while (port.ReadExact(scratch.data(), kDrainWaitChunk, kEchoPolls) == 1) {
  }
}

int SendCommand(CUpgradeState& sheet, const char* word, std::initializer_list<std::uint32_t> args,
                bool waitingDrain, unsigned replyPauseMs) {
  if (word == nullptr) return 0;
  CSerialPort& port = sheet.m_Port;
  RunControl& run = sheet.m_Run;
  // The line as the reasons of a failure name it: "move 33554432 4096".
  std::string line = word;
  for (const std::uint32_t arg : args) {
    line += ' ';
    line += std::to_string(arg);
  }
  const std::string echoed = "the echo of \"" + line + "\"";

  if (waitingDrain)
    DrainInputWaiting(port);
  else
    DrainInput(port, 50);

  // A pause cut short by a stop ends the command: the run is over.
  if (!SendPiece(port, word)) return FailWaiting(sheet, echoed);
  for (const std::uint32_t arg : args) {
    std::array<char, 16> number;
    const auto end = std::to_chars(number.data(), number.data() + number.size(), arg).ptr;
    if (!run.Pause(kPiecePauseMs)) return 0;
    if (!SendPiece(port, " ")) return FailWaiting(sheet, echoed);
    if (!run.Pause(kPiecePauseMs)) return 0;
    if (!SendPiece(port,
                   std::string_view(number.data(), static_cast<std::size_t>(end - number.data()))))
      return FailWaiting(sheet, echoed);
  }
  if (!run.Pause(kPiecePauseMs)) return 0;
  if (!SendPiece(port, "\r")) return FailWaiting(sheet, echoed);
  if (!run.Pause(replyPauseMs)) return 0;

  const std::string answer = "'O' for \"" + line + "\"";
  char reply = 0;
  if (port.ReadExact(&reply, 1, kReplyPolls) != 1) return FailWaiting(sheet, answer);
  // 'E' is the receiver's answer, which no single damaged bit makes of an 'O'; any other byte is
  // the line's.
  if (reply == wire::kNak) return FailDecided(sheet, answer, "'E' came: the receiver refused it");
  if (reply != wire::kAck)
    return FailBecause(sheet, answer, CharacterText(static_cast<std::uint8_t>(reply)) + " came");
  return 1;
}

int ComTest(CUpgradeState& sheet) {
  CSerialPort& port = sheet.m_Port;
  DrainInput(port, 50);
  // Page 2's Cancel passes through this lock before it closes the port, so it never cuts an
  // exchange in half.
  std::lock_guard lock(sheet.m_Page2.m_csHandshake);
  if (!SendPiece(port, wire::kComtest, kComtestPolls)) return 0;
  if (!sheet.m_Run.Pause(kHandshakePauseMs)) return 0;
  return SendPiece(port, wire::kComtestPattern);
}

int ConnectPhase(CUpgradeState& sheet) {
  CSerialPort& port = sheet.m_Port;
  RunControl& run = sheet.m_Run;
  const CSourceSettings& settings = sheet.m_Page1;

  port.SetPollLength(run.GetTiming().poll);
  const int opened = settings.m_strPortDevice.empty()
                         ? port.Open(settings.m_nPort + 1, settings.m_nBaud)
                         : port.Open(settings.m_strPortDevice, settings.m_nBaud);
  if (!opened) {
    // The reason is noted before the box, so that a front end can show it with the box: the port
    // and why it did not open.
    FailDecided(sheet, "the port to open", port.LastOpenErrorText());
    sheet.View().ShowMessageBox(BoxOwner::Sheet, text::kCanNotOpenSerialPort, text::kError, kMbOk);
    return 0;
  }

  if (!run.Pause(kLabelPauseMs)) return 0;
  sheet.View().ShowControl(kIdcPortCheck, true);
  if (!run.Pause(kLabelPauseMs)) return 0;

  // Until a receiver answers; a receiver switched on meanwhile is caught by the next attempt. A
  // stopped run or a port closed under the loop (Cancel) ends it without a message. A line on
  // which only damaged bytes come, attempt after attempt, ends it with one message about the line
  // settings: no attempt can succeed on it.
  int spoilt = 0;
  int attempts = 0;
  for (LineCounts before = port.Counts(); !ComTest(sheet); before = port.Counts()) {
    if (run.StopRequested() || !port.IsOpen()) return 0;
    if (++attempts == sheet.m_handshakeLimit) {
      return FailWaiting(
          sheet, "the echoes of the handshake, " + std::to_string(attempts) + " attempts in a row");
    }
    port.WriteBytes("\r", 1);  // its echo, if any, goes with the next attempt's drain
    if (!run.Pause(kRetryPauseMs)) return 0;
    const LineCounts after = port.Counts();
    spoilt = after.damaged > before.damaged && after.good == before.good ? spoilt + 1 : 0;
    if (spoilt == kSpoiltHandshakes) {
      FailDecided(sheet, "the echoes of the handshake",
                  "only bytes with parity or framing errors came, " + std::to_string(spoilt) +
                      " attempts in a row");
      sheet.View().ShowMessageBox(BoxOwner::Sheet, text::kLineSettingsWrong, text::kError, kMbOk);
      return 0;
    }
  }

  sheet.View().ShowControl(kIdcPortCheckDone, true);
  if (!run.Pause(kLabelPauseMs)) return 0;
  return 1;
}

}  // namespace stb
