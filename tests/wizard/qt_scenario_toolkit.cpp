// The scenarios' wizard on Qt, offscreen: the program's front end and port list, whose last entry
// starts a simulated receiver inside the test when a run opens it.
#include <memory>

#include "sim/sim_receiver.h"
#include "tests/wizard/qt_scenario_window.h"
#include "tests/wizard/scenario_wizard.h"
#include "wizard/logic/property_sheet.h"
#include "wizard/posix/posix_port_catalog.h"
#include "wizard/qt/event_wait.h"
#include "wizard/qt/qt_front_end.h"
#include "wizard/qt/qt_wizard_driver.h"

namespace stb::wizard::test {

namespace {

class CQtReceiver final : public IScenarioReceiver {
 public:
  explicit CQtReceiver(sim::SimReceiver& receiver) : m_Receiver(receiver) {}
  std::vector<std::string> Events() const override { return m_Receiver.Log().Events(); }
  std::vector<std::uint8_t> HostBytes() const override { return m_Receiver.Log().ReceivedBytes(); }
  std::vector<std::uint8_t> Flash() const override { return m_Receiver.Flash(); }

 private:
  sim::SimReceiver& m_Receiver;
};

class CQtScenarioToolkit final : public IScenarioToolkit {
 public:
  explicit CQtScenarioToolkit(const ScenarioOptions& options)
      : m_Ports(options.receiver, [ports = options.portsFirst] { return ports; }),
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
      m_pReceiver = std::make_unique<CQtReceiver>(*m_Ports.Simulator());
    return m_pReceiver.get();
  }

 private:
  CPosixPortCatalog m_Ports;
  CQtFrontEnd m_FrontEnd;
  CQtWizardDriver m_Driver;
  std::unique_ptr<CMyPropertySheet> m_pSheet;
  std::unique_ptr<CQtReceiver> m_pReceiver;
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
