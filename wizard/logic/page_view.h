// What a window system does for the wizard, the renderer's side: beyond the controls and message
// boxes the worker needs, list contents and selections, edit text, radio check state, file
// dialogs, the page on view, and the sheet's own window operations. The page logic talks to every
// control by id through this interface, so the Qt renderer and a native one can share all of it.
// Handing the worker's calls over to the user-interface thread is not a renderer's work: the
// sheet's view adds it (sheet_view.h).
//
// A renderer is called on the user-interface thread only; the sheet's view brings the worker's
// calls there.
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
  // A name typed without an extension gets this one ("bin"), before the dialog asks about
  // replacing a file; empty: names are taken as typed.
  std::string_view appendedExtension;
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
  // Calls tick every `every` from now on, on the user-interface thread (also while the wizard is
  // frozen), until tick returns false or the window goes.
  virtual void Repeat(std::chrono::milliseconds every, std::function<bool()> tick) = 0;

  // Answers every open message box as cancelled, and any later one at once (the user cancelled
  // the wizard). A renderer whose boxes never stay open has nothing to close.
  virtual void DismissMessageBoxes() = 0;
};

}  // namespace stb::wizard
