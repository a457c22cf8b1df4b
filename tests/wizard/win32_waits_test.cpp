// The Windows wizard while the technician waits, on its own simulated receiver: the pause after a
// reboot says what comes and takes no click, a silent receiver gets a hint under the port check;
// and the port list follows the device changes Windows announces, keeping the chosen port.
#include <windows.h>

#include <dbt.h>

#include <gtest/gtest.h>

#include "base/ui_ids.h"
#include "sim/sim_receiver.h"
#include "tests/wizard/win32_harness.h"
#include "wizard/logic/dialogs.h"
#include "wizard/logic/wait_texts.h"
#include "wizard/logic/wizard_texts.h"
#include "wizard/win32/event_wait.h"
#include "wizard/win32/sheet_window.h"

namespace stb::wizard::test {
namespace {

const std::string kSimulated(text::kSimulatedReceiver);

// What page 3 shows while the wizard pauses on it.
class PauseWatch {
 public:
  explicit PauseWatch(Win32Wizard& wizard) : m_Wizard(wizard), m_Timer([this] { Look(); }) {}
  const std::vector<std::string>& Lines() const { return m_Lines; }
  bool AButtonWasEnabled() const { return m_bButtonEnabled; }

 private:
  void Look() {
    if (m_Wizard.Page() != 2 || !m_Wizard.Window().Frozen()) return;
    for (int id : {kBtnBack, kBtnNext, kBtnFinish, kBtnCancel})
      m_bButtonEnabled = m_bButtonEnabled || m_Wizard.Enabled(id);
    if (!m_Wizard.Shown(kIdcPauseStatus)) return;
    const std::string line = m_Wizard.Text(kIdcPauseStatus);
    if (m_Lines.empty() || m_Lines.back() != line) m_Lines.push_back(line);
  }

