#include "wizard/qt/sheet_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "base/ui_ids.h"
#include "wizard/logic/dialogs.h"
#include "wizard/logic/mnemonics.h"
#include "wizard/logic/property_sheet.h"
#include "wizard/qt/file_dialog.h"
#include "wizard/qt/page_renderer.h"

namespace stb::wizard {

namespace {

QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Wizard buttons: 50 x 14 dialog units each.
constexpr DialogRect kButtonSize{0, 0, 50, 14};

// Swallows the user's input to one window while the wizard pauses; painting goes on.
class CInputBlocker final : public QObject {
 public:
  explicit CInputBlocker(QWidget* window) : m_window(window) {}

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::Wheel:
      case QEvent::Shortcut:
      case QEvent::Close: {
        auto* widget = qobject_cast<QWidget*>(object);
        if (widget != nullptr && widget->window() == m_window) {
          event->ignore();
          return true;
        }
        return false;
      }
      default:
        return false;
    }
  }

 private:
  QWidget* m_window;
};

// Keeps Alt and a letter out of an edit box: the letter reaches a control (its mnemonic) or
// nothing, never the text. AltGr, which types letters on many keyboards, comes as Ctrl and Alt
// and passes.
class CAltLetterFilter final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      const Qt::KeyboardModifiers modifiers = static_cast<QKeyEvent*>(event)->modifiers();
      if ((modifiers & Qt::AltModifier) && !(modifiers & Qt::ControlModifier)) return true;
    }
    return QObject::eventFilter(object, event);
  }
};

}  // namespace

CSheetWindow::CSheetWindow(const QFont& font, QWidget* parent) : QDialog(parent) {
  setFont(font);
  m_units = MeasureBaseUnits(font);
  m_fileDialog = [this](const FileDialogRequest& request) { return RunFileDialog(this, request); };

  m_pages = new QStackedWidget(this);
  QSize largest;
  for (const DialogTemplate& dialog : PageDialogs()) {
    RenderedPage page = RenderPage(dialog, m_units, m_pages);
    m_pages->addWidget(page.page);
    largest = largest.expandedTo(PageSize(dialog, m_units));
    m_controls.merge(page.controls);
  }
  m_pages->setFixedSize(largest);

  if (QWidget* path = Control(kIdcPath)) path->installEventFilter(new CAltLetterFilter(path));

  // Clicks on the page's own buttons go to the page.
  for (int id : {kIdcBrowse, kIdcUpgradeMode, kIdcDumpMode})
    if (auto* button = Find<QAbstractButton>(id))
      connect(button, &QAbstractButton::clicked, this, [this, id] { Click(id); });

  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, DialogYToPixels(7, m_units));
  layout->setSpacing(DialogYToPixels(7, m_units));
  layout->addWidget(m_pages);
  layout->addWidget(line);
  BuildButtons();
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

CSheetWindow::~CSheetWindow() = default;

void CSheetWindow::BuildButtons() {
  const QRect size = DialogRectToPixels(kButtonSize, m_units);
  auto* row = new QHBoxLayout();
  row->setContentsMargins(0, 0, DialogXToPixels(7, m_units), 0);
  row->setSpacing(0);
  row->addStretch();
  struct ButtonPlace {
    int id;
    int gapBefore;  // dialog units
  };
  // Back and Next sit together; Finish and Cancel stand apart.
  for (const ButtonPlace place : {ButtonPlace{kBtnBack, 0}, ButtonPlace{kBtnNext, 0},
                                  ButtonPlace{kBtnFinish, 7}, ButtonPlace{kBtnCancel, 7}}) {
    row->addSpacing(DialogXToPixels(place.gapBefore, m_units));
    auto* button = new QPushButton(this);
    button->setFixedSize(size.width(), size.height());
    button->setObjectName(QStringLiteral("idc%1").arg(place.id));
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, [this, id = place.id] { Click(id); });
    m_controls[place.id] = button;
    row->addWidget(button);
  }
  Find<QPushButton>(kBtnNext)->setDefault(true);
  static_cast<QVBoxLayout*>(layout())->addLayout(row);
}

void CSheetWindow::Click(int id) {
  // A pause takes no input, also none that reaches a button without the mouse.
  if (m_sheet != nullptr && !m_frozen) m_sheet->OnCommand(id);
}

template <typename T>
T* CSheetWindow::Find(int id) const {
  auto it = m_controls.find(id);
  return it == m_controls.end() ? nullptr : qobject_cast<T*>(it->second);
}

QWidget* CSheetWindow::Control(int id) const { return Find<QWidget>(id); }

