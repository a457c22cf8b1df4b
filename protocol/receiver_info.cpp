#include "protocol/receiver_info.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "image/crc32.h"
#include "protocol/wire_integers.h"
#include "serial/command_channel.h"
#include "serial/serial_port.h"
#include "state/texts.h"
#include "state/ui_ids.h"
#include "state/upgrade_state.h"

namespace stb {

namespace {

constexpr char kVersionCommand[] = "version\r";
constexpr int kVersionDrainChunk = 128;  // the reply can be long: drain in bigger bites

// Copies a zero-terminated text field of 16 bytes, keeping the copy terminated inside the field.
void CopyRecordText(char (&to)[16], const std::uint8_t* from) {
  std::size_t length = 0;
  while (length < sizeof to - 1 && from[length] != 0) ++length;
  std::memcpy(to, from, length);
  std::memset(to + length, 0, sizeof to - length);
}

StbBlock DecodeRecord(const std::uint8_t* record) {
  StbBlock block;
  block.id = LoadBe32(record);
  block.length = LoadBe32(record + 4);
  block.next = LoadBe32(record + 8);
  block.crc = LoadBe32(record + 12);
  CopyRecordText(block.name, record + 16);
  CopyRecordText(block.text2, record + 32);
  CopyRecordText(block.text3, record + 48);
  return block;
}

int ShowError(CUpgradeState& sheet, std::string_view text) {
  sheet.View().ShowMessageBox(BoxOwner::Sheet, text, text::kError, kMbOk);
  return 0;
}

}  // namespace

std::uint32_t FlashSizeForType(int flashType) {
  switch (flashType) {
    case 1: case 2: case 7: case 10:
      return 0x80000;
    case 3: case 4: case 8: case 9: case 11: case 13:
      return 0x100000;
    case 5: case 6: case 12: case 14: case 15: case 16:
      return 0x200000;
    default:
      return 0;
  }
}

VersionInfo DecodeVersionPayload(std::span<const std::uint8_t> payload) {
  VersionInfo info;
  if (!payload.empty()) info.flashType = payload[0];
  if (payload.size() > 1) info.slaveFlag = payload[1];
  if (payload.size() < 2) return info;
  const std::size_t records = (payload.size() - 2) / kVersionRecordSize;
  info.blocks.reserve(records);
  for (std::size_t i = 0; i < records; ++i)
    info.blocks.push_back(DecodeRecord(payload.data() + 2 + i * kVersionRecordSize));
  return info;
}

int ReadVersion(CUpgradeState& sheet) {
  CSerialPort& port = sheet.m_Port;
  DrainInput(port, kVersionDrainChunk);
  if (port.SendEchoed(kVersionCommand, sizeof kVersionCommand - 1, kEchoPolls) != 1) return 0;
  // The receiver gathers its answer meanwhile; it waits in the driver's queue.
  if (!sheet.m_Run.Pause(1000)) return 0;

  std::array<std::uint8_t, 2> lengthField{};
  if (port.ReadExact(lengthField.data(), 2, kReplyPolls) != 1) return 0;
  const int length = lengthField[0] * 256 + lengthField[1];
  if (!sheet.m_Run.Pause(500)) return 0;
  // More than the buffer holds cannot be a sound reply; refuse it before reading a byte of it.
  if (length > kVersionBufferSize) return ShowError(sheet, text::kStbInfoTransferError);

  std::array<std::uint8_t, kVersionBufferSize> payload{};
  if (port.ReadExact(payload.data(), length, kReplyPolls) != 1) return 0;
  std::array<std::uint8_t, 4> crcField{};
  if (port.ReadExact(crcField.data(), 4, kReplyPolls) != 1) return 0;

  if (CrcUpdate(kCrcInit, payload.data(), length) != LoadBe32(crcField.data()))
    return ShowError(sheet, text::kStbInfoTransferError);
  const VersionInfo info = DecodeVersionPayload(std::span(payload.data(), length));
  const std::uint32_t flashSize = FlashSizeForType(info.flashType);
  if (flashSize == 0) return ShowError(sheet, text::kStbFlashTypeUnknown);

  const int count = static_cast<int>(info.blocks.size());
  std::unique_ptr<StbBlock[]> table(new (std::nothrow) StbBlock[count > 0 ? count : 1]);
  if (!table) return 0;
  std::copy(info.blocks.begin(), info.blocks.end(), table.get());

  sheet.m_nFlashSize = flashSize;
  sheet.m_bSlaveDestroyed = info.slaveFlag;
  sheet.m_nStbBlocks = count;
  sheet.m_pStbBlocks = std::move(table);
  return 1;
}

}  // namespace stb
