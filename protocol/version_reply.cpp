// Decoding and judging the "version" reply, apart from the line that carries it.
#include <algorithm>
#include <cstring>
#include <utility>

#include "base/big_endian.h"
#include "image/crc32.h"
#include "protocol/receiver_info.h"

namespace stb {

namespace {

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

}  // namespace

std::uint32_t FlashSizeForType(int flashType) {
  switch (flashType) {
    case 1:
    case 2:
    case 7:
    case 10:
      return 0x80000;
    case 3:
    case 4:
    case 8:
    case 9:
    case 11:
    case 13:
      return 0x100000;
    case 5:
    case 6:
    case 12:
    case 14:
    case 15:
    case 16:
      return 0x200000;
    default:
      return 0;
  }
}

std::uint32_t LargestFlashSize() {
  std::uint32_t largest = 0;
  for (int type = 1; type <= 16; ++type) largest = std::max(largest, FlashSizeForType(type));
  return largest;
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

VersionReply JudgeVersionReply(std::span<const std::uint8_t> payload, std::uint32_t crc,
                               VersionInfo& info) {
  if (payload.size() > static_cast<std::size_t>(kVersionBufferSize)) return VersionReply::TooLong;
  if (CrcUpdate(kCrcInit, payload.data(), static_cast<std::int32_t>(payload.size())) != crc)
    return VersionReply::BadCrc;
  VersionInfo decoded = DecodeVersionPayload(payload);
  if (FlashSizeForType(decoded.flashType) == 0) return VersionReply::UnknownType;
  info = std::move(decoded);
  return VersionReply::Accepted;
}

}  // namespace stb
