// The one road from the protocol core to what the user sees. The phases and the worker address
// page controls and wizard buttons by id, show message boxes and post messages; the Qt wizard, the
// command line and the tests each implement this interface. Calls may come from the worker thread
// and may block until the front end has served them, but an implementation must never block
// forever once its run has been cancelled (a message box then answers kIdCancel).
#pragma once

#include <string>
#include <string_view>

namespace stb {

// Who owns a message box. Application boxes carry the application's title as their caption (the
// program file's name without its extension); the caption argument is then empty.
enum class BoxOwner { Sheet, Page1, Application };

// Where a posted message goes.
enum class Window { Sheet, Page1, Page2, Page3 };

class IWizardView {
 public:
  virtual ~IWizardView() = default;

  virtual void ShowControl(int id, bool show) = 0;
  virtual void SetText(int id, std::string_view text) = 0;
  virtual void SetProgressRange(int id, int lower, int upper) = 0;
  virtual void SetProgressPos(int id, int pos) = 0;
  virtual void EnableButton(int id, bool enable) = 0;

  // style: kMbOk or kMbYesNo, plus an icon (kMbIconStop, kMbIconExclamation). Returns kIdOk,
  // kIdYes, kIdNo, or kIdCancel when the box was dismissed because the run was cancelled.
  virtual int ShowMessageBox(BoxOwner owner, std::string_view text, std::string_view caption,
                             unsigned style) = 0;

  // Queues a message for the given window and returns at once (never runs the handler inline).
  virtual void Post(Window to, unsigned message) = 0;
};

}  // namespace stb
