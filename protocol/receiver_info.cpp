#include "protocol/receiver_info.h"

#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <string>

#include "base/big_endian.h"
#include "base/texts.h"
#include "base/ui_ids.h"
#include "protocol/command_channel.h"
#include "protocol/failure_note.h"
#include "serial/serial_port.h"
#include "state/upgrade_state.h"

namespace stb {

namespace {

constexpr char kVersionCommand[] = "version\r";
constexpr int kVersionDrainChunk = 128;  // the reply can be long: drain in bigger bites

// Noted first, the reason can go with the box.
int ShowError(CUpgradeState& sheet, std::string_view text) {
  sheet.View().ShowMessageBox(BoxOwner::Sheet, text, text::kError, kMbOk);
  return 0;
}

}  // namespace

int ReadVersion(CUpgradeState& sheet, bool showTransferError) {
  CSerialPort& port = sheet.m_Port;
  DrainInput(port, kVersionDrainChunk);
  if (port.SendEchoed(kVersionCommand, sizeof kVersionCommand - 1, kEchoPolls) != 1)
    return FailWaiting(sheet, "the echo of \"version\\r\"");
  // The receiver gathers its answer meanwhile; it waits in the driver's queue.
  if (!sheet.m_Run.Pause(1000)) return 0;

  std::array<std::uint8_t, 2> lengthField{};
  if (port.ReadExact(lengthField.data(), 2, kReplyPolls) != 1)
    return FailWaiting(sheet, "the length of the \"version\" reply (2 bytes)");
  const int length = lengthField[0] * 256 + lengthField[1];
  if (!sheet.m_Run.Pause(500)) return 0;
  // More than the buffer holds cannot be a sound reply; refuse it before reading a byte of it.
  if (length > kVersionBufferSize) {
    FailBecause(sheet,
                "a \"version\" reply of at most " + std::to_string(kVersionBufferSize) + " bytes",
                "its length came as " + std::to_string(length));
    if (showTransferError) ShowError(sheet, text::kStbInfoTransferError);
    return 0;
  }

  std::array<std::uint8_t, kVersionBufferSize> payload{};
  if (port.ReadExact(payload.data(), length, kReplyPolls) != 1)
    return FailWaiting(sheet, "the " + std::to_string(length) + " bytes of the \"version\" reply");
  std::array<std::uint8_t, 4> crcField{};
  if (port.ReadExact(crcField.data(), 4, kReplyPolls) != 1)
    return FailWaiting(sheet, "the CRC-32 of the \"version\" reply (4 bytes)");

  VersionInfo info;
  switch (JudgeVersionReply(std::span(payload.data(), static_cast<std::size_t>(length)),
                            LoadBe32(crcField.data()), info)) {
    case VersionReply::Accepted:
      break;
    case VersionReply::TooLong:
    case VersionReply::BadCrc:
      FailBecause(sheet, "a \"version\" reply whose CRC-32 matches its bytes",
                  "the CRC-32 that came does not");
      if (showTransferError) ShowError(sheet, text::kStbInfoTransferError);
      return 0;
    case VersionReply::UnknownType:
      FailDecided(sheet, "a flash type from 1 to 16",
                  "flash type " + std::to_string(payload[0]) + " came");
      return ShowError(sheet, text::kStbFlashTypeUnknown);
  }

  const int count = static_cast<int>(info.blocks.size());
  std::unique_ptr<StbBlock[]> table(new (std::nothrow) StbBlock[count > 0 ? count : 1]);
  if (!table) return 0;
  std::copy(info.blocks.begin(), info.blocks.end(), table.get());

  sheet.m_nFlashSize = FlashSizeForType(info.flashType);
  sheet.m_bSlaveDestroyed = info.slaveFlag;
  sheet.m_nStbBlocks = count;
  sheet.m_pStbBlocks = std::move(table);
  return 1;
}

}  // namespace stb
