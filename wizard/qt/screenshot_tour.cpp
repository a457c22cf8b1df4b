#include "wizard/qt/screenshot_tour.h"

#include <filesystem>
#include <iostream>
#include <memory>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QTemporaryDir>

#include "base/ui_ids.h"
#include "image/image_builder.h"
#include "sim/sim_config.h"
#include "wizard/logic/device_port_catalog.h"
#include "wizard/qt/event_wait.h"
#include "wizard/qt/qt_front_end.h"
#include "wizard/sim/simulated_port_catalog.h"

namespace stb::wizard {

namespace {

using namespace std::chrono_literals;

// A believable image: a loader and three named blocks, small enough to send in a few seconds.
bool WriteSampleImage(const std::string& path) {
  return CImageBuilder()
      .BlockOfSize(0x00FF0000, "loader", 6000, 11)
      .BlockOfSize(ComplementId(0x01, 1), "maincode", 30000, 12)
      .BlockOfSize(ComplementId(0x02, 1), "channels", 4000, 13)
      .BlockOfSize(ComplementId(0x03, 1), "logo", 3000, 14)
      .WriteTo(path);
}

class CTour {
 public:
  CTour(CSheetWindow& window, QString folder) : m_Window(window), m_Folder(std::move(folder)) {}

  bool Run() {
    // A box that appears is pictured under the name the step gave it, then answered OK.
    CBoxWatcher boxes([this](QMessageBox& box) {
      Save(box.grab(), m_strBoxName);
      if (QAbstractButton* ok = box.button(QMessageBox::Ok)) ok->click();
    });
    return Step("page1-start") && Click(kIdcDumpMode) && Click(kIdcBrowse) && Step("page1-dump") &&
           Click(kBtnNext) &&
           Until(
               "the dump", [this] { return Shown(kIdcLoadDone) && Enabled(kBtnBack); }, 60s) &&
           Step("page2-dump-done") && Click(kBtnBack) && Click(kIdcUpgradeMode) &&
           Click(kIdcBrowse) && Step("page1-upgrade") &&
           // One block on an erased receiver: the block lists cannot match.
           ChooseType(1) && Box("box-block-number") && Click(kBtnNext) &&
           Until(
               "the failure", [this] { return Shown(kIdcTransferFailed) && Enabled(kBtnBack); },
               30s) &&
           Step("page2-failed") && Click(kBtnBack) && ChooseType(0) && WatchFlashDone() &&
           Click(kBtnNext) &&
           Step("page2-transfer",
                [this] { return Shown(kIdcLoadProgress) && Progress(kIdcLoadProgress) >= 40; }) &&
           Until(
               "the flash writing", [this] { return m_pFlashDone->Fired(); }, 90s) &&
           Until(
               "the next receiver",
               [this] { return m_Window.CurrentPage() == 1 && Shown(kIdcPortCheck); }, 30s) &&
           Step("page2-next-receiver") && Click(kBtnCancel);
  }

