// The view the sheet gives to the protocol and the worker. Calls made on the user-interface thread
// go straight to the window system's view; calls from the worker are run there through the gate,
// and the worker waits for them. Posted messages are always queued to the user-interface thread.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "wizard/logic/gui_call_gate.h"
#include "wizard/logic/sheet_view.h"

namespace stb::wizard {

class CMarshallingView final : public ISheetView {
 public:
  // gui is used on the user-interface thread only; loop is that thread's event loop.
  CMarshallingView(IPageView& gui, IGuiLoop& loop);
  ~CMarshallingView() override;

  // IWizardView: from any thread.
  void ShowControl(int id, bool show) override;
  void SetText(int id, std::string_view text) override;
  void SetProgressRange(int id, int lower, int upper) override;
  void SetProgressPos(int id, int pos) override;
  void EnableButton(int id, bool enable) override;
  int ShowMessageBox(BoxOwner owner, std::string_view text, std::string_view caption,
                     unsigned style) override;
  void Post(Window to, unsigned message) override;

  // IPageView: on the user-interface thread.
  void SetWindowTitle(std::string_view title) override;
  void ShowPage(int index) override;
  void CloseWizard(WizardResult result) override;
  void ResetList(int id, const std::vector<std::string>& entries) override;
  void SetListSelection(int id, int index) override;
  int ListSelection(int id) const override;
  std::string ControlText(int id) const override;
  void SetCheck(int id, bool checked) override;
  bool IsChecked(int id) const override;
  std::optional<std::string> ChooseFile(const FileDialogRequest& request) override;
  void Freeze(std::chrono::milliseconds length) override;
  void Repeat(std::chrono::milliseconds every, std::function<bool()> tick) override;
  void DismissMessageBoxes() override;

  // ISheetView: on the user-interface thread.
  void ReleaseWorkerCalls() override;
  void ServeWorkerCallsUntil(const std::function<bool()>& done) override;
  void SetMessageTarget(std::function<void(Window, unsigned)> target) override;
  int SendWindowMessage(Window to, unsigned message, const std::function<int()>& handle) override;

 private:
  // Runs call here on the user-interface thread, or there through the gate; what the caller gets
  // when the gate has been released.
  int Run(std::function<int()> call, int whenReleased);

  IPageView& m_gui;
  IGuiLoop& m_loop;
  CGuiCallGate m_gate;
  std::atomic<bool> m_boxesDismissed{false};
  using Target = std::function<void(Window, unsigned)>;
  std::mutex m_targetMutex;
  std::shared_ptr<Target> m_target;
};

}  // namespace stb::wizard
