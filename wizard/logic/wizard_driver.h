// The wizard as a user's hands and eyes reach it, on any window system: clicks, typed text, list
// choices, keys, answers to file dialogs and message boxes, and what the window shows. The
// screenshot tour drives the wizard through it, and the tests run every scenario through it on
// each window system, so one scenario means the same on all of them.
//
// Everything runs on the user-interface thread. A hand does nothing where the user's hand could
// not reach: a control that is disabled or hidden, a window a message box keeps waiting. What the
// wizard itself ignores (input while it pauses) reaches it, so that it is the wizard that ignores
// it.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wizard/logic/page_view.h"

namespace stb::wizard {

enum class BoxIcon { None, Exclamation, Stop };

// A message box as the user sees it.
struct BoxSeen {
  std::string caption;
  std::string text;
  BoxIcon icon = BoxIcon::None;
  bool question = false;  // Yes and No rather than OK
  bool modal = false;     // the wizard takes no input while it is open
};

// What the user does with a box: presses a button, or leaves it open for now.
enum class BoxAnswer { Ok, Yes, No, Leave };

enum class Key { Enter, Escape, Tab, BackTab, Space };

// Calls its action once, as soon as its condition holds; it looks every few milliseconds, also
// while the wizard runs a loop of its own (a message box, a pause). Stops looking when destroyed.
class IWatch {
 public:
  virtual ~IWatch() = default;
  virtual bool Fired() const = 0;
};

class IWizardDriver {
 public:
  virtual ~IWizardDriver() = default;

  // The user's hands. Click is false when the click could not be made.
  virtual bool Click(int id) = 0;
  virtual void TypePath(std::string_view path) = 0;
  virtual bool ChooseListEntry(int id, int index) = 0;
  virtual void PressKey(Key key) = 0;
  // Alt with the key of a letter (the mnemonic of a control).
  virtual void PressAlt(char32_t letter) = 0;
  // The close button of the wizard's window.
  virtual void CloseWindow() = 0;
  // Answers the next file dialogs in order (nothing: the user cancels); every dialog is recorded.
  virtual void AnswerFileDialog(std::optional<std::string> path) = 0;
  virtual const std::vector<FileDialogRequest>& FileDialogs() const = 0;
  // Called for each message box as it appears (also inside a loop of the wizard's own); its
  // answer is pressed at once, or the box stays open for AnswerBox.
  virtual void OnBox(std::function<BoxAnswer(const BoxSeen&)> handler) = 0;
  // Presses a button of the innermost open box; false when there is none.
  virtual bool AnswerBox(BoxAnswer answer) = 0;
  virtual int OpenBoxes() const = 0;

  // What the user sees.
  virtual int Page() const = 0;
  virtual bool Shown(int id) const = 0;  // made visible, whatever page is on view
  virtual bool Enabled(int id) const = 0;
  virtual std::string Text(int id) const = 0;  // as shown: a mnemonic's marker taken out
  virtual int Progress(int id) const = 0;
  virtual std::vector<std::string> ListEntries(int id) const = 0;
  virtual int ListSelection(int id) const = 0;
  virtual bool Checked(int id) const = 0;
  // The id of the control or wizard button with the keyboard focus; 0 when none has it.
  virtual int Focused() const = 0;
  virtual std::string WindowTitle() const = 0;
  virtual bool WindowShown() const = 0;
  // The wizard pauses (after a reboot) and takes no input.
  virtual bool Frozen() const = 0;

  // Serves the window system until done() holds (true) or timeout passed (false).
  virtual bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) = 0;
  virtual std::unique_ptr<IWatch> Watch(std::function<bool()> condition,
                                        std::function<void()> action) = 0;

  // Pictures as PNG files: the wizard's window, and the innermost open box.
  virtual bool SavePicture(const std::string& path) = 0;
  virtual bool SaveBoxPicture(const std::string& path) = 0;
};

}  // namespace stb::wizard
