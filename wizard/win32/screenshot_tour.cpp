#include "wizard/win32/screenshot_tour.h"

#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

#include "base/utf16_win32.h"
#include "serial/com_port_name.h"
#include "wizard/logic/com_port_catalog.h"
#include "wizard/logic/screenshot_tour.h"
#include "wizard/win32/event_wait.h"
#include "wizard/win32/win32_front_end.h"
#include "wizard/win32/win32_wizard_driver.h"

namespace stb::wizard {

namespace {

namespace fs = std::filesystem;

void Complain(const std::string& text) { std::fprintf(stderr, "screenshot: %s\n", text.c_str()); }

}  // namespace

int RunScreenshotTour(CWizardApp& app, const std::string& folder, const std::string& port) {
  const std::optional<int> number = ComPortNumber(port);
  if (!number) {
    Complain("\"" + port + "\" is no COM port");
    return 1;
  }
  std::error_code error;
  const fs::path pictures = fs::path(WideFromUtf8(folder));
  fs::create_directories(pictures, error);
  const fs::path work = fs::temp_directory_path(error) /
                        ("stbflash-wizard-tour-" + std::to_string(::GetCurrentProcessId()));
  fs::create_directories(work, error);
  TourSetup setup;
  setup.folder = folder;
  setup.image = Utf8FromWide((work / "receiver.BiN").wstring());
  setup.dump = Utf8FromWide((work / "flash-dump.bin").wstring());
  if (!WriteTourImage(setup.image)) {
    Complain("cannot prepare the sample image in " + Utf8FromWide(work.wstring()));
    return 1;
  }

  // Only the receiver's port beside the eight numbered ones, so the pictures show no machine's
  // own adapters.
  const std::string device = ComPortName(*number);
  CComPortCatalog ports([&] { return std::vector<SerialPortEntry>{{device, device}}; });
  setup.receiverEntry = *number <= 8 ? *number - 1 : 8;

  CWin32FrontEnd frontEnd;
  CWin32WizardDriver driver(frontEnd.Window());
  bool complete = false;
  std::unique_ptr<CStateWatch> start;
  app.InitInstance(frontEnd, ports, Timing{}, [&](CMyPropertySheet&) {
    // The tour starts once the wizard's own loop runs.
    start =
        std::make_unique<CStateWatch>([] { return true; },
                                      [&] {
                                        complete = RunTour(driver, setup);
                                        if (!complete)
                                          frontEnd.Window().CloseWizard(WizardResult::Cancelled);
                                      });
  });
  fs::remove_all(work, error);
  return complete ? 0 : 1;
}

}  // namespace stb::wizard