int CSheetWindow::IdOf(const QWidget* widget) const {
  for (const auto& [id, control] : m_controls)
    if (control == widget) return id;
  return 0;
}

std::vector<QMessageBox*> CSheetWindow::OpenBoxes() const {
  std::vector<QMessageBox*> open;
  for (const QPointer<QMessageBox>& box : m_openBoxes)
    if (box) open.push_back(box);
  return open;
}

bool CSheetWindow::Blocked() const {
  for (const QPointer<QMessageBox>& box : m_openBoxes)
    if (box && box->windowModality() != Qt::NonModal) return true;
  return false;
}

int CSheetWindow::CurrentPage() const { return m_pages->currentIndex(); }

void CSheetWindow::ShowControl(int id, bool show) {
  QWidget* widget = Control(id);
  if (widget == nullptr) return;
  const bool hadFocus = widget->hasFocus();
  widget->setVisible(show);
  if (hadFocus && !show) KeepFocusUsable();
}

void CSheetWindow::SetText(int id, std::string_view text) {
  // Buttons and the labels that name a control show their letter for Alt.
  if (auto* label = Find<QLabel>(id))
    label->setText(ToQString(label->buddy() != nullptr ? WithMnemonic(text) : std::string(text)));
  else if (auto* edit = Find<QLineEdit>(id))
    edit->setText(ToQString(text));
  else if (auto* button = Find<QAbstractButton>(id))
    button->setText(ToQString(WithMnemonic(text)));
}

void CSheetWindow::SetProgressRange(int id, int lower, int upper) {
  if (auto* bar = Find<QProgressBar>(id)) bar->setRange(lower, upper);
}

void CSheetWindow::SetProgressPos(int id, int pos) {
  if (auto* bar = Find<QProgressBar>(id)) bar->setValue(pos);
}

void CSheetWindow::EnableButton(int id, bool enable) {
  QWidget* widget = Control(id);
  if (widget == nullptr) return;
  const bool hadFocus = widget->hasFocus();
  widget->setEnabled(enable);
  if (hadFocus && !enable) KeepFocusUsable();
}

void CSheetWindow::KeepFocusUsable() {
  const auto usable = [](QWidget* widget) {
    return widget != nullptr && widget->isEnabled() && widget->isVisible() &&
           (widget->focusPolicy() & Qt::TabFocus) != 0;
  };
  // The keyboard's place when its control went away: Next where the wizard can go on, else the
  // first control of the page, else the pages themselves, which take no key of their own (the
  // window then has the keys: Escape and Enter keep their meaning, Alt reaches the letters).
  // Never Back, Finish or Cancel: a key meant for the page must not leave it or end the run.
  QWidget* target = usable(Control(kBtnNext)) ? Control(kBtnNext) : nullptr;
  if (target == nullptr) {
    for (QWidget* child : m_pages->currentWidget()->findChildren<QWidget*>()) {
      if (usable(child)) {
        target = child;
        break;
      }
    }
  }
  (target != nullptr ? target : m_pages)->setFocus(Qt::OtherFocusReason);
}

int CSheetWindow::ShowMessageBox(BoxOwner owner, std::string_view text, std::string_view caption,
                                 unsigned style) {
  if (m_boxesDismissed) return kIdCancel;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  if ((style & 0xF0) == kMbIconStop)
    icon = QMessageBox::Critical;
  else if ((style & 0xF0) == kMbIconExclamation)
    icon = QMessageBox::Warning;
  const bool question = (style & 0x0F) == kMbYesNo;
  const bool ownedByApplication = owner == BoxOwner::Application;
  const QString title = ownedByApplication ? m_appTitle : ToQString(caption);

  // Every box belongs to the wizard, the application's too (with the application's title): centred
  // on it and keeping it waiting until answered, it never hides behind the wizard.
  QPointer<QMessageBox> box =
      new QMessageBox(icon, title, ToQString(text),
                      question ? (QMessageBox::Yes | QMessageBox::No) : QMessageBox::Ok, this);
  box->setWindowModality(Qt::WindowModal);
  box->setTextFormat(Qt::PlainText);
  QEventLoop answered;
  connect(box, &QMessageBox::finished, &answered, &QEventLoop::quit);
  m_openBoxes.push_back(box);
  box->show();
  answered.exec();
  std::erase(m_openBoxes, box);

  int answer = kIdCancel;
  if (!m_boxesDismissed && box) {
    switch (box->standardButton(box->clickedButton())) {
      case QMessageBox::Ok:
        answer = kIdOk;
        break;
      case QMessageBox::Yes:
        answer = kIdYes;
        break;
      case QMessageBox::No:
        answer = kIdNo;
        break;
      default:
        break;
    }
  }
  delete box;
  return answer;
}

