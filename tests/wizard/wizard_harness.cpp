#include "tests/wizard/wizard_harness.h"

#include <fstream>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>

#include "base/ui_ids.h"
#include "sim/sim_receiver.h"
#include "wizard/logic/device_port_catalog.h"
#include "wizard/logic/property_sheet.h"
#include "wizard/qt/event_wait.h"
#include "wizard/qt/qt_front_end.h"
#include "wizard/qt/sheet_window.h"
#include "wizard/sim/simulated_port_catalog.h"

namespace stb::wizard::test {

sim::SimConfig SmallReceiver() {
  sim::SimConfig config;
  config.flashSize = 256 * 1024;
  return config;
}

WizardHarness::WizardHarness(HarnessOptions options) {
  std::ofstream(ImagePath(), std::ios::binary)
      .write(reinterpret_cast<const char*>(options.image.data()),
             static_cast<std::streamsize>(options.image.size()));
  m_MachinePortList = options.ports;
  m_pMachinePorts = std::make_unique<CDevicePortCatalog>([this] { return m_MachinePortList; });
  m_pPorts = std::make_unique<CSimulatedPortCatalog>(*m_pMachinePorts, options.receiver);
  m_pFrontEnd = std::make_unique<CQtFrontEnd>();
  m_pFrontEnd->SetApplicationTitle(kAppTitle);
  m_pFrontEnd->Window().SetFileDialog([this](const FileDialogRequest& request) {
    m_FileDialogs.push_back(request);
    if (m_FileAnswers.empty()) return std::optional<std::string>{};
    auto answer = m_FileAnswers.front();
    m_FileAnswers.erase(m_FileAnswers.begin());
    return answer;
  });
  m_pBoxes = std::make_unique<CBoxWatcher>([this](QMessageBox& box) { OnBox(box); });
  m_pSheet = std::make_unique<CMyPropertySheet>(m_pFrontEnd->View(), *m_pPorts, options.timing);
  m_pFrontEnd->Attach(m_pSheet.get());
  m_pSheet->Open();
  m_pFrontEnd->Window().show();
}

WizardHarness::~WizardHarness() {
  m_pFrontEnd->Attach(nullptr);
  m_pSheet.reset();  // stops a worker still running
  m_pBoxes.reset();
  m_pFrontEnd.reset();
  m_pPorts.reset();
  m_pMachinePorts.reset();
}

CSheetWindow& WizardHarness::Window() { return m_pFrontEnd->Window(); }
CMyPropertySheet& WizardHarness::Sheet() { return *m_pSheet; }
sim::SimReceiver* WizardHarness::Receiver() { return m_pPorts->Simulator(); }

void WizardHarness::SetMachinePorts(std::vector<SerialPortEntry> ports) {
  m_MachinePortList = std::move(ports);
  m_pFrontEnd->PortsMayHaveChanged();
}
std::string WizardHarness::ImagePath() const { return m_Folder.Path("receiver.BiN"); }

void WizardHarness::Click(int id) {
  if (auto* button = qobject_cast<QAbstractButton*>(Window().Control(id))) button->click();
}

void WizardHarness::TypePath(const std::string& path) {
  qobject_cast<QLineEdit*>(Window().Control(kIdcPath))->setText(QString::fromStdString(path));
}

void WizardHarness::ChooseListEntry(int id, int index) {
  qobject_cast<QComboBox*>(Window().Control(id))->setCurrentIndex(index);
}

void WizardHarness::AnswerFileDialog(std::optional<std::string> path) {
  m_FileAnswers.push_back(std::move(path));
}

void WizardHarness::QueueBoxAnswer(QMessageBox::StandardButton answer) {
  m_BoxAnswers.push_back(answer);
}

void WizardHarness::OnBox(QMessageBox& box) {
  const bool question = box.button(QMessageBox::Yes) != nullptr;
  m_Boxes.push_back({box.windowTitle(), box.text(), box.icon(), question});
  if (m_bHoldBoxes) return;
  QMessageBox::StandardButton answer = question ? QMessageBox::No : QMessageBox::Ok;
  if (!m_BoxAnswers.empty()) {
    answer = m_BoxAnswers.front();
    m_BoxAnswers.erase(m_BoxAnswers.begin());
  }
  if (QAbstractButton* button = box.button(answer)) button->click();
}

QMessageBox* WizardHarness::OpenBox() const {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr && box->isVisible())
      return box;
  return nullptr;
}

int WizardHarness::Page() const { return m_pFrontEnd->Window().CurrentPage(); }
bool WizardHarness::Shown(int id) const { return !m_pFrontEnd->Window().Control(id)->isHidden(); }
bool WizardHarness::Enabled(int id) const { return m_pFrontEnd->Window().Control(id)->isEnabled(); }

QString WizardHarness::Text(int id) const {
  QWidget* control = m_pFrontEnd->Window().Control(id);
  if (auto* label = qobject_cast<QLabel*>(control)) return label->text();
  if (auto* edit = qobject_cast<QLineEdit*>(control)) return edit->text();
  if (auto* button = qobject_cast<QAbstractButton*>(control)) return button->text();
  return {};
}

int WizardHarness::Progress(int id) const {
  return qobject_cast<QProgressBar*>(m_pFrontEnd->Window().Control(id))->value();
}

QStringList WizardHarness::ListEntries(int id) const {
  auto* combo = qobject_cast<QComboBox*>(m_pFrontEnd->Window().Control(id));
  QStringList entries;
  for (int i = 0; i < combo->count(); ++i) entries << combo->itemText(i);
  return entries;
}

int WizardHarness::ListSelection(int id) const {
  return qobject_cast<QComboBox*>(m_pFrontEnd->Window().Control(id))->currentIndex();
}

bool WizardHarness::Checked(int id) const {
  return qobject_cast<QRadioButton*>(m_pFrontEnd->Window().Control(id))->isChecked();
}

std::optional<WizardResult> WizardHarness::Result() const { return m_pSheet->Result(); }

bool WizardHarness::WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  return WaitUntil(done, timeout);
}

std::vector<std::string> ReceiverEvents(sim::SimReceiver& receiver, std::string_view prefix) {
  std::vector<std::string> found;
  for (const std::string& event : receiver.Log().Events())
    if (event.starts_with(prefix)) found.push_back(event);
  return found;
}

}  // namespace stb::wizard::test
