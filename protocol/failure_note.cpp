#include "protocol/failure_note.h"

#include "state/upgrade_state.h"

namespace stb {

int FailWaiting(CUpgradeState& sheet, std::string_view expected) {
  const std::string came = sheet.m_Port.LastFailure();
  sheet.m_failure.Note(expected, came.empty() ? "nothing came" : came);
  return 0;
}

int FailBecause(CUpgradeState& sheet, std::string_view expected, std::string_view came) {
  sheet.m_failure.Note(expected, came);
  return 0;
}

int FailDecided(CUpgradeState& sheet, std::string_view expected, std::string_view came) {
  sheet.m_failure.Note(expected, came, CRunFailure::Cause::Decided);
  return 0;
}

void NoteFileProblem(CUpgradeState& sheet, std::string_view what, std::string_view expected,
                     std::string_view problem) {
  sheet.m_failure.Clear();
  sheet.m_failure.SetPhase(what);
  sheet.m_failure.Note(expected, problem);
}

}  // namespace stb
