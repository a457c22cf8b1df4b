// Notes why the running phase fails (CUpgradeState::m_failure) and gives the protocol's failure
// result, 0, so that a failure path reads `return FailWaiting(sheet, "the dump's total");`.
#pragma once

#include <string>
#include <string_view>

#include "serial/read_failure.h"  // CharacterText, for the bytes a reason names

namespace stb {

struct CUpgradeState;

// Failures of the line: what came is what the port's last failed read, echo or write met, or
// came as given.
int FailWaiting(CUpgradeState& sheet, std::string_view expected);
int FailBecause(CUpgradeState& sheet, std::string_view expected, std::string_view came);
// A failure that trying again can not help: the receiver refused, the port or a file failed.
int FailDecided(CUpgradeState& sheet, std::string_view expected, std::string_view came);

// The failure of a step outside a run (a file chosen on page 1): a reason of its own, named by
// what failed ("image file"), in place of any reason an earlier run left.
void NoteFileProblem(CUpgradeState& sheet, std::string_view what, std::string_view expected,
                     std::string_view problem);

}  // namespace stb
