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
      : m_MachinePortList(options.portsFirst),
        m_MachinePorts([this] { return m_MachinePortList; }),
        m_Ports(m_MachinePorts, options.receiver),
        m_Driver(m_FrontEnd.Window()) {
    m_FrontEnd.SetApplicationTitle(kAppTitle);
    m_pSheet = std::make_unique<CMyPropertySheet>(m_FrontEnd.View(), m_Ports, options.timing);
    m_FrontEnd.Attach(m_pSheet.get());
    m_pSheet->Open();
    // Shown and active, as a window the user works in: the keyboard goes to it.
    CSheetWindow& window = m_FrontEnd.Window();
    window.show();
    window.activateWindow();
    WaitUntil([&] { return window.isActiveWindow(); }, std::chrono::seconds(5));
  }
  ~CQtScenarioToolkit() override {
    m_FrontEnd.Attach(nullptr);
    m_pSheet.reset();  // stops a worker still running
  }

  IWizardDriver& Driver() override { return m_Driver; }
  CSheetWindow& Window() { return m_FrontEnd.Window(); }
  CMyPropertySheet& Sheet() override { return *m_pSheet; }
  IScenarioReceiver* Receiver() override {
    if (!m_pReceiver && m_Ports.Simulator() != nullptr)
      m_pReceiver = InProgramReceiver(*m_Ports.Simulator());
    return m_pReceiver.get();
  }
  void SetMachinePorts(std::vector<SerialPortEntry> ports) override {
    m_MachinePortList = std::move(ports);
  }
  // As the front end's own watch of the machine's devices tells it.
  void AnnouncePortChange() override { m_FrontEnd.PortsMayHaveChanged(); }

 private:
  std::vector<SerialPortEntry> m_MachinePortList;
  CDevicePortCatalog m_MachinePorts;
  CSimulatedPortCatalog m_Ports;
  CQtFrontEnd m_FrontEnd;
  CQtWizardDriver m_Driver;
  std::unique_ptr<CMyPropertySheet> m_pSheet;
  std::unique_ptr<IScenarioReceiver> m_pReceiver;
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
