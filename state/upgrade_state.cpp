#include "state/upgrade_state.h"

#include "state/upgrade_worker.h"
#include "state/worker.h"

namespace stb {

CUpgradeState::CUpgradeState() = default;

// Members die in reverse order, the port before the worker: the worker must have ended first.
CUpgradeState::~CUpgradeState() { StopWorker(*this); }

void CUpgradeState::ReleaseRunTables() {
  m_pStbBlocks.reset();
  m_pPlan.reset();
}

}  // namespace stb
