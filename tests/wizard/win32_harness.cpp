#include "tests/wizard/win32_harness.h"

#include <commctrl.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "base/native_file.h"
#include "base/ui_ids.h"
#include "base/utf16_win32.h"
#include "image/image_builder.h"
#include "sim/sim_receiver.h"
#include "wizard/logic/com_port_catalog.h"
#include "wizard/logic/property_sheet.h"
#include "wizard/sim/simulated_port_catalog.h"
#include "wizard/win32/event_wait.h"
#include "wizard/win32/win32_front_end.h"
#include "wizard/win32/window_text.h"

namespace stb::wizard::test {

std::optional<ReceiverOnPort> Receiver(const char* role) {
  const std::string name = std::string("STB_WIZARD_") + role;
  const char* value = std::getenv(name.c_str());
  const std::string text = value != nullptr ? value : "";
  const std::size_t first = text.find('|');
  const std::size_t second = first == std::string::npos ? first : text.find('|', first + 1);
  if (second == std::string::npos) {
    ADD_FAILURE() << name << " is not set to \"COMn|flash file|wire log\" "
                  << "(scripts/test-windows.sh starts the receivers and sets it)";
    return std::nullopt;
  }
  return ReceiverOnPort{text.substr(0, first), text.substr(first + 1, second - first - 1),
                        text.substr(second + 1)};
}

std::vector<std::uint8_t> LongImage() {
  return CImageBuilder()
      .BlockOfSize(0x00FF0000, "loader", 2000, 1)
      .BlockOfSize(ComplementId(0x01, 1), "maincode", 60000, 2)
      .Build();
}

std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Win32Wizard::Win32Wizard(std::vector<std::uint8_t> image, Timing timing,
                         sim::SimFaults simulatorFaults) {
  m_Folder.Write("receiver.BiN", image);
  m_pMachinePorts = std::make_unique<CComPortCatalog>(
      [this] { return m_MachinePortList ? *m_MachinePortList : ListSerialPorts(); });
  sim::SimConfig simulator;
  simulator.flashSize = 256 * 1024;
  simulator.flashPath = Utf8FromPath(SimulatedFlash());
  simulator.faults = std::move(simulatorFaults);
  m_pPorts = std::make_unique<CSimulatedPortCatalog>(*m_pMachinePorts, simulator);
  m_pFrontEnd = std::make_unique<CWin32FrontEnd>();
  m_pFrontEnd->SetApplicationTitle(Utf8FromWide(kAppTitle));
  m_pFrontEnd->Window().SetFileDialog([this](const FileDialogRequest& request) {
    m_FileDialogs.push_back(request);
    if (m_FileAnswers.empty()) return std::optional<std::string>{};
    auto answer = m_FileAnswers.front();
    m_FileAnswers.erase(m_FileAnswers.begin());
    return answer;
  });
  m_pBoxes = std::make_unique<CBoxWatcher>(m_pFrontEnd->Window().Boxes(),
                                           [this](const OpenBox& box) { OnBox(box); });
  m_pSheet = std::make_unique<CMyPropertySheet>(m_pFrontEnd->View(), *m_pPorts, timing);
  m_pFrontEnd->Attach(m_pSheet.get());
  m_pSheet->Open();
  ::ShowWindow(Window().Handle(), SW_SHOW);
  ::SetForegroundWindow(Window().Handle());
  ::UpdateWindow(Window().Handle());
}

Win32Wizard::~Win32Wizard() {
  m_pFrontEnd->Attach(nullptr);
  m_pSheet.reset();  // stops a worker still running
  m_pBoxes.reset();
  m_pFrontEnd.reset();
  m_pPorts.reset();
  m_pMachinePorts.reset();
}

CSheetWindow& Win32Wizard::Window() { return m_pFrontEnd->Window(); }
CMyPropertySheet& Win32Wizard::Sheet() { return *m_pSheet; }
sim::SimReceiver* Win32Wizard::Simulator() { return m_pPorts->Simulator(); }
std::string Win32Wizard::ImagePath() const { return m_Folder.Path("receiver.BiN"); }

void Win32Wizard::Click(int id) { ClickButton(m_pFrontEnd->Window().Control(id)); }

void Win32Wizard::TypePath(const std::string& path) {
  ::SetWindowTextW(Window().Control(kIdcPath), WideFromUtf8(path).c_str());
}

void Win32Wizard::ChooseListEntry(int id, int index) {
  const HWND list = Window().Control(id);
  ::SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  ::SendMessageW(::GetParent(list), WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(list));
}

bool Win32Wizard::ChoosePort(const std::string& port) {
  const std::vector<std::string> entries = ListEntries(kIdcPortList);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string& entry = entries[i];
    // "COM9", or a name that ends in "(COM9)".
    if (entry == port || entry.ends_with("(" + port + ")")) {
      ChooseListEntry(kIdcPortList, static_cast<int>(i));
      return true;
    }
  }
  ADD_FAILURE() << "the port list has no entry for " << port;
  return false;
}

bool Win32Wizard::ChooseUpgrade(const std::string& port, int type) {
  AnswerFileDialog(ImagePath());
  Click(kIdcBrowse);
  if (ListEntries(kIdcTypeList).empty()) {
    ADD_FAILURE() << "the image gave no upgrade types";
    return false;
  }
  ChooseListEntry(kIdcTypeList, type);
  return ChoosePort(port);
}

