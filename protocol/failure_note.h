// Notes why the running phase fails (CUpgradeState::m_Failure) and gives the protocol's failure
// result, 0, so that a failure path reads `return FailWaiting(sheet, "the dump's total");`.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace stb {

struct CUpgradeState;

// What came is what the port's last failed read, echo or write met.
int FailWaiting(CUpgradeState& sheet, std::string_view expected);
int FailBecause(CUpgradeState& sheet, std::string_view expected, std::string_view came);

// A byte as the user can read it: 'B' (0x42), or 0x05 when it does not print.
std::string ByteText(std::uint8_t byte);

}  // namespace stb
