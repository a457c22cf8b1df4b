#include "wizard/win32/screenshot_tour.h"

#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

#include "base/ui_ids.h"
#include "base/utf16_win32.h"
#include "image/image_builder.h"
#include "serial/com_port_name.h"
#include "wizard/logic/com_port_catalog.h"
#include "wizard/win32/event_wait.h"
#include "wizard/win32/screenshot.h"
#include "wizard/win32/win32_front_end.h"

namespace stb::wizard {

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The image of the Qt wizard's pictures: a loader and three named blocks.
bool WriteSampleImage(const fs::path& path) {
  return CImageBuilder()
      .BlockOfSize(0x00FF0000, "loader", 6000, 11)
      .BlockOfSize(ComplementId(0x01, 1), "maincode", 30000, 12)
      .BlockOfSize(ComplementId(0x02, 1), "channels", 4000, 13)
      .BlockOfSize(ComplementId(0x03, 1), "logo", 3000, 14)
      .WriteTo(path.string());
}

void Complain(const std::string& text) { std::fprintf(stderr, "screenshot: %s\n", text.c_str()); }

class CTour {
 public:
  CTour(CSheetWindow& window, fs::path folder, int portEntry)
      : m_Window(window), m_Folder(std::move(folder)), m_nPortEntry(portEntry) {}

  bool Run() {
    // A box that appears is pictured under the name the step gave it, then answered OK.
    CBoxWatcher boxes(m_Window.Boxes(), [this](const OpenBox& box) {
      Save(box.window, m_strBoxName);
      ::SendMessageW(::GetDlgItem(box.window, IDOK), BM_CLICK, 0, 0);
    });
    return Choose(kIdcPortList, m_nPortEntry) && Step("page1-start") && Click(kIdcDumpMode) &&
           Click(kIdcBrowse) && Step("page1-dump") && Click(kBtnNext) &&
           // Until the worker's last call: Back and Finish enabled, Cancel disabled.
           Until(
               "the dump",
               [this] {
                 return Shown(kIdcLoadDone) && Enabled(kBtnBack) && Enabled(kBtnFinish) &&
                        !Enabled(kBtnCancel);
               },
               120s) &&
           Step("page2-dump-done") && Click(kBtnBack) && Click(kIdcUpgradeMode) &&
           Click(kIdcBrowse) && Step("page1-upgrade") &&
           // One block on an erased receiver: the block lists cannot match.
           Choose(kIdcTypeList, 1) && Box("box-block-number") && Click(kBtnNext) &&
           Until(
               "the failure",
               [this] {
                 return Shown(kIdcTransferFailed) && Enabled(kBtnBack) && Enabled(kBtnCancel);
               },
               30s) &&
           Step("page2-failed") && Click(kBtnBack) && Choose(kIdcTypeList, 0) && WatchFlashDone() &&
           Click(kBtnNext) &&
           Until(
               "the transfer", [this] { return Shown(kIdcLoadProgress) && Progress() >= 40; },
               60s) &&
           Step("page2-transfer") &&
           Until(
               "the flash writing", [this] { return m_pFlashDone->Fired(); }, 90s) &&
           Until(
               "the next receiver",
               [this] { return m_Window.CurrentPage() == 1 && Shown(kIdcPortCheck); }, 30s) &&
           Step("page2-next-receiver") && Click(kBtnCancel);
  }

 private:
  bool Step(const char* name) { return Save(m_Window.Handle(), name); }
  bool Save(HWND window, const std::string& name) {
    const fs::path path = m_Folder / (name + ".png");
    if (SaveWindowPicture(window, path.wstring())) return true;
    Complain("cannot write " + path.string());
    return false;
  }
  // Page 3 after a successful burn is on view while the wizard pauses in its own loop, so a
  // watch takes its picture.
  bool WatchFlashDone() {
    m_pFlashDone = std::make_unique<CStateWatch>(
        [this] { return m_Window.CurrentPage() == 2 && Shown(kIdcBurnSucceeded); },
        [this] { Save(m_Window.Handle(), "page3-done"); });
    return true;
  }
  bool Box(const char* name) {
    m_strBoxName = name;
    return true;
  }
  bool Click(int id) {
    if (ClickButton(m_Window.Control(id))) return true;
    Complain("control " + std::to_string(id) + " cannot be clicked");
    return false;
  }
  // Picks a list entry as the user does: the list tells its page of the new selection.
  bool Choose(int id, int index) {
    const HWND list = m_Window.Control(id);
    if (::SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(index), 0) == CB_ERR) {
      Complain("list " + std::to_string(id) + " has no entry " + std::to_string(index));
      return false;
    }
    ::SendMessageW(::GetParent(list), WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(list));
    return true;
  }
  bool Until(const char* what, const std::function<bool()>& done, std::chrono::milliseconds limit) {
    if (WaitUntil(done, limit, m_Window.Handle())) return true;
    Complain(std::string(what) + " did not come; the wizard as it stood is in not-come.png");
    Save(m_Window.Handle(), "not-come");
    return false;
  }
  bool Shown(int id) const {
    return (::GetWindowLongPtrW(m_Window.Control(id), GWL_STYLE) & WS_VISIBLE) != 0;
  }
  bool Enabled(int id) const { return ::IsWindowEnabled(m_Window.Control(id)) != FALSE; }
  int Progress() const {
    return static_cast<int>(::SendMessageW(m_Window.Control(kIdcLoadProgress), PBM_GETPOS, 0, 0));
  }

  CSheetWindow& m_Window;
  fs::path m_Folder;
  int m_nPortEntry;
  std::string m_strBoxName = "box";
  std::unique_ptr<CStateWatch> m_pFlashDone;
};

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
  const fs::path image = work / "receiver.BiN";
  const fs::path dump = work / "flash-dump.bin";
  if (!WriteSampleImage(image)) {
    Complain("cannot prepare the sample image in " + work.string());
    return 1;
  }

  // Only the receiver's port beside the eight numbered ones, so the pictures show no machine's
  // own adapters.
  const std::string device = ComPortName(*number);
  CComPortCatalog ports([&] { return std::vector<SerialPortEntry>{{device, device}}; });
  const int portEntry = *number <= 8 ? *number - 1 : 8;

  CWin32FrontEnd frontEnd;
  frontEnd.Window().SetFileDialog(
      [&](const FileDialogRequest& request) -> std::optional<std::string> {
        return Utf8FromWide((request.kind == FileDialogKind::Open ? image : dump).wstring());
      });
  bool complete = false;
  std::unique_ptr<CStateWatch> start;
  app.InitInstance(frontEnd, ports, Timing{}, [&](CMyPropertySheet&) {
    // The tour starts once the wizard's own loop runs.
    start = std::make_unique<CStateWatch>(
        [] { return true; },
        [&] {
          complete = CTour(frontEnd.Window(), pictures, portEntry).Run();
          if (!complete) frontEnd.Window().CloseWizard(WizardResult::Cancelled);
        });
  });
  fs::remove_all(work, error);
  return complete ? 0 : 1;
}

}  // namespace stb::wizard
