// What the wizard says while the technician waits: the pause after a reboot counts the seconds
// down and the receivers up, with every button disabled; a port check nobody answers gets a hint
// that goes as soon as the receiver answers.
#include <QTimer>

#include <gtest/gtest.h>

#include "base/ui_ids.h"
#include "sim/sim_receiver.h"
#include "tests/support/fake_serial_line.h"
#include "tests/wizard/wizard_harness.h"
#include "wizard/logic/dialogs.h"
#include "wizard/logic/wait_texts.h"
#include "wizard/qt/event_wait.h"
#include "wizard/qt/sheet_window.h"

namespace stb::wizard::test {
namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// What page 3 shows while the wizard pauses on it, looked at every few milliseconds.
class PauseWatch {
 public:
  explicit PauseWatch(WizardHarness& wizard) : m_Wizard(wizard) {
    QObject::connect(&m_Timer, &QTimer::timeout, [this] { Look(); });
    m_Timer.start(5);
  }
  // Each status line in the order shown (a line shown again in a row counts once).
  const std::vector<QString>& Lines() const { return m_Lines; }
  bool AButtonWasEnabled() const { return m_bButtonEnabled; }

 private:
  void Look() {
    if (m_Wizard.Page() != 2 || !m_Wizard.Window().Frozen()) return;
    for (int id : {kBtnBack, kBtnNext, kBtnFinish, kBtnCancel})
      m_bButtonEnabled = m_bButtonEnabled || m_Wizard.Enabled(id);
    if (!m_Wizard.Shown(kIdcPauseStatus)) return;
    const QString line = m_Wizard.Text(kIdcPauseStatus);
    if (m_Lines.empty() || m_Lines.back() != line) m_Lines.push_back(line);
  }

  WizardHarness& m_Wizard;
  QTimer m_Timer;
  std::vector<QString> m_Lines;
  bool m_bButtonEnabled = false;
};

void ChooseUpgrade(WizardHarness& wizard) {
  wizard.AnswerFileDialog(wizard.ImagePath());
  wizard.Click(kIdcBrowse);
  wizard.ChooseListEntry(kIdcTypeList, 0);
}

TEST(WizardWaits, ThePauseBeforeEachReceiverSaysWhatComesAndCountsTheReceivers) {
  WizardHarness wizard;  // pauses of a twentieth: a second or less to count down
  ChooseUpgrade(wizard);
  PauseWatch pause(wizard);
  wizard.Click(kBtnNext);
  ASSERT_TRUE(wizard.WaitFor(
      [&] { return wizard.Receiver() != nullptr && wizard.Receiver()->Counters().reboots == 2; },
      60s));
  ASSERT_TRUE(wizard.WaitFor([&] { return wizard.Page() == 1; }));
  EXPECT_EQ(pause.Lines(),
            (std::vector<QString>{Q(PauseStatusText(RunPause::Kind::NextReceiver, 1, 1)),
                                  Q(PauseStatusText(RunPause::Kind::NextReceiver, 1, 2))}));
  EXPECT_FALSE(pause.AButtonWasEnabled()) << "a click during the pause is not taken";
  EXPECT_FALSE(wizard.Shown(kIdcPauseStatus));
  wizard.Click(kBtnCancel);
}

TEST(WizardWaits, ThePauseCountsItsSecondsDown) {
  HarnessOptions options;
  options.timing = Timing{std::chrono::microseconds(10), 2};  // a pause of 2.5 s
  WizardHarness wizard(options);
  ChooseUpgrade(wizard);
  PauseWatch pause(wizard);
  wizard.Click(kBtnNext);
  ASSERT_TRUE(wizard.WaitFor([&] { return wizard.Page() == 1 && !pause.Lines().empty(); }, 60s));
  const auto line = [](int seconds) {
    return Q(PauseStatusText(RunPause::Kind::NextReceiver, seconds, 1));
  };
  ASSERT_FALSE(pause.Lines().empty());
  EXPECT_EQ(pause.Lines().front(), line(3));
  // Each second once, downwards (a busy machine may run two ticks into one).
  std::vector<QString> expected = {line(3), line(2), line(1)};
  for (const QString& shown : pause.Lines()) {
    const auto at = std::find(expected.begin(), expected.end(), shown);
    ASSERT_NE(at, expected.end()) << shown.toStdString() << " out of order";
    expected.erase(expected.begin(), at + 1);
  }
  EXPECT_GE(pause.Lines().size(), 2u);
  wizard.Click(kBtnCancel);
}

TEST(WizardWaits, BackAfterAFailedBurnSaysWhereItLeadsAndTakesNoClick) {
  HarnessOptions options;
  options.receiver.faults.burnError = sim::BurnError{4, "00A1B2"};
  WizardHarness wizard(options);
  ChooseUpgrade(wizard);
  wizard.Click(kBtnNext);
  ASSERT_TRUE(wizard.WaitFor([&] { return wizard.Page() == 2 && wizard.Enabled(kBtnBack); }));
  PauseWatch pause(wizard);
  wizard.Click(kBtnBack);
  ASSERT_EQ(wizard.Page(), 0);
  EXPECT_EQ(pause.Lines(),
            (std::vector<QString>{Q(PauseStatusText(RunPause::Kind::AfterFailedBurn, 1, 0))}));
  EXPECT_FALSE(pause.AButtonWasEnabled());
}

TEST(WizardWaits, ASilentPortGetsAHintThatGoesOnceTheReceiverAnswers) {
  stb::test::FakeSerialLine line;  // silent until told to echo
  HarnessOptions options;
  options.ports = {{line.Device(), "test adapter"}};
  WizardHarness wizard(options);
  wizard.Click(kIdcDumpMode);
  wizard.AnswerFileDialog((wizard.Folder() / "dump.bin").string());
  wizard.Click(kIdcBrowse);
  wizard.ChooseListEntry(kIdcPortList, 0);
  wizard.Click(kBtnNext);
  ASSERT_TRUE(wizard.WaitFor([&] { return wizard.Shown(kIdcPortHint); }));
  EXPECT_EQ(wizard.Text(kIdcPortHint), Q(PortHintText(line.Device() + " (test adapter)")));
  EXPECT_TRUE(wizard.Shown(kIdcPortCheck));
  EXPECT_FALSE(wizard.Shown(kIdcPortCheckDone));

  // The receiver answers: by the time the next row shows, where the hint stood, it has gone.
  bool hintBesideNextRow = true;
  CStateWatch nextRow([&] { return wizard.Shown(kIdcLoadLabel); },
                      [&] { hintBesideNextRow = wizard.Shown(kIdcPortHint); });
  line.Answer(stb::test::LinePeer::Echo());
  ASSERT_TRUE(wizard.WaitFor([&] { return nextRow.Fired(); }));
  EXPECT_TRUE(wizard.Shown(kIdcPortCheckDone));
  EXPECT_FALSE(hintBesideNextRow);
  wizard.Click(kBtnCancel);
}

}  // namespace
}  // namespace stb::wizard::test