void Win32Wizard::AnswerFileDialog(std::optional<std::string> path) {
  m_FileAnswers.push_back(std::move(path));
}

void Win32Wizard::OnBox(const OpenBox& box) {
  SeenBox seen;
  seen.caption = WindowText(box.window);
  seen.text = BoxText(box.window);
  seen.owner = ::GetWindow(box.window, GW_OWNER);
  seen.question = ::GetDlgItem(box.window, IDYES) != nullptr;
  seen.request = box.request;
  m_Boxes.push_back(seen);
  if (m_bHoldBoxes) return;
  int answer = seen.question ? IDNO : IDOK;
  if (!m_BoxAnswers.empty()) {
    answer = m_BoxAnswers.front();
    m_BoxAnswers.erase(m_BoxAnswers.begin());
  }
  ClickButton(::GetDlgItem(box.window, answer));
}

std::size_t Win32Wizard::OpenBoxes() const { return m_pFrontEnd->Window().Boxes().Open().size(); }

int Win32Wizard::Page() const { return m_pFrontEnd->Window().CurrentPage(); }

bool Win32Wizard::Shown(int id) const {
  const HWND control = m_pFrontEnd->Window().Control(id);
  return control != nullptr && (::GetWindowLongPtrW(control, GWL_STYLE) & WS_VISIBLE) != 0;
}

bool Win32Wizard::Enabled(int id) const {
  return ::IsWindowEnabled(m_pFrontEnd->Window().Control(id)) != FALSE;
}

std::string Win32Wizard::Text(int id) const {
  return Utf8FromWide(WindowText(m_pFrontEnd->Window().Control(id)));
}

int Win32Wizard::Progress(int id) const {
  return static_cast<int>(::SendMessageW(m_pFrontEnd->Window().Control(id), PBM_GETPOS, 0, 0));
}

std::vector<std::string> Win32Wizard::ListEntries(int id) const {
  const HWND list = m_pFrontEnd->Window().Control(id);
  std::vector<std::string> entries;
  const auto count = static_cast<int>(::SendMessageW(list, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    const auto length =
        static_cast<int>(::SendMessageW(list, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0));
    std::wstring entry(static_cast<std::size_t>(std::max(length, 0)) + 1, L'\0');
    ::SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(i),
                   reinterpret_cast<LPARAM>(entry.data()));
    entry.resize(static_cast<std::size_t>(std::max(length, 0)));
    entries.push_back(Utf8FromWide(entry));
  }
  return entries;
}

int Win32Wizard::ListSelection(int id) const {
  return static_cast<int>(::SendMessageW(m_pFrontEnd->Window().Control(id), CB_GETCURSEL, 0, 0));
}

bool Win32Wizard::Checked(int id) const {
  return ::SendMessageW(m_pFrontEnd->Window().Control(id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

bool Win32Wizard::Visible() const {
  return ::IsWindowVisible(m_pFrontEnd->Window().Handle()) != FALSE;
}

std::optional<WizardResult> Win32Wizard::Result() const { return m_pSheet->Result(); }

bool Win32Wizard::WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  return WaitUntil(done, timeout, m_pFrontEnd->Window().Handle());
}

namespace {

// The log the hooks of this thread write to; one at a time.
thread_local std::vector<WindowMessageLog::Entry>* t_pLog = nullptr;

bool IsWizardMessage(UINT message) { return message >= 1072 && message <= 1077; }

LRESULT CALLBACK OnPosted(int code, WPARAM wParam, LPARAM lParam) {
  const auto* msg = reinterpret_cast<const MSG*>(lParam);
  if (code == HC_ACTION && wParam == PM_REMOVE && t_pLog != nullptr &&
      IsWizardMessage(msg->message))
    t_pLog->push_back({msg->hwnd, msg->message, msg->wParam, msg->lParam, false});
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK OnSent(int code, WPARAM wParam, LPARAM lParam) {
  const auto* msg = reinterpret_cast<const CWPSTRUCT*>(lParam);
  if (code == HC_ACTION && t_pLog != nullptr && IsWizardMessage(msg->message))
    t_pLog->push_back({msg->hwnd, msg->message, msg->wParam, msg->lParam, true});
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

WindowMessageLog::WindowMessageLog() {
  t_pLog = &m_Entries;
  m_hPosted = ::SetWindowsHookExW(WH_GETMESSAGE, &OnPosted, nullptr, ::GetCurrentThreadId());
  m_hSent = ::SetWindowsHookExW(WH_CALLWNDPROC, &OnSent, nullptr, ::GetCurrentThreadId());
}

WindowMessageLog::~WindowMessageLog() {
  if (m_hPosted != nullptr) ::UnhookWindowsHookEx(m_hPosted);
  if (m_hSent != nullptr) ::UnhookWindowsHookEx(m_hSent);
  t_pLog = nullptr;
}

int WindowMessageLog::Count(HWND window, UINT message) const {
  int count = 0;
  for (const Entry& entry : m_Entries)
    if (entry.window == window && entry.message == message) ++count;
  return count;
}

}  // namespace stb::wizard::test
