// From the chosen upgrade type to block marks, and from the image and receiver block lists to the
// plan of kept and sent blocks with its totals.
#pragma once

namespace stb {

struct CUpgradeState;

// Next on the source page in upgrade mode: 1 advance, 0 stay (own warnings). The caller has taken
// the page's controls into the settings first.
int ApplyUpgradeType(CUpgradeState& sheet);
// 0 lists match, 1 block count differs, 2 an id differs, 3 a next differs.
int CompareBlocks(const CUpgradeState& sheet);
// 1 plan built and fits the flash, 0 otherwise (own messages).
int BuildPlan(CUpgradeState& sheet);
// The information phase: "version", the slave-data rule, the plan.
int InfoPhase(CUpgradeState& sheet);

}  // namespace stb
