// stbflash-wizard: the three-page wizard that upgrades or reads back a receiver's flash.
#include <QApplication>

#include "wizard/logic/port_catalog.h"
#include "wizard/logic/wizard_app.h"
#include "wizard/qt/qt_front_end.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  stb::wizard::CWizardApp app(argc > 0 ? argv[0] : "stbflash-wizard");
  stb::wizard::CQtFrontEnd frontEnd;
  stb::wizard::CNumberedPortCatalog ports;
  return app.InitInstance(frontEnd, ports);
}
