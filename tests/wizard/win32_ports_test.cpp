// The Windows wizard's port list follows the device changes Windows announces, keeping the chosen
// port: COM1 to COM8 always, the higher ports that exist, the simulated receiver last.
#include <windows.h>

#include <dbt.h>

#include <gtest/gtest.h>

#include "base/ui_ids.h"
#include "tests/wizard/scenario_wizard.h"
#include "tests/wizard/win32_scenario_window.h"
#include "wizard/logic/wizard_texts.h"

namespace stb::wizard::test {
namespace {

const std::string kSimulated(text::kSimulatedReceiver);

TEST(Win32WizardPorts, TheListFollowsTheDevicesKeepingTheChosenPort) {
  ScenarioOptions options;
  options.programReceiver = true;
  ScenarioWizard wizard(options);
  wizard.Toolkit().SetMachinePorts(
      {{"COM3", "USB-SERIAL CH340 (COM3)"}, {"COM12", "Prolific USB-to-Serial Comm Port (COM12)"}});
  AnnouncePortChange(wizard, DBT_DEVICEARRIVAL);
  EXPECT_EQ(wizard.ListEntries(kIdcPortList),
            (std::vector<std::string>{"COM1", "COM2", "USB-SERIAL CH340 (COM3)", "COM4", "COM5",
                                      "COM6", "COM7", "COM8",
                                      "Prolific USB-to-Serial Comm Port (COM12)", kSimulated}));
  ASSERT_TRUE(wizard.ChooseListEntry(kIdcPortList, 8));  // COM12

  // Another adapter before it: the choice moves with its port.
  wizard.Toolkit().SetMachinePorts({{"COM3", "USB-SERIAL CH340 (COM3)"},
                                    {"COM10", "FTDI (COM10)"},
                                    {"COM12", "Prolific USB-to-Serial Comm Port (COM12)"}});
  AnnouncePortChange(wizard, DBT_DEVICEARRIVAL);
  EXPECT_EQ(wizard.ListSelection(kIdcPortList), 9);
  EXPECT_EQ(wizard.ListEntries(kIdcPortList)[9], "Prolific USB-to-Serial Comm Port (COM12)");

  // The chosen adapter pulled: no port is chosen rather than another one.
  wizard.Toolkit().SetMachinePorts({{"COM10", "FTDI (COM10)"}});
  AnnouncePortChange(wizard, DBT_DEVICEREMOVECOMPLETE);
  EXPECT_EQ(wizard.ListSelection(kIdcPortList), -1);
  EXPECT_EQ(wizard.ListEntries(kIdcPortList)[2], "COM3");

  // The simulated receiver stays chosen whatever comes.
  ASSERT_TRUE(wizard.ChooseListEntry(kIdcPortList, 9));
  wizard.Toolkit().SetMachinePorts({});
  AnnouncePortChange(wizard, DBT_DEVNODES_CHANGED);
  EXPECT_EQ(wizard.ListSelection(kIdcPortList), 8);
  EXPECT_EQ(wizard.ListEntries(kIdcPortList).back(), kSimulated);
}

}  // namespace
}  // namespace stb::wizard::test
