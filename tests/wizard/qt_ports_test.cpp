// The Qt wizard and the machine's own ports: the list follows adapters plugged in and pulled out,
// keeping the chosen port; a port nobody answers on gets a hint that goes once a receiver answers.
#include <gtest/gtest.h>

#include "base/ui_ids.h"
#include "tests/support/fake_serial_line.h"
#include "tests/wizard/scenario_wizard.h"
#include "wizard/logic/dialogs.h"
#include "wizard/logic/property_sheet.h"
#include "wizard/logic/wait_texts.h"
#include "wizard/logic/wizard_texts.h"

namespace stb::wizard::test {
namespace {

const std::string kSimulated(text::kSimulatedReceiver);

TEST(QtWizardPorts, ThePortListFollowsThePortsKeepingTheChosenOne) {
  ScenarioOptions options;
  options.portsFirst = {{"/dev/ttyUSB0", "usb-adapter"}, {"/dev/ttyS0", ""}};
  ScenarioWizard wizard(options);
  ASSERT_TRUE(wizard.ChooseListEntry(kIdcPortList, 1));  // /dev/ttyS0
  // An adapter plugged in before it: the choice moves with its port.
  wizard.SetMachinePorts(
      {{"/dev/ttyACM0", "usb-modem"}, {"/dev/ttyUSB0", "usb-adapter"}, {"/dev/ttyS0", ""}});
  ASSERT_TRUE(wizard.WaitFor([&] { return wizard.ListEntries(kIdcPortList).size() == 4; }));
  EXPECT_EQ(wizard.ListEntries(kIdcPortList),
            (std::vector<std::string>{"/dev/ttyACM0 (usb-modem)", "/dev/ttyUSB0 (usb-adapter)",
                                      "/dev/ttyS0", kSimulated}));
  EXPECT_EQ(wizard.ListSelection(kIdcPortList), 2);
  // Back from page 2 the page shows the port as its settings keep it.
  EXPECT_EQ(wizard.Sheet().m_Page1.m_nPort, 2);

  // The chosen port gone: no port is chosen, rather than another receiver's.
  wizard.SetMachinePorts({{"/dev/ttyACM0", "usb-modem"}});
  ASSERT_TRUE(wizard.WaitFor([&] { return wizard.ListEntries(kIdcPortList).size() == 2; }));
  EXPECT_EQ(wizard.ListSelection(kIdcPortList), -1);

  // The simulated receiver stays chosen whatever comes and goes.
  ASSERT_TRUE(wizard.ChooseListEntry(kIdcPortList, 1));
  wizard.SetMachinePorts({});
  ASSERT_TRUE(wizard.WaitFor([&] { return wizard.ListEntries(kIdcPortList).size() == 1; }));
  EXPECT_EQ(wizard.ListSelection(kIdcPortList), 0);
  EXPECT_EQ(wizard.ListEntries(kIdcPortList), std::vector<std::string>{kSimulated});
}

TEST(QtWizardPorts, ASilentPortGetsAHintThatGoesOnceTheReceiverAnswers) {
  stb::test::FakeSerialLine line;  // silent until told to echo
  ScenarioOptions options;
  options.portsFirst = {{line.Device(), "test adapter"}};
  ScenarioWizard wizard(options);
  ASSERT_TRUE(wizard.Click(kIdcDumpMode));
  wizard.AnswerFileDialog((wizard.Folder() / "dump.bin").string());
  ASSERT_TRUE(wizard.Click(kIdcBrowse));
  ASSERT_TRUE(wizard.ChooseListEntry(kIdcPortList, 0));
  ASSERT_TRUE(wizard.Click(kBtnNext));
  ASSERT_TRUE(wizard.WaitFor([&] { return wizard.Shown(kIdcPortHint); }));
  EXPECT_EQ(wizard.Text(kIdcPortHint), PortHintText(line.Device() + " (test adapter)"));
  EXPECT_TRUE(wizard.Shown(kIdcPortCheck));
  EXPECT_FALSE(wizard.Shown(kIdcPortCheckDone));

  // The receiver answers: by the time the next row shows, where the hint stood, it has gone.
  bool hintBesideNextRow = true;
  const std::unique_ptr<IWatch> nextRow =
      wizard.Driver().Watch([&] { return wizard.Shown(kIdcLoadLabel); },
                            [&] { hintBesideNextRow = wizard.Shown(kIdcPortHint); });
  line.Answer(stb::test::LinePeer::Echo());
  ASSERT_TRUE(wizard.WaitFor([&] { return nextRow->Fired(); }));
  EXPECT_TRUE(wizard.Shown(kIdcPortCheckDone));
  EXPECT_FALSE(hintBesideNextRow);
  wizard.Click(kBtnCancel);
}

}  // namespace
}  // namespace stb::wizard::test
