// A "version" reply as it comes off the line: 2-byte length, payload, 4-byte CRC. The first input
// byte chooses whether the CRC is taken from the input or made to match, so the decoder is reached.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "image/crc32.h"
#include "protocol/receiver_info.h"

using namespace stb;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  CrcMakeTable();
  const bool matchCrc = (data[0] & 1) != 0;
  const std::size_t length = std::size_t{data[1]} * 256 + data[2];
  std::span<const std::uint8_t> rest(data + 3, size - 3);
  // The payload as the buffer would hold it: never more than it has room for, and only what the
  // line delivered (a shorter line is a read that fails before anything is judged).
  if (rest.size() < length) return 0;
  const auto payload = rest.first(length);
  std::uint32_t crc = CrcUpdate(kCrcInit, payload.data(), static_cast<std::int32_t>(length));
  if (length > static_cast<std::size_t>(kVersionBufferSize)) {
    // ReadVersion refuses these before reading the payload; the judge refuses them whatever
    // follows.
    VersionInfo info;
    if (JudgeVersionReply(payload, crc, info) != VersionReply::TooLong) std::abort();
    return 0;
  }
  if (!matchCrc && rest.size() >= length + 4) std::memcpy(&crc, rest.data() + length, 4);

  VersionInfo info;
  if (JudgeVersionReply(payload, crc, info) != VersionReply::Accepted) return 0;
  const std::size_t records = length >= 2 ? (length - 2) / 128 : 0;
  if (info.blocks.size() != records || FlashSizeForType(info.flashType) == 0) std::abort();
  for (const StbBlock& b : info.blocks)
    if (b.name[15] != 0 || b.text2[15] != 0 || b.text3[15] != 0) std::abort();
  return 0;
}
