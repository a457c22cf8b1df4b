// The Qt wizard as a user's hands and eyes reach it (wizard_driver.h): clicks and keys as events
// of the window system's kind, answers to the file dialog and the message boxes, and what the
// widgets show.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "wizard/logic/wizard_driver.h"
#include "wizard/qt/event_wait.h"
#include "wizard/qt/sheet_window.h"

namespace stb::wizard {

class CQtWizardDriver final : public IWizardDriver {
 public:
  // Answers the window's file dialogs from now on.
  explicit CQtWizardDriver(CSheetWindow& window);
  ~CQtWizardDriver() override;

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
  void OnBoxShown(QMessageBox& box);
  // The user's hand reaches the window: no box keeps it waiting. (A pause is the wizard's own
  // to keep: the clicks of a pause reach it and it ignores them.)
  bool Reachable() const;
  // The widget keys go to, as the keyboard focus says.
  QWidget* KeyTarget() const;

  CSheetWindow& m_window;
  std::vector<std::optional<std::string>> m_fileAnswers;
  std::vector<FileDialogRequest> m_fileDialogs;
  std::function<BoxAnswer(const BoxSeen&)> m_boxHandler;
  std::unique_ptr<CBoxWatcher> m_boxes;
};

}  // namespace stb::wizard