  Win32Wizard& m_Wizard;
  std::vector<std::string> m_Lines;
  bool m_bButtonEnabled = false;
  CTimerWatch m_Timer;  // last: ticks once the members above exist
};

TEST(Win32WizardWaits, ThePauseBeforeTheNextReceiverSaysWhatComesAndTakesNoClick) {
  Win32Wizard wizard;
  ASSERT_TRUE(wizard.ChooseUpgrade(kSimulated, 0));
  PauseWatch pause(wizard);
  wizard.Click(kBtnNext);
  ASSERT_TRUE(wizard.WaitFor(
      [&] { return wizard.Simulator() != nullptr && wizard.Simulator()->Counters().reboots == 1; },
      60s));
  ASSERT_TRUE(wizard.WaitFor([&] { return wizard.Page() == 1; }));
  EXPECT_EQ(pause.Lines(),
            std::vector<std::string>{PauseStatusText(RunPause::Kind::NextReceiver, 1, 1)});
  EXPECT_FALSE(pause.AButtonWasEnabled());
  EXPECT_FALSE(wizard.Shown(kIdcPauseStatus));
  wizard.Click(kBtnCancel);
}

TEST(Win32WizardWaits, BackAfterAFailedBurnSaysWhereItLeads) {
  sim::SimFaults faults;
  faults.burnError = sim::BurnError{4, "00A1B2"};
  Win32Wizard wizard(SampleImage(), FastTiming(), faults);
  ASSERT_TRUE(wizard.ChooseUpgrade(kSimulated, 0));
  wizard.Click(kBtnNext);
  ASSERT_TRUE(wizard.WaitFor([&] { return wizard.Page() == 2 && wizard.Enabled(kBtnBack); }, 60s));
  PauseWatch pause(wizard);
  wizard.Click(kBtnBack);
  ASSERT_TRUE(wizard.WaitFor([&] { return wizard.Page() == 0; }));
  EXPECT_EQ(pause.Lines(),
            std::vector<std::string>{PauseStatusText(RunPause::Kind::AfterFailedBurn, 1, 0)});
  EXPECT_FALSE(pause.AButtonWasEnabled());
}

TEST(Win32WizardWaits, ASilentReceiverGetsAHintUnderThePortCheck) {
  sim::SimFaults faults;
  faults.silent = true;
  Win32Wizard wizard(SampleImage(), FastTiming(), faults);
  wizard.Click(kIdcDumpMode);
  wizard.AnswerFileDialog((wizard.Folder() / "dump.bin").string());
  wizard.Click(kIdcBrowse);
  ASSERT_TRUE(wizard.ChoosePort(kSimulated));
  wizard.Click(kBtnNext);
  ASSERT_TRUE(wizard.WaitFor([&] { return wizard.Shown(kIdcPortHint); }));
  EXPECT_EQ(wizard.Text(kIdcPortHint), PortHintText(kSimulated));
  EXPECT_TRUE(wizard.Shown(kIdcPortCheck));
  EXPECT_FALSE(wizard.Shown(kIdcPortCheckDone));
  wizard.Click(kBtnCancel);
  EXPECT_EQ(wizard.Result(), WizardResult::Cancelled);
}

// Windows announces a port that comes or goes to every top-level window.
void AnnouncePortChange(Win32Wizard& wizard, WPARAM event) {
  DEV_BROADCAST_HDR header{};
  header.dbch_size = sizeof header;
  header.dbch_devicetype = DBT_DEVTYP_PORT;
  ::SendMessageW(wizard.Window().Handle(), WM_DEVICECHANGE, event,
                 reinterpret_cast<LPARAM>(&header));
}

TEST(Win32WizardPorts, TheListFollowsTheDevicesKeepingTheChosenPort) {
  Win32Wizard wizard;
  wizard.SetMachinePorts(
      {{"COM3", "USB-SERIAL CH340 (COM3)"}, {"COM12", "Prolific USB-to-Serial Comm Port (COM12)"}});
  AnnouncePortChange(wizard, DBT_DEVICEARRIVAL);
  EXPECT_EQ(wizard.ListEntries(kIdcPortList),
            (std::vector<std::string>{"COM1", "COM2", "USB-SERIAL CH340 (COM3)", "COM4", "COM5",
                                      "COM6", "COM7", "COM8",
                                      "Prolific USB-to-Serial Comm Port (COM12)", kSimulated}));
  ASSERT_TRUE(wizard.ChoosePort("COM12"));

  // Another adapter before it: the choice moves with its port.
  wizard.SetMachinePorts({{"COM3", "USB-SERIAL CH340 (COM3)"},
                          {"COM10", "FTDI (COM10)"},
                          {"COM12", "Prolific USB-to-Serial Comm Port (COM12)"}});
  AnnouncePortChange(wizard, DBT_DEVICEARRIVAL);
  EXPECT_EQ(wizard.ListSelection(kIdcPortList), 9);
  EXPECT_EQ(wizard.ListEntries(kIdcPortList)[9], "Prolific USB-to-Serial Comm Port (COM12)");

  // The chosen adapter pulled: no port is chosen rather than another one.
  wizard.SetMachinePorts({{"COM10", "FTDI (COM10)"}});
  AnnouncePortChange(wizard, DBT_DEVICEREMOVECOMPLETE);
  EXPECT_EQ(wizard.ListSelection(kIdcPortList), -1);
  EXPECT_EQ(wizard.ListEntries(kIdcPortList)[2], "COM3");

  // The simulated receiver stays chosen whatever comes.
  ASSERT_TRUE(wizard.ChoosePort(kSimulated));
  wizard.SetMachinePorts({});
  AnnouncePortChange(wizard, DBT_DEVNODES_CHANGED);
  EXPECT_EQ(wizard.ListSelection(kIdcPortList), 8);
  EXPECT_EQ(wizard.ListEntries(kIdcPortList).back(), kSimulated);
}

}  // namespace
}  // namespace stb::wizard::test
