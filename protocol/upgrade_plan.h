// From the chosen upgrade type to block marks, and from the image and receiver block lists to the
// plan of kept and sent blocks with its totals.
#pragma once

namespace stb {

struct CUpgradeState;

// The image block the chosen upgrade type names: 0 "allcode", k block k, m_nImageBlocks (or more)
// "allcode + bootloader", -1 none chosen. m_nType is a position in the type list; when the list is
// filled, its entries say which block each position stands for, so a block held back from the
// list does not shift what is sent.
int ChosenBlockIndex(const CUpgradeState& sheet);

// Next on the source page in upgrade mode: 1 advance, 0 stay (own warnings). The caller has taken
// the page's controls into the settings first. An image without blocks is refused like a missing
// file.
int ApplyUpgradeType(CUpgradeState& sheet);
// 0 lists match, 1 block count differs, 2 an id differs, 3 a next differs.
int CompareBlocks(const CUpgradeState& sheet);
// 1 plan built and fits the flash, 0 otherwise (own messages). The totals are summed in 64 bits: a
// plan whose flash bytes or transfer bytes do not fit 32 bits fails as one too large for the flash,
// without a message, and leaves both totals at 0.
int BuildPlan(CUpgradeState& sheet);
// What follows the receiver's reply in the information phase: the slave-data rule, the plan (or,
// for the whole file, the same fit test: a file larger than the flash ends the run without a
// message), and the phase's closing label. 1 the upgrade may go on, 0 the run stops.
int DecidePlan(CUpgradeState& sheet);
// The information phase: "version", then DecidePlan.
int InfoPhase(CUpgradeState& sheet);

}  // namespace stb
