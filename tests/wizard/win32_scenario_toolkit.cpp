// The scenarios' wizard on Win32, under wine with a display: the program's windows and a port list
// of the test's own, whose receiver is stbsim, the simulated receiver program, started on a
// pseudo-terminal for each scenario (tests/wizard/wine_receiver.sh) and opened by its path; or,
// for a scenario of the program's own receiver, the program's port list (COM ports as the scenario
// sets them, the simulated receiver last).
//
// Environment: STB_STBSIM, the stbsim program (a Linux path), set by scripts/test-windows.sh.
#include <windows.h>

#include <dbt.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include <gtest/gtest.h>

#include "base/utf16_win32.h"
#include "sim/sim_receiver.h"
#include "tests/wizard/scenario_wizard.h"
#include "tests/wizard/stbsim_arguments.h"
#include "tests/wizard/win32_scenario_window.h"
#include "wizard/logic/com_port_catalog.h"
#include "wizard/logic/port_catalog.h"
#include "wizard/logic/property_sheet.h"
#include "wizard/logic/wizard_texts.h"
#include "wizard/sim/simulated_port_catalog.h"
#include "wizard/win32/win32_front_end.h"
#include "wizard/win32/win32_wizard_driver.h"

namespace stb::wizard::test {

namespace {

namespace fs = std::filesystem;

// Opened when the receiver did not start: a port no machine has.
constexpr const char* kUnopenablePort = "COM250";

// The Linux path of a file the test sees by a Windows path (wine's own function).
std::string UnixPath(const fs::path& path) {
  using ToUnix = char*(CDECL*)(LPCWSTR);
  static const auto toUnix = reinterpret_cast<ToUnix>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (toUnix == nullptr) return {};
  char* unix = toUnix(path.wstring().c_str());
  if (unix == nullptr) return {};
  std::string result(unix);
  ::HeapFree(::GetProcessHeap(), 0, unix);
  return result;
}

std::wstring Quoted(const std::string& argument) { return L"\"" + WideFromUtf8(argument) + L"\""; }

bool WaitForFile(const fs::path& path, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  std::error_code error;
  while (!fs::exists(path, error)) {
    if (std::chrono::steady_clock::now() > end) return false;
    ::Sleep(10);
  }
  return true;
}

std::string FirstLine(const fs::path& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// stbsim on a pseudo-terminal, for one scenario; stopped (its flash saved) when this goes.
class CWineReceiver final : public IScenarioReceiver {
 public:
  CWineReceiver(const sim::SimConfig& config, const fs::path& folder)
      : m_Folder(folder / "receiver"),
        m_Flash(m_Folder / "flash.bin"),
        m_Wire(m_Folder / "wire.log") {
    fs::create_directories(m_Folder);
    // The flash as the scenario says, the rest erased.
    EXPECT_NE(config.flashSize, 0u) << "a receiver under wine needs its flash size";
    std::vector<std::uint8_t> flash = config.flash;
    if (flash.size() < config.flashSize) flash.resize(config.flashSize, 0xFF);
    std::ofstream(m_Flash, std::ios::binary)
        .write(reinterpret_cast<const char*>(flash.data()),
               static_cast<std::streamsize>(flash.size()));
    std::ofstream(m_Folder / "running") << "while the test runs\n";

    const char* stbsim = std::getenv("STB_STBSIM");
    if (stbsim == nullptr || *stbsim == '\0') {
      ADD_FAILURE() << "STB_STBSIM is not set to the stbsim program (scripts/test-windows.sh)";
      return;
    }
    const std::string dir = UnixPath(m_Folder);
    std::wstring command = L"sh " + Quoted(STB_SOURCE_DIR "/tests/wizard/wine_receiver.sh") + L" " +
                           Quoted(dir) + L" " + Quoted(stbsim);
    for (const std::string& argument : StbsimArguments(config, UnixPath(m_Flash), UnixPath(m_Wire)))
      command += L" " + Quoted(argument);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // Wine starts a Linux program and gives back no handle of it: the files above are the line.
    if (!::CreateProcessW(L"Z:\\bin\\sh", command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          nullptr, &startup, &process)) {
      ADD_FAILURE() << "wine did not start the receiver (error " << ::GetLastError() << ")";
      return;
    }
    if (process.hProcess != nullptr) ::CloseHandle(process.hProcess);
    if (process.hThread != nullptr) ::CloseHandle(process.hThread);
    m_bStarted = true;
    if (!WaitForFile(m_Folder / "pty", std::chrono::seconds(20))) {
      ADD_FAILURE() << "the receiver did not start within 20 s";
      return;
    }
    const std::string pty = FirstLine(m_Folder / "pty");
    if (!pty.starts_with("/dev/")) {
      ADD_FAILURE() << "the receiver did not start: " << FirstLine(m_Folder / "sim.err");
      return;
    }
    // The terminal by its Linux path, through the drive that is the Linux root.
    m_strDevice = "Z:" + pty;
    for (char& c : m_strDevice)
      if (c == '/') c = '\\';
  }

  ~CWineReceiver() override {
    std::error_code error;
    fs::remove(m_Folder / "running", error);
    if (m_bStarted && !WaitForFile(m_Folder / "stopped", std::chrono::seconds(20)))
      ADD_FAILURE() << "the receiver did not stop within 20 s";
  }

  // The device the wizard opens; empty when the receiver did not start.
  const std::string& Device() const { return m_strDevice; }

  std::vector<std::string> Events() const override {
    ReadLog();
    return m_Events;
  }
  std::vector<std::uint8_t> HostBytes() const override {
    ReadLog();
    return m_HostBytes;
  }
  std::vector<std::uint8_t> Flash() const override {
    std::ifstream in(m_Flash, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

 private:
  // Takes the lines the receiver has added to its wire log since the last look:
  // "   12.345678 event  TEXT", "   12.345678 host>  4E 45 ...   text", "   ... <recv  ...".
  void ReadLog() const {
    std::ifstream in(m_Wire, std::ios::binary);
    in.seekg(m_nLogRead);
    std::string line;
    while (std::getline(in, line)) {
      if (in.eof()) break;  // a line still being written: taken next time
      m_nLogRead += static_cast<std::streamoff>(line.size() + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const std::size_t stamp = line.find_first_not_of(' ');
      const std::size_t way = stamp == std::string::npos ? stamp : line.find(' ', stamp);
      if (way == std::string::npos || line[stamp] == '#') continue;
      const std::string rest = line.substr(way + 1);
      if (rest.starts_with("event  ")) {
        m_Events.push_back(rest.substr(7));
      } else if (rest.starts_with("host>  ")) {
        std::istringstream hex(rest.substr(7, 16 * 3));
        for (std::string pair; hex >> pair;)
          m_HostBytes.push_back(static_cast<std::uint8_t>(std::stoi(pair, nullptr, 16)));
      }
    }
  }

  fs::path m_Folder;
  fs::path m_Flash;
  fs::path m_Wire;
  std::string m_strDevice;
  bool m_bStarted = false;
  mutable std::streamoff m_nLogRead = 0;
  mutable std::vector<std::string> m_Events;
  mutable std::vector<std::uint8_t> m_HostBytes;
};

// The port list of the scenarios: the ports the scenario lists first, then the receiver.
class CScenarioPorts final : public IPortCatalog {
 public:
  CScenarioPorts(std::vector<SerialPortEntry> first, std::string receiver)
      : m_First(std::move(first)), m_strReceiver(std::move(receiver)) {}
  std::vector<std::string> Names() override {
    std::vector<std::string> names;
    for (const SerialPortEntry& port : m_First) names.push_back(port.device);
    names.emplace_back(text::kSimulatedReceiver);
    return names;
  }
  std::string PortOf(int index) override {
    const std::vector<std::string> names = Names();
    return index >= 0 && index < static_cast<int>(names.size())
               ? names[static_cast<std::size_t>(index)]
               : std::string();
  }
  std::string DeviceFor(int index) override {
    if (index >= 0 && index < static_cast<int>(m_First.size()))
      return m_First[static_cast<std::size_t>(index)].device;
    return m_strReceiver.empty() ? kUnopenablePort : m_strReceiver;
  }
  void SetFirst(std::vector<SerialPortEntry> first) { m_First = std::move(first); }

 private:
  std::vector<SerialPortEntry> m_First;
  std::string m_strReceiver;
};

class CWin32ScenarioToolkit final : public IScenarioToolkit {
 public:
  CWin32ScenarioToolkit(const ScenarioOptions& options, const fs::path& folder)
      : m_MachinePortList(options.portsFirst), m_Driver(m_FrontEnd.Window()) {
    if (options.programReceiver) {
      m_pMachinePorts = std::make_unique<CComPortCatalog>([this] { return m_MachinePortList; });
      m_pProgramPorts = std::make_unique<CSimulatedPortCatalog>(*m_pMachinePorts, options.receiver);
    } else {
      m_pWineReceiver = std::make_unique<CWineReceiver>(options.receiver, folder);
      m_pScenarioPorts =
          std::make_unique<CScenarioPorts>(options.portsFirst, m_pWineReceiver->Device());
    }
    IPortCatalog& ports = m_pProgramPorts ? static_cast<IPortCatalog&>(*m_pProgramPorts)
                                          : static_cast<IPortCatalog&>(*m_pScenarioPorts);
    m_FrontEnd.SetApplicationTitle(kAppTitle);
    m_pSheet = std::make_unique<CMyPropertySheet>(m_FrontEnd.View(), ports, options.timing);
    m_FrontEnd.Attach(m_pSheet.get());
    m_pSheet->Open();
    const HWND sheet = m_FrontEnd.Window().Handle();
    ::ShowWindow(sheet, SW_SHOW);
    ::SetForegroundWindow(sheet);
    ::UpdateWindow(sheet);
  }
  ~CWin32ScenarioToolkit() override {
    m_FrontEnd.Attach(nullptr);
    m_pSheet.reset();  // stops a worker still running
  }

  IWizardDriver& Driver() override { return m_Driver; }
  CMyPropertySheet& Sheet() override { return *m_pSheet; }
  IScenarioReceiver* Receiver() override {
    if (m_pWineReceiver) return m_pWineReceiver.get();
    if (!m_pProgramReceiver && m_pProgramPorts->Simulator() != nullptr)
      m_pProgramReceiver = InProgramReceiver(*m_pProgramPorts->Simulator());
    return m_pProgramReceiver.get();
  }
  CSheetWindow& Window() { return m_FrontEnd.Window(); }
  void SetMachinePorts(std::vector<SerialPortEntry> ports) override {
    if (m_pScenarioPorts) m_pScenarioPorts->SetFirst(ports);
    m_MachinePortList = std::move(ports);
  }
  void AnnouncePortChange() override { Announce(DBT_DEVNODES_CHANGED); }

  // Windows announces a port that comes or goes to every top-level window.
  void Announce(WPARAM event) {
    DEV_BROADCAST_HDR header{};
    header.dbch_size = sizeof header;
    header.dbch_devicetype = DBT_DEVTYP_PORT;
    ::SendMessageW(m_FrontEnd.Window().Handle(), WM_DEVICECHANGE, event,
                   reinterpret_cast<LPARAM>(&header));
  }

 private:
  std::vector<SerialPortEntry> m_MachinePortList;
  // The receiver under wine and the test's port list; or the program's port list and receiver.
  std::unique_ptr<CWineReceiver> m_pWineReceiver;
  std::unique_ptr<CScenarioPorts> m_pScenarioPorts;
  std::unique_ptr<CComPortCatalog> m_pMachinePorts;
  std::unique_ptr<CSimulatedPortCatalog> m_pProgramPorts;
  std::unique_ptr<IScenarioReceiver> m_pProgramReceiver;
  CWin32FrontEnd m_FrontEnd;
  CWin32WizardDriver m_Driver;
  std::unique_ptr<CMyPropertySheet> m_pSheet;
};

}  // namespace

SerialPortEntry UnopenablePort() { return {kUnopenablePort, ""}; }

CSheetWindow& Win32Window(ScenarioWizard& wizard) {
  return dynamic_cast<CWin32ScenarioToolkit&>(wizard.Toolkit()).Window();
}

void AnnouncePortChange(ScenarioWizard& wizard, WPARAM event) {
  dynamic_cast<CWin32ScenarioToolkit&>(wizard.Toolkit()).Announce(event);
}

std::unique_ptr<IScenarioToolkit> MakeScenarioToolkit(const ScenarioOptions& options,
                                                      const stb::test::TempFolder& folder) {
  return std::make_unique<CWin32ScenarioToolkit>(options, folder.Root());
}

}  // namespace stb::wizard::test
