// bench_wizard: what the wizard costs while it waits. The whole program (wizard, worker and an
// in-process simulated receiver that never answers) keeps trying the handshake for 10 seconds;
// the figure is the process's CPU time over that span. Target: under 1 % of one core.
#include <sys/resource.h>

#include <cstdio>
#include <string>

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include "base/ui_ids.h"
#include "image/image_builder.h"
#include "sim/sim_config.h"
#include "tests/support/temp_folder.h"
#include "wizard/logic/device_port_catalog.h"
#include "wizard/logic/property_sheet.h"
#include "wizard/qt/qt_front_end.h"
#include "wizard/sim/simulated_port_catalog.h"

namespace {

double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void Serve(int milliseconds) {
  QEventLoop loop;
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  loop.exec();
}

void Click(stb::wizard::CSheetWindow& window, int id) {
  qobject_cast<QAbstractButton*>(window.Control(id))->click();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace stb::wizard;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);

  const stb::test::TempFolder folder("bench_wizard");
  const std::string image = folder.Path("image.BiN");
  stb::CImageBuilder().BlockOfSize(0x00FF0000, "loader", 2000).WriteTo(image);
  stb::sim::SimConfig receiver;
  receiver.faults.silent = true;
  receiver.keepWireInMemory = false;
  CDevicePortCatalog machine([] { return std::vector<stb::SerialPortEntry>{}; });
  CSimulatedPortCatalog ports(machine, receiver);
  CQtFrontEnd frontEnd;
  frontEnd.Window().SetFileDialog(
      [&](const FileDialogRequest&) { return std::optional<std::string>(image); });
  {
    CMyPropertySheet sheet(frontEnd.View(), ports);  // the program's own timing
    frontEnd.Attach(&sheet);
    sheet.Open();
    frontEnd.Window().show();
    Click(frontEnd.Window(), stb::kIdcBrowse);
    Click(frontEnd.Window(), stb::kBtnNext);
    Serve(2000);  // the port is open and the attempts have begun
    const double before = ProcessCpuSeconds();
    Serve(10000);
    const double used = ProcessCpuSeconds() - before;
    std::printf(
        "wizard waiting 10 s for a silent receiver: CPU %.3f s = %.2f %% of one core (target < 1 "
        "%%)\n",
        used, used * 10.0);
    Click(frontEnd.Window(), stb::kBtnCancel);
    frontEnd.Attach(nullptr);
  }
  return 0;
}
