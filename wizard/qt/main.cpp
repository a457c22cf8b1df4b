// stbflash-wizard: the three-page wizard that upgrades, or reads back, a receiver's flash.
//
// The wizard takes no options for its work. For the documentation, --screenshot-dir DIR runs it
// once through its main states against a simulated receiver and saves a picture of each into DIR;
// --help and --version answer without a display, as a packaged program is expected to.
#include <cstring>
#include <iostream>

#include <QApplication>

#include "base/version.h"
#include "sim/sim_config.h"
#include "wizard/logic/device_port_catalog.h"
#include "wizard/logic/wizard_app.h"
#include "wizard/qt/qt_front_end.h"
#include "wizard/qt/screenshot_tour.h"
#include "wizard/sim/simulated_port_catalog.h"

namespace {

constexpr const char* kUsage = "Usage: stbflash-wizard [--screenshot-dir DIR]\n";
constexpr const char* kHelp =
    "\n"
    "The three-page wizard that upgrades, or reads back, the flash of a digital satellite\n"
    "receiver through its boot monitor over RS-232. Every choice is made on its first page; the\n"
    "last port entry, \"Simulated receiver\", runs it without hardware.\n"
    "\n"
    "Options:\n"
    "  --screenshot-dir DIR  run once through the main states against a simulated receiver\n"
    "                        and save a picture of each into DIR\n"
    "  --help                print this text and exit\n"
    "  --version             print the version of this program and exit\n";

bool Is(const char* argument, const char* option) { return std::strcmp(argument, option) == 0; }

}  // namespace

int main(int argc, char** argv) {
  using namespace stb::wizard;
  if (argc == 2 && Is(argv[1], "--version")) {
    std::cout << stb::VersionLine("stbflash-wizard") << '\n';
    return 0;
  }
  if (argc == 2 && (Is(argv[1], "--help") || Is(argv[1], "-h"))) {
    std::cout << kUsage << kHelp;
    return 0;
  }
  QApplication application(argc, argv);
  CWizardApp app(argc > 0 ? argv[0] : "stbflash-wizard");

  if (argc == 3 && Is(argv[1], "--screenshot-dir")) return RunScreenshotTour(app, argv[2]);
  if (argc > 1) {
    std::cerr << kUsage;
    return 2;
  }

  CQtFrontEnd frontEnd;
  stb::sim::SimConfig receiver;
  receiver.flashPath = DefaultSimulatorFlashPath();
  receiver.keepWireInMemory = false;  // the wizard may run all day
  CDevicePortCatalog machine;
  CSimulatedPortCatalog ports(machine, receiver);
  return app.InitInstance(frontEnd, ports);
}