 private:
  // Pictures the wizard once shown() holds on a settled frame: what is queued is served first, and
  // every progress bar on view agrees with its percent label. The worker changes a bar and its
  // label in separate calls, each served by the event loop, so a picture taken between them would
  // show a state the technician never sees for more than an instant. Nothing is served between the
  // last look and the picture.
  bool Step(
      const char* name, const std::function<bool()>& shown = [] { return true; }) {
    QApplication::processEvents();
    if (!Until(
            name, [&] { return shown() && Settled(); }, 60s))
      return false;
    return Save(m_Window.grab(), name);
  }
  bool Settled() const {
    for (const auto& [bar, label] : {std::pair{kIdcLoadProgress, kIdcLoadPercent},
                                     std::pair{kIdcBurnProgress, kIdcBurnPercent}}) {
      if (!Shown(bar)) continue;
      const QString percent = QString::number(Progress(bar)) + QLatin1Char('%');
      if (Text(label) != percent) return false;
    }
    return true;
  }
  bool Save(const QPixmap& picture, const QString& name) {
    const QString path = QDir(m_Folder).filePath(name + QStringLiteral(".png"));
    if (picture.save(path)) return true;
    std::cerr << "screenshot: cannot write " << path.toStdString() << '\n';
    return false;
  }
  // Page 3 after a successful burn is on view while the wizard pauses in its own event loop, so
  // a watch takes its picture.
  bool WatchFlashDone() {
    m_pFlashDone = std::make_unique<CStateWatch>(
        [this] { return m_Window.CurrentPage() == 2 && Shown(kIdcBurnSucceeded) && Settled(); },
        [this] { Save(m_Window.grab(), QStringLiteral("page3-done")); });
    return true;
  }
  bool Box(const char* name) {
    m_strBoxName = name;
    return true;
  }
  bool Click(int id) {
    auto* button = qobject_cast<QAbstractButton*>(m_Window.Control(id));
    if (button == nullptr || !button->isEnabled()) {
      std::cerr << "screenshot: control " << id << " cannot be clicked\n";
      return false;
    }
    button->click();
    return true;
  }
  bool ChooseType(int index) {
    qobject_cast<QComboBox*>(m_Window.Control(kIdcTypeList))->setCurrentIndex(index);
    return true;
  }
  bool Until(const char* what, const std::function<bool()>& done, std::chrono::milliseconds limit) {
    if (WaitUntil(done, limit)) return true;
    std::cerr << "screenshot: " << what
              << " did not come; the wizard as it stood is in "
                 "not-come.png\n";
    Save(m_Window.grab(), QStringLiteral("not-come"));
    return false;
  }
  bool Shown(int id) const { return !m_Window.Control(id)->isHidden(); }
  QString Text(int id) const { return qobject_cast<QLabel*>(m_Window.Control(id))->text(); }
  bool Enabled(int id) const { return m_Window.Control(id)->isEnabled(); }
  int Progress(int id) const { return qobject_cast<QProgressBar*>(m_Window.Control(id))->value(); }

  CSheetWindow& m_Window;
  QString m_Folder;
  QString m_strBoxName = QStringLiteral("box");
  std::unique_ptr<CStateWatch> m_pFlashDone;
};

}  // namespace

int RunScreenshotTour(CWizardApp& app, const std::string& folder) {
  QTemporaryDir work;
  std::filesystem::create_directories(folder);
  const std::string image =
      QDir(work.path()).filePath(QStringLiteral("receiver.BiN")).toStdString();
  const std::string dump =
      QDir(work.path()).filePath(QStringLiteral("flash-dump.bin")).toStdString();
  if (!work.isValid() || !WriteSampleImage(image)) {
    std::cerr << "screenshot: cannot prepare the sample image\n";
    return 1;
  }

  // A fresh erased receiver of 256 KiB, paced like a real line.
  sim::SimConfig receiver;
  receiver.flashSize = 256 * 1024;
  receiver.paced = true;
  receiver.keepWireInMemory = false;
  // Only the simulated receiver is listed, so the pictures show no machine's own ports.
  CDevicePortCatalog machine([] { return std::vector<SerialPortEntry>{}; });
  CSimulatedPortCatalog ports(machine, receiver);

  CQtFrontEnd frontEnd;
  frontEnd.Window().SetFileDialog(
      [&](const FileDialogRequest& request) -> std::optional<std::string> {
        return request.kind == FileDialogKind::Open ? image : dump;
      });
  bool complete = false;
  app.InitInstance(frontEnd, ports, Timing{}, [&](CMyPropertySheet&) {
    // The tour starts once the wizard's own event loop runs.
    QTimer::singleShot(0, &frontEnd.Window(), [&] {
      complete = CTour(frontEnd.Window(), QString::fromStdString(folder)).Run();
      if (!complete) frontEnd.Window().done(QDialog::Rejected);
    });
  });
  return complete ? 0 : 1;
}

}  // namespace stb::wizard
