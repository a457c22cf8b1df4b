#include "protocol/failure_note.h"

#include <cstdio>

#include "state/upgrade_state.h"

namespace stb {

int FailWaiting(CUpgradeState& sheet, std::string_view expected) {
  const std::string came = sheet.m_Port.LastFailure();
  sheet.m_Failure.Note(expected, came.empty() ? "nothing came" : came);
  return 0;
}

int FailBecause(CUpgradeState& sheet, std::string_view expected, std::string_view came) {
  sheet.m_Failure.Note(expected, came);
  return 0;
}

std::string ByteText(std::uint8_t byte) {
  char text[16];
  if (byte >= 0x20 && byte < 0x7F)
    std::snprintf(text, sizeof text, "'%c' (0x%02X)", byte, byte);
  else
    std::snprintf(text, sizeof text, "0x%02X", byte);
  return text;
}

}  // namespace stb
