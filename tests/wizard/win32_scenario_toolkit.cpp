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
      : m_folder(folder / "receiver"),
        m_flash(m_folder / "flash.bin"),
        m_wire(m_folder / "wire.log") {
    fs::create_directories(m_folder);
    // The flash as the scenario says, the rest erased.
    EXPECT_NE(config.flashSize, 0u) << "a receiver under wine needs its flash size";
    std::vector<std::uint8_t> flash = config.flash;
    if (flash.size() < config.flashSize) flash.resize(config.flashSize, 0xFF);
    std::ofstream(m_flash, std::ios::binary)
        .write(reinterpret_cast<const char*>(flash.data()),
               static_cast<std::streamsize>(flash.size()));
    std::ofstream(m_folder / "running") << "while the test runs\n";

    const char* stbsim = std::getenv("STB_STBSIM");
    if (stbsim == nullptr || *stbsim == '\0') {
      ADD_FAILURE() << "STB_STBSIM is not set to the stbsim program (scripts/test-windows.sh)";
      return;
    }
    const std::string dir = UnixPath(m_folder);
    std::wstring command = L"sh " + Quoted(STB_SOURCE_DIR "/tests/wizard/wine_receiver.sh") + L" " +
                           Quoted(dir) + L" " + Quoted(stbsim);
    for (const std::string& argument : StbsimArguments(config, UnixPath(m_flash), UnixPath(m_wire)))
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
    m_started = true;
    if (!WaitForFile(m_folder / "pty", std::chrono::seconds(20))) {
      ADD_FAILURE() << "the receiver did not start within 20 s";
      return;
    }
    const std::string pty = FirstLine(m_folder / "pty");
    if (!pty.starts_with("/dev/")) {
      ADD_FAILURE() << "the receiver did not start: " << FirstLine(m_folder / "sim.err");
      return;
    }
    // The terminal by its Linux path, through the drive that is the Linux root.
    m_device = "Z:" + pty;
    for (char& c : m_device)
      if (c == '/') c = '\\';
  }

  ~CWineReceiver() override {
    std::error_code error;
    fs::remove(m_folder / "running", error);
    if (m_started && !WaitForFile(m_folder / "stopped", std::chrono::seconds(20)))
      ADD_FAILURE() << "the receiver did not stop within 20 s";
  }

  // The device the wizard opens; empty when the receiver did not start.
  const std::string& Device() const { return m_device; }

  std::vector<std::string> Events() const override {
    ReadLog();
    return m_events;
  }
  std::vector<std::uint8_t> HostBytes() const override {
    ReadLog();
    return m_hostBytes;
  }
  std::vector<std::uint8_t> Flash() const override {
    std::ifstream in(m_flash, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

 private:
  // Takes the lines the receiver has added to its wire log since the last look:
  // "   12.345678 event  TEXT", "   12.345678 host>  4E 45 ...   text", "   ... <recv  ...".
  void ReadLog() const {
    std::ifstream in(m_wire, std::ios::binary);
    in.seekg(m_logRead);
    std::string line;
    while (std::getline(in, line)) {
      if (in.eof()) break;  // a line still being written: taken next time
      m_logRead += static_cast<std::streamoff>(line.size() + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const std::size_t stamp = line.find_first_not_of(' ');
      const std::size_t way = stamp == std::string::npos ? stamp : line.find(' ', stamp);
      if (way == std::string::npos || line[stamp] == '#') continue;
      const std::string rest = line.substr(way + 1);
      if (rest.starts_with("event  ")) {
        m_events.push_back(rest.substr(7));
      } else if (rest.starts_with("host>  ")) {
        std::istringstream hex(rest.substr(7, 16 * 3));
        for (std::string pair; hex >> pair;)
          m_hostBytes.push_back(static_cast<std::uint8_t>(std::stoi(pair, nullptr, 16)));
      }
    }
  }

  fs::path m_folder;
  fs::path m_flash;
  fs::path m_wire;
  std::string m_device;
  bool m_started = false;
  mutable std::streamoff m_logRead = 0;
  mutable std::vector<std::string> m_events;
  mutable std::vector<std::uint8_t> m_hostBytes;
};

// The port list of the scenarios: the ports the scenario lists first, then the receiver.
class CScenarioPorts final : public IPortCatalog {
 public:
  CScenarioPorts(std::vector<SerialPortEntry> first, std::string receiver)
      : m_first(std::move(first)), m_receiver(std::move(receiver)) {}
  std::vector<std::string> Names() override {
    std::vector<std::string> names;
    for (const SerialPortEntry& port : m_first) names.push_back(port.device);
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
    if (index >= 0 && index < static_cast<int>(m_first.size()))
      return m_first[static_cast<std::size_t>(index)].device;
    return m_receiver.empty() ? kUnopenablePort : m_receiver;
  }
  void SetFirst(std::vector<SerialPortEntry> first) { m_first = std::move(first); }

 private:
  std::vector<SerialPortEntry> m_first;
  std::string m_receiver;
};

class CWin32ScenarioToolkit final : public IScenarioToolkit {
 public:
  CWin32ScenarioToolkit(const ScenarioOptions& options, const fs::path& folder)
      : m_machinePortList(options.portsFirst), m_driver(m_frontEnd.Window()) {
    if (options.programReceiver) {
      m_machinePorts = std::make_unique<CComPortCatalog>([this] { return m_machinePortList; });
      m_programPorts = std::make_unique<CSimulatedPortCatalog>(*m_machinePorts, options.receiver);
    } else {
      m_wineReceiver = std::make_unique<CWineReceiver>(options.receiver, folder);
      m_scenarioPorts =
          std::make_unique<CScenarioPorts>(options.portsFirst, m_wineReceiver->Device());
    }
    IPortCatalog& ports = m_programPorts ? static_cast<IPortCatalog&>(*m_programPorts)
                                         : static_cast<IPortCatalog&>(*m_scenarioPorts);
    m_frontEnd.SetApplicationTitle(kAppTitle);
    m_sheet = std::make_unique<CMyPropertySheet>(m_frontEnd.View(), ports, options.timing);
    m_frontEnd.Attach(m_sheet.get());
    m_sheet->Open();
    const HWND sheet = m_frontEnd.Window().Handle();
    ::ShowWindow(sheet, SW_SHOW);
    ::SetForegroundWindow(sheet);
    ::UpdateWindow(sheet);
  }
  ~CWin32ScenarioToolkit() override {
    m_frontEnd.Attach(nullptr);
    m_sheet.reset();  // stops a worker still running
  }

  IWizardDriver& Driver() override { return m_driver; }
  CMyPropertySheet& Sheet() override { return *m_sheet; }
  IScenarioReceiver* Receiver() override {
    if (m_wineReceiver) return m_wineReceiver.get();
    if (!m_programReceiver && m_programPorts->Simulator() != nullptr)
      m_programReceiver = InProgramReceiver(*m_programPorts->Simulator());
    return m_programReceiver.get();
  }
  CSheetWindow& Window() { return m_frontEnd.Window(); }
  void SetMachinePorts(std::vector<SerialPortEntry> ports) override {
    if (m_scenarioPorts) m_scenarioPorts->SetFirst(ports);
    m_machinePortList = std::move(ports);
  }
  void AnnouncePortChange() override { Announce(DBT_DEVNODES_CHANGED); }

  // Windows announces a port that comes or goes to every top-level window.
  void Announce(WPARAM event) {
    DEV_BROADCAST_HDR header{};
    header.dbch_size = sizeof header;
    header.dbch_devicetype = DBT_DEVTYP_PORT;
    ::SendMessageW(m_frontEnd.Window().Handle(), WM_DEVICECHANGE, event,
                   reinterpret_cast<LPARAM>(&header));
  }

 private:
  std::vector<SerialPortEntry> m_machinePortList;
  // The receiver under wine and the test's port list; or the program's port list and receiver.
  std::unique_ptr<CWineReceiver> m_wineReceiver;
  std::unique_ptr<CScenarioPorts> m_scenarioPorts;
  std::unique_ptr<CComPortCatalog> m_machinePorts;
  std::unique_ptr<CSimulatedPortCatalog> m_programPorts;
  std::unique_ptr<IScenarioReceiver> m_programReceiver;
  CWin32FrontEnd m_frontEnd;
  CWin32WizardDriver m_driver;
  std::unique_ptr<CMyPropertySheet> m_sheet;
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
