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
// Fills the file PrepareDumpFile opened and puts it in place of the chosen file once every byte
// up to the announced total is in, in whatever order the blocks came (a total of 0: an empty file,
// with a warning). A total larger than any flash, a kilobyte that comes twice with different
// bytes, or a dump that makes no progress fails it with a message (the rules in dump_ledger.h);
// any failure discards the file and leaves the earlier one as it was. After a block that failed,
// what is left of it is let pass before 'E' answers it, so that no late byte is read as a header.
int DumpFlash(CUpgradeState& sheet);

}  // namespace stb
