#include "wizard/qt/qt_wizard_driver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

#include "base/ui_ids.h"
#include "wizard/logic/mnemonics.h"

namespace stb::wizard {

namespace {

std::string ToUtf8(const QString& text) { return text.toUtf8().toStdString(); }

QMessageBox::StandardButton ButtonOf(BoxAnswer answer) {
  switch (answer) {
    case BoxAnswer::Yes:
      return QMessageBox::Yes;
    case BoxAnswer::No:
      return QMessageBox::No;
    default:
      return QMessageBox::Ok;
  }
}

BoxIcon IconOf(QMessageBox::Icon icon) {
  switch (icon) {
    case QMessageBox::Warning:
      return BoxIcon::Exclamation;
    case QMessageBox::Critical:
      return BoxIcon::Stop;
    default:
      return BoxIcon::None;
  }
}

bool Press(QMessageBox& box, BoxAnswer answer) {
  QAbstractButton* button = box.button(ButtonOf(answer));
  if (button == nullptr) return false;
  button->click();
  return true;
}

// A key pressed and let go at the widget, as the window system delivers it: the press goes
// through the application, so shortcuts and event filters see it first.
void SendKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers, const QString& text) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
  QApplication::sendEvent(target, &release);
}

class CQtWatch final : public IWatch {
 public:
  CQtWatch(std::function<bool()> condition, std::function<void()> action)
      : m_watch(std::move(condition), std::move(action)) {}
  bool Fired() const override { return m_watch.Fired(); }

 private:
  CStateWatch m_watch;
};

}  // namespace

CQtWizardDriver::CQtWizardDriver(CSheetWindow& window) : m_window(window) {
  m_window.SetFileDialog([this](const FileDialogRequest& request) {
    m_fileDialogs.push_back(request);
    if (m_fileAnswers.empty()) return std::optional<std::string>{};
    auto answer = std::move(m_fileAnswers.front());
    m_fileAnswers.erase(m_fileAnswers.begin());
    return answer;
  });
  m_boxes = std::make_unique<CBoxWatcher>([this](QMessageBox& box) { OnBoxShown(box); });
}

CQtWizardDriver::~CQtWizardDriver() = default;

bool CQtWizardDriver::Reachable() const { return !m_window.Blocked(); }

bool CQtWizardDriver::Click(int id) {
  auto* button = qobject_cast<QAbstractButton*>(m_window.Control(id));
  if (button == nullptr || !button->isEnabled() || !button->isVisible() || !Reachable())
    return false;
  button->click();
  return true;
}

void CQtWizardDriver::TypePath(std::string_view path) {
  auto* edit = qobject_cast<QLineEdit*>(m_window.Control(kIdcPath));
  if (edit == nullptr || !edit->isEnabled() || !Reachable()) return;
  edit->setText(QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size())));
}

bool CQtWizardDriver::ChooseListEntry(int id, int index) {
  auto* combo = qobject_cast<QComboBox*>(m_window.Control(id));
  if (combo == nullptr || !combo->isEnabled() || !Reachable() || index < 0 ||
      index >= combo->count())
    return false;
  combo->setCurrentIndex(index);
  return true;
}

QWidget* CQtWizardDriver::KeyTarget() const {
  // The user types into the wizard's window, unless a box of it is open: a window system without
  // a window manager (offscreen) hands the activation back to it only when asked.
  if (m_window.OpenBoxes().empty() && !m_window.isActiveWindow()) {
    m_window.activateWindow();
    WaitUntil([this] { return m_window.isActiveWindow(); }, std::chrono::seconds(2));
  }
  if (QWidget* focus = QApplication::focusWidget()) return focus;
  return &m_window;
}

