// The Windows wizard as a user's hands and eyes reach it (wizard_driver.h): clicks as the buttons
// take them, keys as messages in the thread's queue, answers to the file dialogs and the message
// boxes, and what the windows show.
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "wizard/logic/wizard_driver.h"
#include "wizard/win32/event_wait.h"
#include "wizard/win32/sheet_window.h"

namespace stb::wizard {

class CWin32WizardDriver final : public IWizardDriver {
 public:
  // Answers the window's file dialogs from now on.
  explicit CWin32WizardDriver(CSheetWindow& window);
  ~CWin32WizardDriver() override;

  bool Click(int id) override;
  void TypePath(std::string_view path) override;
  bool ChooseListEntry(int id, int index) override;
  void PressKey(Key key) override;
  void PressAlt(char32_t letter) override;
  void CloseWindow() override;
  void AnswerFileDialog(std::optional<std::string> path) override;
  const std::vector<FileDialogRequest>& FileDialogs() const override { return m_fileDialogs; }
  void OnBox(std::function<BoxAnswer(const BoxSeen&)> handler) override;
  bool AnswerBox(BoxAnswer answer) override;
  int OpenBoxes() const override;

  int Page() const override;
  bool Shown(int id) const override;
  bool Enabled(int id) const override;
  std::string Text(int id) const override;
  int Progress(int id) const override;
  std::vector<std::string> ListEntries(int id) const override;
  int ListSelection(int id) const override;
  bool Checked(int id) const override;
  int Focused() const override;
  std::string WindowTitle() const override;
  bool WindowShown() const override;
  bool Frozen() const override;

  bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) override;
  std::unique_ptr<IWatch> Watch(std::function<bool()> condition,
                                std::function<void()> action) override;

  bool SavePicture(const std::string& path) override;
  bool SaveBoxPicture(const std::string& path) override;

 private:
  void OnBoxShown(const OpenBox& box);
  // The user's hand reaches the sheet: no box keeps it waiting. (A pause is the wizard's own to
  // keep: the clicks of a pause reach it and it ignores them.)
  bool Reachable() const;
  // Puts key messages in the queue, for the window with the focus, and serves them unless a box
  // is open (its own loop serves them once the caller returns to it).
  void Post(UINT down, UINT up, WPARAM key, LPARAM flags);

  CSheetWindow& m_window;
  std::vector<std::optional<std::string>> m_fileAnswers;
  std::vector<FileDialogRequest> m_fileDialogs;
  std::function<BoxAnswer(const BoxSeen&)> m_boxHandler;
  std::unique_ptr<CBoxWatcher> m_boxes;
};

}  // namespace stb::wizard
