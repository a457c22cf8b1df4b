// The whole Windows wizard for tests, under wine with a display: the real windows, the page logic,
// the Windows port list with the simulated receiver last, and the user's hands as messages to
// those windows (button clicks, typed text, list choices), with answers to file dialogs and message
// boxes. The receivers are the wizard's own simulated receiver and simulated receivers (stbsim) on
// COM ports that scripts/test-windows.sh sets up and names in the environment.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/run_control.h"
#include "serial/port_list.h"
#include "sim/sim_config.h"
#include "tests/support/temp_folder.h"
#include "tests/wizard/wizard_samples.h"
#include "wizard/logic/page_view.h"
#include "wizard/win32/message_boxes.h"

namespace stb::sim {
class SimReceiver;
}

namespace stb::wizard {
class CComPortCatalog;
class CSimulatedPortCatalog;
class CMyPropertySheet;
class CSheetWindow;
class CWin32FrontEnd;
class CBoxWatcher;
}  // namespace stb::wizard

namespace stb::wizard::test {

using namespace std::chrono_literals;

// The application's title the harness gives its boxes.
inline constexpr const wchar_t* kAppTitle = L"stbflash-wizard";

// A receiver on a COM port: STB_WIZARD_<ROLE>="COMn|flash file|wire log" (the files are the
// receiver's own, on the Linux side).
struct ReceiverOnPort {
  std::string port;
  std::filesystem::path flash;
  std::filesystem::path wire;
};
// Nothing, with a test failure that says what is missing, when the environment has no such role.
std::optional<ReceiverOnPort> Receiver(const char* role);

// A loader and 60 KB of "maincode": seconds on a paced line.
std::vector<std::uint8_t> LongImage();

std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path);

// A box as the user saw it: the window's own caption, text and owner, and what was asked for.
struct SeenBox {
  std::wstring caption;
  std::wstring text;
  HWND owner = nullptr;
  bool question = false;  // Yes and No buttons rather than OK
  BoxRequest request;
};

class Win32Wizard {
 public:
  // simulatorFaults: what the simulated receiver gets wrong on purpose.
  explicit Win32Wizard(std::vector<std::uint8_t> image = SampleImage(),
                       Timing timing = FastTiming(), sim::SimFaults simulatorFaults = {});
  ~Win32Wizard();
  Win32Wizard(const Win32Wizard&) = delete;
  Win32Wizard& operator=(const Win32Wizard&) = delete;

  CSheetWindow& Window();
  CMyPropertySheet& Sheet();
  // The receiver of the port list's last entry, once the wizard has started it. Its flash, 256 KiB
  // erased at first, is kept in the folder (SimulatedFlash()).
  sim::SimReceiver* Simulator();
  std::filesystem::path SimulatedFlash() const { return Folder() / "simulated-flash.bin"; }
  const std::filesystem::path& Folder() const { return m_Folder.Root(); }
  std::string ImagePath() const;

  // The user's hands. A click on a disabled or hidden control does nothing, as for the user.
  void Click(int id);
  void TypePath(const std::string& path);
  void ChooseListEntry(int id, int index);
  // From now on the machine's ports are these (at first: the ports Windows lists). The list shows
  // them once the wizard hears of a device change.
  void SetMachinePorts(std::vector<SerialPortEntry> ports) { m_MachinePortList = std::move(ports); }
  // Picks the port list's entry that names port ("COM9", "Simulated receiver"); false when there
  // is none.
  bool ChoosePort(const std::string& port);
  // Page 1 in upgrade mode with the harness's image, the port and a type chosen.
  bool ChooseUpgrade(const std::string& port, int type);
  // Answers the next file dialogs in order (nothing: the user cancels).
  void AnswerFileDialog(std::optional<std::string> path);
  const std::vector<FileDialogRequest>& FileDialogs() const { return m_FileDialogs; }
  // Message boxes are answered at once with the queued answers in order (IDOK, IDYES, IDNO), else
  // OK (No for a question). Held boxes stay open until the test acts.
  void QueueBoxAnswer(int answer) { m_BoxAnswers.push_back(answer); }
  void HoldBoxes(bool hold) { m_bHoldBoxes = hold; }
  const std::vector<SeenBox>& Boxes() const { return m_Boxes; }
  // The boxes open now.
  std::size_t OpenBoxes() const;

  // What the user sees.
  int Page() const;
  bool Shown(int id) const;  // created visible or shown since, whatever page is on view
  bool Enabled(int id) const;
  std::string Text(int id) const;
  int Progress(int id) const;
  std::vector<std::string> ListEntries(int id) const;
  int ListSelection(int id) const;
  bool Checked(int id) const;
  bool Visible() const;  // the sheet window
  std::optional<WizardResult> Result() const;

  // Serves the thread's messages until done() holds; false after timeout.
  bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = 20s);

 private:
  void OnBox(const OpenBox& box);

  stb::test::TempFolder m_Folder{"stbflash-wizard-win32"};
  std::optional<std::vector<SerialPortEntry>> m_MachinePortList;
  std::unique_ptr<CComPortCatalog> m_pMachinePorts;
  std::unique_ptr<CSimulatedPortCatalog> m_pPorts;
  std::unique_ptr<CWin32FrontEnd> m_pFrontEnd;
  std::unique_ptr<CMyPropertySheet> m_pSheet;
  std::unique_ptr<CBoxWatcher> m_pBoxes;
  std::vector<std::optional<std::string>> m_FileAnswers;
  std::vector<FileDialogRequest> m_FileDialogs;
  std::vector<int> m_BoxAnswers;
  std::vector<SeenBox> m_Boxes;
  bool m_bHoldBoxes = false;
};

// The wizard's own messages (1072 to 1077) its windows received while this lives, in order: a
// hook on the thread sees each posted one as it is taken from the queue and each sent one as it
// reaches its window's procedure.
class WindowMessageLog {
 public:
  struct Entry {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool sent;
  };
  WindowMessageLog();
  ~WindowMessageLog();
  WindowMessageLog(const WindowMessageLog&) = delete;
  WindowMessageLog& operator=(const WindowMessageLog&) = delete;
  const std::vector<Entry>& Entries() const { return m_Entries; }
  // How many of message reached window.
  int Count(HWND window, UINT message) const;

 private:
  std::vector<Entry> m_Entries;
  HHOOK m_hPosted = nullptr;
  HHOOK m_hSent = nullptr;
};

}  // namespace stb::wizard::test