void CQtWizardDriver::PressKey(Key key) {
  switch (key) {
    case Key::Enter:
      SendKey(KeyTarget(), Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
      break;
    case Key::Escape:
      SendKey(KeyTarget(), Qt::Key_Escape, Qt::NoModifier, QString(QChar(0x1B)));
      break;
    case Key::Tab:
      SendKey(KeyTarget(), Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
      break;
    case Key::BackTab:
      SendKey(KeyTarget(), Qt::Key_Backtab, Qt::ShiftModifier, QString());
      break;
    case Key::Space:
      SendKey(KeyTarget(), Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
      break;
  }
}

void CQtWizardDriver::PressAlt(char32_t letter) {
  const QString text = QString::fromUcs4(&letter, 1);
  // Letters are keys by their upper case, as a keyboard reports them.
  SendKey(KeyTarget(), static_cast<int>(text.toUpper().toUcs4().value(0)), Qt::AltModifier, text);
}

void CQtWizardDriver::CloseWindow() {
  if (!m_window.Blocked()) m_window.close();
}

void CQtWizardDriver::AnswerFileDialog(std::optional<std::string> path) {
  m_fileAnswers.push_back(std::move(path));
}

void CQtWizardDriver::OnBox(std::function<BoxAnswer(const BoxSeen&)> handler) {
  m_boxHandler = std::move(handler);
}

void CQtWizardDriver::OnBoxShown(QMessageBox& box) {
  if (!m_boxHandler) return;
  BoxSeen seen;
  seen.caption = ToUtf8(box.windowTitle());
  seen.text = ToUtf8(box.text());
  seen.icon = IconOf(box.icon());
  seen.question = box.button(QMessageBox::Yes) != nullptr;
  seen.modal = box.windowModality() != Qt::NonModal;
  const BoxAnswer answer = m_boxHandler(seen);
  if (answer != BoxAnswer::Leave) Press(box, answer);
}

bool CQtWizardDriver::AnswerBox(BoxAnswer answer) {
  const std::vector<QMessageBox*> open = m_window.OpenBoxes();
  return !open.empty() && answer != BoxAnswer::Leave && Press(*open.back(), answer);
}

int CQtWizardDriver::OpenBoxes() const { return static_cast<int>(m_window.OpenBoxes().size()); }

int CQtWizardDriver::Page() const { return m_window.CurrentPage(); }

bool CQtWizardDriver::Shown(int id) const {
  const QWidget* control = m_window.Control(id);
  return control != nullptr && !control->isHidden();
}

bool CQtWizardDriver::Enabled(int id) const {
  const QWidget* control = m_window.Control(id);
  return control != nullptr && control->isEnabled();
}

std::string CQtWizardDriver::Text(int id) const {
  QWidget* control = m_window.Control(id);
  if (auto* label = qobject_cast<QLabel*>(control)) {
    // A label's '&' marks a letter only when the label names a control.
    return label->buddy() != nullptr ? WithoutMnemonic(ToUtf8(label->text()))
                                     : ToUtf8(label->text());
  }
  if (auto* edit = qobject_cast<QLineEdit*>(control)) return ToUtf8(edit->text());
  if (auto* button = qobject_cast<QAbstractButton*>(control))
    return WithoutMnemonic(ToUtf8(button->text()));
  return {};
}

int CQtWizardDriver::Progress(int id) const {
  auto* bar = qobject_cast<QProgressBar*>(m_window.Control(id));
  return bar == nullptr ? -1 : bar->value();
}

std::vector<std::string> CQtWizardDriver::ListEntries(int id) const {
  std::vector<std::string> entries;
  if (auto* combo = qobject_cast<QComboBox*>(m_window.Control(id)))
    for (int i = 0; i < combo->count(); ++i) entries.push_back(ToUtf8(combo->itemText(i)));
  return entries;
}

int CQtWizardDriver::ListSelection(int id) const {
  auto* combo = qobject_cast<QComboBox*>(m_window.Control(id));
  return combo == nullptr ? -1 : combo->currentIndex();
}

bool CQtWizardDriver::Checked(int id) const {
  auto* radio = qobject_cast<QRadioButton*>(m_window.Control(id));
  return radio != nullptr && radio->isChecked();
}

int CQtWizardDriver::Focused() const { return m_window.IdOf(QApplication::focusWidget()); }

std::string CQtWizardDriver::WindowTitle() const { return ToUtf8(m_window.windowTitle()); }

bool CQtWizardDriver::WindowShown() const { return m_window.isVisible(); }

bool CQtWizardDriver::Frozen() const { return m_window.Frozen(); }

bool CQtWizardDriver::WaitFor(const std::function<bool()>& done,
                              std::chrono::milliseconds timeout) {
  return WaitUntil(done, timeout);
}

std::unique_ptr<IWatch> CQtWizardDriver::Watch(std::function<bool()> condition,
                                               std::function<void()> action) {
  return std::make_unique<CQtWatch>(std::move(condition), std::move(action));
}

bool CQtWizardDriver::SavePicture(const std::string& path) {
  return m_window.grab().save(QString::fromStdString(path));
}

bool CQtWizardDriver::SaveBoxPicture(const std::string& path) {
  const std::vector<QMessageBox*> open = m_window.OpenBoxes();
  return !open.empty() && open.back()->grab().save(QString::fromStdString(path));
}

}  // namespace stb::wizard
