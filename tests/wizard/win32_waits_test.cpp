// The Windows wizard while the technician waits, on its own simulated receiver: the pause after a
// reboot says what comes and takes no click, a silent receiver gets a hint under the port check.
#include <windows.h>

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

}  // namespace
}  // namespace stb::wizard::test
