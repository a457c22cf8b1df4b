#include "state/upgrade_state.h"

#include "base/worker.h"

namespace stb {

CUpgradeState::CUpgradeState() = default;

// Members die in reverse order, the port before the worker: the worker must have ended first.
CUpgradeState::~CUpgradeState() { StopWorker(); }

void CUpgradeState::StopWorker() {
  m_Run.RequestStop();
  m_burnEvent.Interrupt();
  m_Port.Close();
  if (m_pWorker) {
    m_pWorker->Join();
    m_pWorker.reset();
  }
}

void CUpgradeState::ReleaseRunTables() {
  m_pStbBlocks.reset();
  m_pPlan.reset();
}

}  // namespace stb
