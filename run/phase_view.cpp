#include "run/phase_view.h"

namespace stb {

void CPhaseView::SetProgressPos(int id, int pos) {
  m_view.SetProgressPos(id, pos);
  m_report.Progress(pos);
}

}  // namespace stb
