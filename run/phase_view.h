// The view the phases of a run draw through: every call goes on to the front end's view as it
// came, and a bar that moves is also the running phase's progress for the run's observer. The
// phases keep addressing the page controls by id; the observer hears of phases by name.
#pragma once

#include "base/wizard_view.h"
#include "run/phase_report.h"

namespace stb {

class CPhaseView final : public IWizardView {
 public:
  CPhaseView(IWizardView& view, CPhaseReport& report) : m_view(view), m_report(report) {}

  void ShowControl(int id, bool show) override { m_view.ShowControl(id, show); }
  void SetText(int id, std::string_view text) override { m_view.SetText(id, text); }
  void SetProgressRange(int id, int lower, int upper) override {
    m_view.SetProgressRange(id, lower, upper);
  }
  void SetProgressPos(int id, int pos) override;
  void EnableButton(int id, bool enable) override { m_view.EnableButton(id, enable); }
  int ShowMessageBox(BoxOwner owner, std::string_view text, std::string_view caption,
                     unsigned style) override {
    return m_view.ShowMessageBox(owner, text, caption, style);
  }
  void Post(Window to, unsigned message) override { m_view.Post(to, message); }

 private:
  IWizardView& m_view;
  CPhaseReport& m_report;
};

}  // namespace stb
