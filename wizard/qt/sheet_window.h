// The wizard sheet as a Qt dialog: the three pages stacked, and the four wizard buttons below. It
// implements the pages' view on the user-interface thread; CMarshallingView brings the worker's
// calls here. Every button state is set explicitly by the pages and the worker; nothing derives it.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include <QDialog>
#include <QPointer>

#include "wizard/logic/page_view.h"
#include "wizard/qt/dialog_units.h"

class QMessageBox;
class QPushButton;
class QStackedWidget;

namespace stb::wizard {

class CMyPropertySheet;

class CSheetWindow final : public QDialog, public IPageView {
 public:
  explicit CSheetWindow(const QFont& font, QWidget* parent = nullptr);
  ~CSheetWindow() override;

  // Where clicks go; null drops them.
  void SetSheet(CMyPropertySheet* sheet) { m_sheet = sheet; }
  void SetApplicationTitle(const QString& title) { m_appTitle = title; }
  // Replaces the file dialog (tests answer it themselves).
  using FileDialogSeam = std::function<std::optional<std::string>(const FileDialogRequest&)>;
  void SetFileDialog(FileDialogSeam seam) { m_fileDialog = std::move(seam); }

  // A control (or wizard button) by id; null for an unknown id.
  QWidget* Control(int id) const;
  // The id of a control or wizard button; 0 for any other widget.
  int IdOf(const QWidget* widget) const;
  int CurrentPage() const;
  const BaseUnits& Units() const { return m_units; }
  bool Frozen() const { return m_frozen; }
  // The message boxes open now, the innermost last.
  std::vector<QMessageBox*> OpenBoxes() const;
  // A box keeps the wizard waiting: it takes no input meanwhile.
  bool Blocked() const;

  // IWizardView.
  void ShowControl(int id, bool show) override;
  void SetText(int id, std::string_view text) override;
  void SetProgressRange(int id, int lower, int upper) override;
  void SetProgressPos(int id, int pos) override;
  void EnableButton(int id, bool enable) override;
  int ShowMessageBox(BoxOwner owner, std::string_view text, std::string_view caption,
                     unsigned style) override;
  void Post(Window to, unsigned message) override;

  // IPageView.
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

 protected:
  // Enter acts as Next, and only while Next is enabled.
  void keyPressEvent(QKeyEvent* event) override;
  // The window's close button and Escape act as Cancel, and only while Cancel is enabled.
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  void BuildButtons();
  // After the wizard disabled or hid the control with the keyboard focus, the focus moves on.
  void KeepFocusUsable();
  void Click(int id);
  template <typename T>
  T* Find(int id) const;

  BaseUnits m_units;
  QStackedWidget* m_pages = nullptr;
  std::map<int, QWidget*> m_controls;
  CMyPropertySheet* m_sheet = nullptr;
  QString m_appTitle;
  FileDialogSeam m_fileDialog;
  std::vector<QPointer<QMessageBox>> m_openBoxes;
  bool m_boxesDismissed = false;
  bool m_frozen = false;
};

}  // namespace stb::wizard
