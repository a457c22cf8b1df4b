#include "wizard/qt/screenshot_tour.h"

#include <filesystem>
#include <iostream>

#include <QDir>
#include <QTemporaryDir>
#include <QTimer>

#include "sim/sim_config.h"
#include "wizard/logic/device_port_catalog.h"
#include "wizard/logic/screenshot_tour.h"
#include "wizard/qt/qt_front_end.h"
#include "wizard/qt/qt_wizard_driver.h"
#include "wizard/sim/simulated_port_catalog.h"

namespace stb::wizard {

int RunScreenshotTour(CWizardApp& app, const std::string& folder) {
  QTemporaryDir work;
  std::filesystem::create_directories(folder);
  TourSetup setup;
  setup.folder = folder;
  setup.image = QDir(work.path()).filePath(QStringLiteral("receiver.BiN")).toStdString();
  setup.dump = QDir(work.path()).filePath(QStringLiteral("flash-dump.bin")).toStdString();
  if (!work.isValid() || !WriteTourImage(setup.image)) {
    std::cerr << "screenshot: cannot prepare the sample image\n";
    return 1;
  }

  // A fresh erased receiver of 256 KiB, paced like a real line.
  sim::SimConfig receiver;
  receiver.flashSize = 256 * 1024;
  receiver.paced = true;
  receiver.style.restartMs = kTourRestartMs;
  receiver.keepWireInMemory = false;
  // Only the simulated receiver is listed, so the pictures show no machine's own ports.
  CDevicePortCatalog machine([] { return std::vector<SerialPortEntry>{}; });
  CSimulatedPortCatalog ports(machine, receiver);
  setup.receiverEntry = 0;

  CQtFrontEnd frontEnd;
  CQtWizardDriver driver(frontEnd.Window());
  bool complete = false;
  app.InitInstance(frontEnd, ports, Timing{}, [&](CMyPropertySheet&) {
    // The tour starts once the wizard's own event loop runs.
    QTimer::singleShot(0, &frontEnd.Window(), [&] {
      complete = RunTour(driver, setup);
      if (!complete) frontEnd.Window().done(QDialog::Rejected);
    });
  });
  return complete ? 0 : 1;
}

}  // namespace stb::wizard
