// What the wizard adds to what a run shows, on the way from the run to the window:
// - a message box gets a second line after its written text: why, as noted by the step that
//   failed (the file or the port, and what stands in the way; the command line's reason line);
// - a run the user declined to go on with (a question answered No) sent nothing, so page 2 says
//   so instead of the failure text;
// - a finished dump names its file and size on page 2.
// Calls come from the worker and from the user-interface thread alike, and go on as they came.
#pragma once

#include <atomic>

#include "base/wizard_view.h"

namespace stb {
struct CUpgradeState;
}

namespace stb::wizard {

class CRunView final : public IWizardView {
 public:
  CRunView(IWizardView& view, CUpgradeState& sheet) : m_view(view), m_sheet(sheet) {}

  // A run starts: nothing declined yet.
  void BeginRun() { m_declined = false; }

  void ShowControl(int id, bool show) override;
  void SetText(int id, std::string_view text) override { m_view.SetText(id, text); }
  void SetProgressRange(int id, int lower, int upper) override {
    m_view.SetProgressRange(id, lower, upper);
  }
  void SetProgressPos(int id, int pos) override { m_view.SetProgressPos(id, pos); }
  void EnableButton(int id, bool enable) override { m_view.EnableButton(id, enable); }
  int ShowMessageBox(BoxOwner owner, std::string_view text, std::string_view caption,
                     unsigned style) override;
  void Post(Window to, unsigned message) override { m_view.Post(to, message); }

 private:
  void ShowDumpSummary();

  IWizardView& m_view;
  CUpgradeState& m_sheet;
  std::atomic<bool> m_declined{false};
};

}  // namespace stb::wizard
