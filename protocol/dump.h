// Reading the receiver's flash block by block into the dump file.
#pragma once

namespace stb {

struct CUpgradeState;

int DumpPhase(CUpgradeState& sheet);
int DumpFlash(CUpgradeState& sheet);

}  // namespace stb
