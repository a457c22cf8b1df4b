// What the wizard says while the technician waits, on every window system: the pause after a
// reboot counts the seconds down and the receivers up, with every button disabled and no click
// taken; a receiver that does not answer gets a hint under the port check.
#include <algorithm>

#include <gtest/gtest.h>

#include "base/ui_ids.h"
#include "tests/wizard/scenario_wizard.h"
#include "wizard/logic/dialogs.h"
#include "wizard/logic/property_sheet.h"
#include "wizard/logic/wait_texts.h"
#include "wizard/logic/wizard_texts.h"

namespace stb::wizard::test {
namespace {

// What page 3 shows while the wizard pauses on it, looked at every few milliseconds (also inside
// the pause's own loop).
class PauseWatch {
 public:
  explicit PauseWatch(ScenarioWizard& wizard)
      : m_wizard(wizard),
        m_watch(wizard.Driver().Watch(
            [this] {
              Look();
              return false;
            },
            [] {})) {}
  // Each status line in the order shown (a line shown again in a row counts once).
  const std::vector<std::string>& Lines() const { return m_lines; }
  bool AButtonWasEnabled() const { return m_buttonEnabled; }

 private:
  void Look() {
    if (m_wizard.Page() != 2 || !m_wizard.Frozen()) return;
    for (int id : {kBtnBack, kBtnNext, kBtnFinish, kBtnCancel})
      m_buttonEnabled = m_buttonEnabled || m_wizard.Enabled(id);
    if (!m_wizard.Shown(kIdcPauseStatus)) return;
    const std::string line = m_wizard.Text(kIdcPauseStatus);
    if (m_lines.empty() || m_lines.back() != line) m_lines.push_back(line);
  }

  ScenarioWizard& m_wizard;
  std::vector<std::string> m_lines;
  bool m_buttonEnabled = false;
  std::unique_ptr<IWatch> m_watch;  // last: looks once the members above exist
};

TEST(WizardWaits, ThePauseBeforeEachReceiverSaysWhatComesAndCountsTheReceivers) {
  ScenarioWizard wizard;  // pauses of a twentieth: a second or less to count down
  wizard.ChooseUpgrade(0);
  PauseWatch pause(wizard);
  ASSERT_TRUE(wizard.Click(kBtnNext));
  ASSERT_TRUE(wizard.WaitForEvents("reboot", 2, 60s));
  ASSERT_TRUE(wizard.WaitFor([&] { return wizard.Page() == 1 && !wizard.Frozen(); }));
  EXPECT_EQ(pause.Lines(),
            (std::vector<std::string>{PauseStatusText(RunPause::Kind::NextReceiver, 1, 1),
                                      PauseStatusText(RunPause::Kind::NextReceiver, 1, 2)}));
  EXPECT_FALSE(pause.AButtonWasEnabled()) << "a click during the pause is not taken";
  EXPECT_FALSE(wizard.Shown(kIdcPauseStatus));
  wizard.Click(kBtnCancel);
}

TEST(WizardWaits, ThePauseCountsItsSecondsDown) {
  ScenarioOptions options;
  options.timing = Timing{std::chrono::microseconds(10), 2};  // a pause of 2.5 s
  ScenarioWizard wizard(options);
  wizard.ChooseUpgrade(0);
  PauseWatch pause(wizard);
  ASSERT_TRUE(wizard.Click(kBtnNext));
  ASSERT_TRUE(wizard.WaitFor([&] { return wizard.Page() == 1 && !pause.Lines().empty(); }, 60s));
  const auto line = [](int seconds) {
    return PauseStatusText(RunPause::Kind::NextReceiver, seconds, 1);
  };
  ASSERT_FALSE(pause.Lines().empty());
  EXPECT_EQ(pause.Lines().front(), line(3));
  // Each second once, downwards (a busy machine may run two ticks into one).
  std::vector<std::string> expected = {line(3), line(2), line(1)};
  for (const std::string& shown : pause.Lines()) {
    const auto at = std::find(expected.begin(), expected.end(), shown);
    ASSERT_NE(at, expected.end()) << shown << " out of order";
    expected.erase(expected.begin(), at + 1);
  }
  EXPECT_GE(pause.Lines().size(), 2u);
  wizard.Click(kBtnCancel);
}

TEST(WizardWaits, BackAfterAFailedBurnSaysWhereItLeadsAndTakesNoClick) {
  ScenarioOptions options;
  options.receiver.faults.burnError = sim::BurnError{4, "00A1B2"};
  ScenarioWizard wizard(options);
  wizard.ChooseUpgrade(0);
  ASSERT_TRUE(wizard.Click(kBtnNext));
  ASSERT_TRUE(wizard.WaitFor([&] { return wizard.Page() == 2 && wizard.Enabled(kBtnBack); }, 60s));
  PauseWatch pause(wizard);
  ASSERT_TRUE(wizard.Click(kBtnBack));
  ASSERT_TRUE(wizard.WaitFor([&] { return wizard.Page() == 0; }));
  EXPECT_EQ(pause.Lines(),
            (std::vector<std::string>{PauseStatusText(RunPause::Kind::AfterFailedBurn, 1, 0)}));
  EXPECT_FALSE(pause.AButtonWasEnabled());
}

TEST(WizardWaits, ASilentReceiverGetsAHintUnderThePortCheck) {
  ScenarioOptions options;
  options.receiver.faults.silent = true;
  ScenarioWizard wizard(options);
  ASSERT_TRUE(wizard.Click(kIdcDumpMode));
  wizard.AnswerFileDialog((wizard.Folder() / "dump.bin").string());
  ASSERT_TRUE(wizard.Click(kIdcBrowse));
  ASSERT_TRUE(wizard.Click(kBtnNext));
  ASSERT_TRUE(wizard.WaitFor([&] { return wizard.Shown(kIdcPortHint); }));
  EXPECT_EQ(wizard.Text(kIdcPortHint), PortHintText(text::kSimulatedReceiver));
  EXPECT_TRUE(wizard.Shown(kIdcPortCheck));
  EXPECT_FALSE(wizard.Shown(kIdcPortCheckDone));
  ASSERT_TRUE(wizard.Click(kBtnCancel));
  EXPECT_EQ(wizard.Result(), WizardResult::Cancelled);
}

// A receiver that takes its time to restart after the reboot (on a production line, the next
// receiver being connected): the next run's port check gets the hint, which goes as soon as the
// receiver answers, and the run goes on.
TEST(WizardWaits, TheHintGoesOnceARestartingReceiverAnswers) {
  ScenarioOptions options;
  options.receiver.style.restartMs = 2000;  // the scenarios' pauses and hint wait are far shorter
  ScenarioWizard wizard(options);
  wizard.ChooseUpgrade(0);
  ASSERT_TRUE(wizard.Click(kBtnNext));
  ASSERT_TRUE(wizard.WaitForEvents("reboot", 1, 60s));
  ASSERT_TRUE(
      wizard.WaitFor([&] { return wizard.Page() == 1 && wizard.Shown(kIdcPortHint); }, 30s));
  // The hint is gone before the next row is drawn where it stood.
  ASSERT_TRUE(wizard.WaitFor([&] { return wizard.Shown(kIdcInfoCheck); }, 30s));
  EXPECT_FALSE(wizard.Shown(kIdcPortHint));
  ASSERT_TRUE(wizard.WaitFor([&] { return wizard.Shown(kIdcInfoCheckDone); }, 30s));
  ASSERT_TRUE(wizard.Click(kBtnCancel));
  EXPECT_EQ(wizard.Result(), WizardResult::Cancelled);
}

}  // namespace
}  // namespace stb::wizard::test