void CSheetWindow::Post(Window, unsigned) {
  // Posted messages travel through CMarshallingView, which queues them to this thread.
}

void CSheetWindow::DismissMessageBoxes() {
  m_boxesDismissed = true;
  for (const QPointer<QMessageBox>& box : m_openBoxes)
    if (box) box->done(0);
}

void CSheetWindow::SetWindowTitle(std::string_view title) { setWindowTitle(ToQString(title)); }

void CSheetWindow::ShowPage(int index) {
  QWidget* focus = QApplication::focusWidget();
  const bool onPage = focus != nullptr && m_pages->isAncestorOf(focus);
  m_pages->setCurrentIndex(index);
  if (onPage || QApplication::focusWidget() != focus) KeepFocusUsable();
}

void CSheetWindow::CloseWizard(WizardResult result) {
  QDialog::done(result == WizardResult::Finished ? QDialog::Accepted : QDialog::Rejected);
}

void CSheetWindow::ResetList(int id, const std::vector<std::string>& entries) {
  auto* combo = Find<QComboBox>(id);
  if (combo == nullptr) return;
  combo->clear();
  for (const std::string& entry : entries) combo->addItem(QString::fromStdString(entry));
  combo->setCurrentIndex(-1);
}

void CSheetWindow::SetListSelection(int id, int index) {
  auto* combo = Find<QComboBox>(id);
  if (combo == nullptr) return;
  // A position outside the list clears the selection.
  combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
}

int CSheetWindow::ListSelection(int id) const {
  auto* combo = Find<QComboBox>(id);
  return combo == nullptr ? -1 : combo->currentIndex();
}

std::string CSheetWindow::ControlText(int id) const {
  auto* edit = Find<QLineEdit>(id);
  return edit == nullptr ? std::string() : edit->text().toStdString();
}

void CSheetWindow::SetCheck(int id, bool checked) {
  auto* radio = Find<QRadioButton>(id);
  if (radio == nullptr) return;
  // Setting a check state touches this radio alone, as the data exchange expects; an exclusive
  // radio could not be cleared otherwise.
  const bool exclusive = radio->autoExclusive();
  radio->setAutoExclusive(false);
  radio->setChecked(checked);
  radio->setAutoExclusive(exclusive);
  // Tab enters the modes at the one chosen; the arrow keys move between them.
  radio->setFocusPolicy(checked ? Qt::StrongFocus : Qt::ClickFocus);
}

bool CSheetWindow::IsChecked(int id) const {
  auto* radio = Find<QRadioButton>(id);
  return radio != nullptr && radio->isChecked();
}

std::optional<std::string> CSheetWindow::ChooseFile(const FileDialogRequest& request) {
  return m_fileDialog(request);
}

void CSheetWindow::Freeze(std::chrono::milliseconds length) {
  CInputBlocker blocker(this);
  qApp->installEventFilter(&blocker);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  m_frozen = true;
  // The pause shows the state it pauses on from its first moment: what waits to be laid out and
  // painted is done now, painted and put on the screen at once, rather than left to update
  // requests that the event loop serves after everything queued ahead of them.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  repaint();
  QEventLoop wait;
  QTimer::singleShot(length, &wait, &QEventLoop::quit);
  wait.exec();
  m_frozen = false;
  QApplication::restoreOverrideCursor();
  qApp->removeEventFilter(&blocker);
}

void CSheetWindow::Repeat(std::chrono::milliseconds every, std::function<bool()> tick) {
  auto* timer = new QTimer(this);
  // Each tick on its time: a countdown must not show a second twice.
  timer->setTimerType(Qt::PreciseTimer);
  connect(timer, &QTimer::timeout, this, [timer, tick = std::move(tick)] {
    if (!timer->isActive() || tick()) return;
    timer->stop();
    timer->deleteLater();
  });
  timer->start(every);
}

void CSheetWindow::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    // Enter goes on to the next step where Next is enabled, and does nothing elsewhere: never
    // another button, whatever has the focus.
    auto* next = Find<QPushButton>(kBtnNext);
    if (next != nullptr && next->isEnabled()) Click(kBtnNext);
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void CSheetWindow::closeEvent(QCloseEvent* event) {
  event->ignore();
  reject();
}

void CSheetWindow::reject() {
  auto* cancel = Find<QPushButton>(kBtnCancel);
  if (cancel != nullptr && cancel->isEnabled()) Click(kBtnCancel);
}

}  // namespace stb::wizard
