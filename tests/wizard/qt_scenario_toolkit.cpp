// The scenarios' wizard on Qt, offscreen: the program's front end and port list (the machine's
// ports as the scenario sets them), whose last entry starts a simulated receiver inside the test
// when a run opens it.
#include <memory>

#include "sim/sim_receiver.h"
#include "tests/wizard/qt_scenario_window.h"
#include "tests/wizard/scenario_wizard.h"
#include "wizard/logic/device_port_catalog.h"
#include "wizard/logic/property_sheet.h"
#include "wizard/qt/event_wait.h"
#include "wizard/qt/qt_front_end.h"
#include "wizard/qt/qt_wizard_driver.h"
#include "wizard/sim/simulated_port_catalog.h"

namespace stb::wizard::test {

namespace {

class CQtScenarioToolkit final : public IScenarioToolkit {
 public:
  explicit CQtScenarioToolkit(const ScenarioOptions& options)
      : m_machinePortList(options.portsFirst),
        m_machinePorts([this] { return m_machinePortList; }),
        m_ports(m_machinePorts, options.receiver),
        m_driver(m_frontEnd.Window()) {
    m_frontEnd.SetApplicationTitle(kAppTitle);
    m_sheet = std::make_unique<CMyPropertySheet>(m_frontEnd.View(), m_ports, options.timing);
    m_frontEnd.Attach(m_sheet.get());
    m_sheet->Open();
    // Shown and active, as a window the user works in: the keyboard goes to it.
    CSheetWindow& window = m_frontEnd.Window();
    window.show();
    window.activateWindow();
    WaitUntil([&] { return window.isActiveWindow(); }, std::chrono::seconds(5));
  }
  ~CQtScenarioToolkit() override {
    m_frontEnd.Attach(nullptr);
    m_sheet.reset();  // stops a worker still running
  }

  IWizardDriver& Driver() override { return m_driver; }
  CSheetWindow& Window() { return m_frontEnd.Window(); }
  CMyPropertySheet& Sheet() override { return *m_sheet; }
  IScenarioReceiver* Receiver() override {
    if (!m_receiver && m_ports.Simulator() != nullptr)
      m_receiver = InProgramReceiver(*m_ports.Simulator());
    return m_receiver.get();
  }
  void SetMachinePorts(std::vector<SerialPortEntry> ports) override {
    m_machinePortList = std::move(ports);
  }
  // As the front end's own watch of the machine's devices tells it.
  void AnnouncePortChange() override { m_frontEnd.PortsMayHaveChanged(); }

 private:
  std::vector<SerialPortEntry> m_machinePortList;
  CDevicePortCatalog m_machinePorts;
  CSimulatedPortCatalog m_ports;
  CQtFrontEnd m_frontEnd;
  CQtWizardDriver m_driver;
  std::unique_ptr<CMyPropertySheet> m_sheet;
  std::unique_ptr<IScenarioReceiver> m_receiver;
};

}  // namespace

SerialPortEntry UnopenablePort() { return {"/nonexistent/ttyUSB9", ""}; }

CSheetWindow& QtWindow(ScenarioWizard& wizard) {
  return dynamic_cast<CQtScenarioToolkit&>(wizard.Toolkit()).Window();
}

std::unique_ptr<IScenarioToolkit> MakeScenarioToolkit(const ScenarioOptions& options,
                                                      const stb::test::TempFolder&) {
  return std::make_unique<CQtScenarioToolkit>(options);
}

}  // namespace stb::wizard::test
