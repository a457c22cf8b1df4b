#include "wizard/logic/marshalling_view.h"

#include <string>
#include <utility>

#include "base/ui_ids.h"

namespace stb::wizard {

CMarshallingView::CMarshallingView(IPageView& gui, IGuiLoop& loop)
    : m_gui(gui), m_loop(loop), m_gate(loop) {}

CMarshallingView::~CMarshallingView() { m_gate.Release(); }

int CMarshallingView::Run(std::function<int()> call, int whenReleased) {
  if (m_loop.OnGuiThread()) return call();
  return m_gate.Call(std::move(call)).value_or(whenReleased);
}

void CMarshallingView::ShowControl(int id, bool show) {
  Run(
      [this, id, show] {
        m_gui.ShowControl(id, show);
        return 0;
      },
      0);
}

void CMarshallingView::SetText(int id, std::string_view text) {
  Run(
      [this, id, value = std::string(text)] {
        m_gui.SetText(id, value);
        return 0;
      },
      0);
}

void CMarshallingView::SetProgressRange(int id, int lower, int upper) {
  Run(
      [this, id, lower, upper] {
        m_gui.SetProgressRange(id, lower, upper);
        return 0;
      },
      0);
}

void CMarshallingView::SetProgressPos(int id, int pos) {
  Run(
      [this, id, pos] {
        m_gui.SetProgressPos(id, pos);
        return 0;
      },
      0);
}

void CMarshallingView::EnableButton(int id, bool enable) {
  Run(
      [this, id, enable] {
        m_gui.EnableButton(id, enable);
        return 0;
      },
      0);
}

int CMarshallingView::ShowMessageBox(BoxOwner owner, std::string_view text,
                                     std::string_view caption, unsigned style) {
  return Run(
      [this, owner, body = std::string(text), title = std::string(caption), style] {
        // A box asked for after Cancel began is answered at once, as the user would have.
        if (m_boxesDismissed.load()) return kIdCancel;
        return m_gui.ShowMessageBox(owner, body, title, style);
      },
      kIdCancel);
}

void CMarshallingView::Post(Window to, unsigned message) {
  std::weak_ptr<Target> weak;
  {
    std::lock_guard lock(m_targetMutex);
    weak = m_target;
  }
  m_loop.PostWindowMessage(to, message, [weak = std::move(weak), to, message] {
    if (auto target = weak.lock(); target && *target) (*target)(to, message);
  });
}

void CMarshallingView::SetWindowTitle(std::string_view title) { m_gui.SetWindowTitle(title); }
void CMarshallingView::ShowPage(int index) { m_gui.ShowPage(index); }
void CMarshallingView::CloseWizard(WizardResult result) { m_gui.CloseWizard(result); }
void CMarshallingView::ResetList(int id, const std::vector<std::string>& entries) {
  m_gui.ResetList(id, entries);
}
void CMarshallingView::SetListSelection(int id, int index) { m_gui.SetListSelection(id, index); }
int CMarshallingView::ListSelection(int id) const { return m_gui.ListSelection(id); }
std::string CMarshallingView::ControlText(int id) const { return m_gui.ControlText(id); }
void CMarshallingView::SetCheck(int id, bool checked) { m_gui.SetCheck(id, checked); }
bool CMarshallingView::IsChecked(int id) const { return m_gui.IsChecked(id); }
std::optional<std::string> CMarshallingView::ChooseFile(const FileDialogRequest& request) {
  return m_gui.ChooseFile(request);
}
void CMarshallingView::Freeze(std::chrono::milliseconds length) { m_gui.Freeze(length); }

void CMarshallingView::Repeat(std::chrono::milliseconds every, std::function<bool()> tick) {
  m_gui.Repeat(every, std::move(tick));
}

void CMarshallingView::DismissMessageBoxes() {
  m_boxesDismissed.store(true);
  m_gui.DismissMessageBoxes();
}

void CMarshallingView::ReleaseWorkerCalls() { m_gate.Release(); }

void CMarshallingView::ServeWorkerCallsUntil(const std::function<bool()>& done) {
  m_gate.ServeUntil(done);
}

int CMarshallingView::SendWindowMessage(Window to, unsigned message,
                                        const std::function<int()>& handle) {
  return m_loop.SendWindowMessage(to, message, handle);
}

void CMarshallingView::SetMessageTarget(std::function<void(Window, unsigned)> target) {
  // Messages already queued for the old target are dropped with it.
  auto next = target ? std::make_shared<Target>(std::move(target)) : nullptr;
  std::lock_guard lock(m_targetMutex);
  m_target = std::move(next);
}

}  // namespace stb::wizard
