#include <algorithm>
#include <array>
#include <string>

#include "base/big_endian.h"
#include "base/texts.h"
#include "image/crc32.h"
#include "protocol/block_transfer.h"
#include "protocol/command_channel.h"
#include "protocol/failure_note.h"
#include "serial/serial_port.h"
#include "state/upgrade_state.h"

namespace stb {

int SendFrames(CUpgradeState& sheet, std::span<const std::uint8_t> data,
               std::uint32_t percentTotal) {
  CSerialPort& port = sheet.m_Port;
  std::size_t sent = 0;
  int rejections = 0;
  while (sent < data.size()) {
    // The receiver may turn a frame down once; twice in a row means the line is not usable.
    if (rejections >= 2)
      return FailBecause(sheet, "'O' for the frame at byte " + std::to_string(sent),
                         "'E' came twice in a row");
    const auto frame =
        data.subspan(sent, std::min<std::size_t>(wire::kMaxFrame, data.size() - sent));
    const int n = static_cast<int>(frame.size());
    std::array<std::uint8_t, 4> crc{};
    StoreBe32(crc.data(), CrcUpdate(kCrcInit, frame.data(), n));
    if (port.WriteBytes(frame.data(), n) != n || port.WriteBytes(crc.data(), 4) != 4)
      return FailWaiting(sheet, "the line to take the frame at byte " + std::to_string(sent));

    if (!sheet.m_Run.Pause(10)) return 0;
    const std::string answer = "'O' or 'E' for the frame at byte " + std::to_string(sent);
    std::uint8_t reply = 0;
    if (port.ReadExact(&reply, 1, kReplyPolls) != 1) return FailWaiting(sheet, answer);
    if (reply == wire::kAck) {
      sent += frame.size();
      sheet.m_nBytesDone += static_cast<std::uint32_t>(n);
      rejections = 0;
      AdvanceTransferProgress(sheet, percentTotal);
    } else if (reply == wire::kNak) {
      ++rejections;
    } else {
      return FailBecause(sheet, answer, CharacterText(reply) + " came");
    }
  }
  return 1;
}

}  // namespace stb
