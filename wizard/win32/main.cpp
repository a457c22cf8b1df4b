// stbflash-wizard.exe: the three-page wizard that upgrades, or reads back, a receiver's flash, as a
// native Windows program.
//
// The wizard takes no options for its work; --version prints its version. For the documentation,
// --screenshot-dir DIR --port COMn runs it once through its main states against the erased
// (simulated) receiver on that port and saves a picture of each into DIR.
#include <windows.h>

#include <shellapi.h>

#include <string>
#include <vector>

#include "base/utf16_win32.h"
#include "base/version.h"
#include "sim/sim_config.h"
#include "wizard/logic/com_port_catalog.h"
#include "wizard/logic/wizard_app.h"
#include "wizard/sim/simulated_port_catalog.h"
#include "wizard/win32/screenshot_tour.h"
#include "wizard/win32/win32_front_end.h"

namespace {

std::vector<std::string> Arguments() {
  int count = 0;
  LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(stb::Utf8FromWide(wide[i]));
  if (wide != nullptr) ::LocalFree(wide);
  return arguments;
}

std::string ProgramPath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length < path.size()) {
      path.resize(length);
      return stb::Utf8FromWide(path);
    }
    path.resize(path.size() * 2);
  }
}

// A program without a console writes to the console of whoever started it, if any.
void Write(DWORD stream, const std::string& text) {
  HANDLE out = ::GetStdHandle(stream);
  if ((out == nullptr || out == INVALID_HANDLE_VALUE) && ::AttachConsole(ATTACH_PARENT_PROCESS))
    out = ::GetStdHandle(stream);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  ::WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

void Say(const std::string& text) { Write(STD_ERROR_HANDLE, text); }

}  // namespace

int main() {
  using namespace stb::wizard;
  const std::vector<std::string> arguments = Arguments();
  // Answered without a window, as a packaged program is expected to.
  if (arguments.size() == 2 && arguments[1] == "--version") {
    Write(STD_OUTPUT_HANDLE, stb::VersionLine("stbflash-wizard") + "\n");
    return 0;
  }
  CWizardApp app(ProgramPath());
  if (!InitWindowsUi()) {
    Say(app.Title() + ": the common controls could not be started\n");
    return 1;
  }
  if (arguments.size() == 5 && arguments[1] == "--screenshot-dir" && arguments[3] == "--port")
    return RunScreenshotTour(app, arguments[2], arguments[4]);
  if (arguments.size() > 1) {
    Say("usage: " + app.Title() + " [--version | --screenshot-dir DIR --port COMn]\n");
    return 2;
  }
  CWin32FrontEnd frontEnd;
  stb::sim::SimConfig receiver;
  receiver.flashPath = DefaultSimulatorFlashPath();
  receiver.keepWireInMemory = false;  // the wizard may run all day
  CComPortCatalog machine;
  CSimulatedPortCatalog ports(machine, receiver);
  return app.InitInstance(frontEnd, ports);
}
