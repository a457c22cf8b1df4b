// stbflash-wizard: the three-page wizard that upgrades, or reads back, a receiver's flash.
//
// The wizard takes no options. For the documentation, --screenshot-dir DIR runs it once through
// its main states against a simulated receiver and saves a picture of each into DIR.
#include <cstring>
#include <iostream>

#include <QApplication>

#include "wizard/logic/port_catalog.h"
#include "wizard/logic/wizard_app.h"
#include "wizard/qt/qt_front_end.h"

#ifdef __unix__
#include "sim/sim_config.h"
#include "wizard/posix/posix_port_catalog.h"
#include "wizard/qt/screenshot_tour.h"
#endif

int main(int argc, char** argv) {
  using namespace stb::wizard;
  QApplication application(argc, argv);
  CWizardApp app(argc > 0 ? argv[0] : "stbflash-wizard");

  if (argc == 3 && std::strcmp(argv[1], "--screenshot-dir") == 0) {
#ifdef __unix__
    return RunScreenshotTour(app, argv[2]);
#else
    std::cerr << "--screenshot-dir needs the simulated receiver, which runs on Linux only\n";
    return 2;
#endif
  }
  if (argc > 1) {
    std::cerr << "usage: " << app.Title() << " [--screenshot-dir DIR]\n";
    return 2;
  }

  CQtFrontEnd frontEnd;
#ifdef __unix__
  stb::sim::SimConfig receiver;
  receiver.flashPath = DefaultSimulatorFlashPath();
  receiver.keepWireInMemory = false;  // the wizard may run all day
  CPosixPortCatalog ports(receiver);
#else
  CNumberedPortCatalog ports;
#endif
  return app.InitInstance(frontEnd, ports);
}
