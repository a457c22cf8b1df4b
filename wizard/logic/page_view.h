// What the wizard pages need from the window system beyond what the worker needs: list contents
// and selections, edit text, radio check state, file dialogs, the page on view, and the sheet's own
// window operations. The page logic talks to every control by id through this interface, so the Qt
// renderer and a native one can share all of it.
//
// Everything here except the IWizardView part is called on the user-interface thread only.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/wizard_view.h"

namespace stb::wizard {

enum class FileDialogKind { Open, Save };

// A file dialog as the page asks for it; the filter uses the "text|pattern|...||" form.
struct FileDialogRequest {
  FileDialogKind kind = FileDialogKind::Open;
  std::string_view filter;
  std::string_view defaultExtension;
  bool overwritePrompt = false;  // a save dialog asks before it replaces an existing file
};

// How the wizard ends.
enum class WizardResult { Finished, Cancelled };

class IPageView : public IWizardView {
 public:
  // The sheet.
  virtual void SetWindowTitle(std::string_view title) = 0;
  virtual void ShowPage(int index) = 0;  // 0, 1 or 2
  virtual void CloseWizard(WizardResult result) = 0;

  // Controls of the pages (SetText of IWizardView also serves edit boxes and buttons).
  virtual void ResetList(int id, const std::vector<std::string>& entries) = 0;
  virtual void SetListSelection(int id, int index) = 0;  // -1 clears the selection
  virtual int ListSelection(int id) const = 0;           // -1 when nothing is selected
  virtual std::string ControlText(int id) const = 0;
  virtual void SetCheck(int id, bool checked) = 0;
  virtual bool IsChecked(int id) const = 0;

  // A modal file dialog; nothing when the user did not answer OK.
  virtual std::optional<std::string> ChooseFile(const FileDialogRequest& request) = 0;

  // The wizard takes no input for this long but keeps its windows painted.
  virtual void Freeze(std::chrono::milliseconds length) = 0;

  // The worker's side: calls the worker is waiting for. Dismissing answers every open message box
  // as cancelled (and any later one at once); releasing makes every waiting and later worker call
  // return without running. Serving runs the worker's calls here until done() holds.
  virtual void DismissMessageBoxes() = 0;
  virtual void ReleaseWorkerCalls() = 0;
  virtual void ServeWorkerCallsUntil(const std::function<bool()>& done) = 0;

  // Where posted messages are delivered (on the user-interface thread); null stops delivery.
  virtual void SetMessageTarget(std::function<void(Window, unsigned)> target) = 0;
};

}  // namespace stb::wizard
