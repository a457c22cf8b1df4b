#include "state/upgrade_state.h"

#include "state/worker.h"

namespace stb {

CUpgradeState::CUpgradeState() = default;
CUpgradeState::~CUpgradeState() = default;

void CUpgradeState::ReleaseRunTables() {
  m_pStbBlocks.reset();
  m_pPlan.reset();
}

}  // namespace stb
