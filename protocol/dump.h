// Reading the receiver's flash block by block into the dump file.
#pragma once

namespace stb {

struct CUpgradeState;

// Next on the source page in dump mode, after the controls were taken into the settings: opens
// the dump file for replacement (a temporary file beside the chosen one, so what the user had is
// kept until a dump has succeeded). 1 advance, 0 stay (own warnings; a path that cannot be
// written is emptied).
int PrepareDumpFile(CUpgradeState& sheet);

int DumpPhase(CUpgradeState& sheet);
// Fills the file PrepareDumpFile opened and puts it in place of the chosen file once every
// kilobyte up to the announced total is in, in whatever order the blocks came; any failure
// discards it and leaves the earlier file as it was.
int DumpFlash(CUpgradeState& sheet);

}  // namespace stb
