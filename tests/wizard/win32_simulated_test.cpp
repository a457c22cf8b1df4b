// The Windows wizard's own simulated receiver, the port list's last entry: the whole wizard runs
// without hardware and without any COM port. An upgrade goes on to the next receiver by itself; a
// dump then reads back what the upgrade wrote, from the receiver's flash file.
#include <windows.h>

#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>

#include "base/ui_ids.h"
#include "sim/sim_receiver.h"
#include "tests/wizard/win32_harness.h"
#include "wizard/logic/property_sheet.h"
#include "wizard/logic/wizard_texts.h"

namespace stb::wizard::test {
namespace {

TEST(Win32WizardSimulatedReceiver, IsTheLastPortAndTakesAnUpgradeAndADump) {
  std::vector<std::uint8_t> flash;  // the receiver's flash file once the upgrade is over
  {
    Win32Wizard wizard;
    const std::vector<std::string> ports = wizard.ListEntries(kIdcPortList);
    ASSERT_FALSE(ports.empty());
    EXPECT_EQ(ports.back(), text::kSimulatedReceiver);
    EXPECT_EQ(wizard.Simulator(), nullptr) << "started only once it is chosen";

    ASSERT_TRUE(wizard.ChooseUpgrade(std::string(text::kSimulatedReceiver), 0));
    wizard.Click(kBtnNext);
    ASSERT_TRUE(wizard.WaitFor(
        [&] { return wizard.Simulator() != nullptr && wizard.Simulator()->Counters().burns == 1; },
        60s));
    // After the pause, by itself, the next receiver's run on the same line.
    ASSERT_TRUE(
        wizard.WaitFor([&] { return wizard.Page() == 1 && wizard.Shown(kIdcPortCheckDone); }, 30s));
    EXPECT_EQ(wizard.Simulator()->Counters().reboots, 1u);
    wizard.Click(kBtnCancel);
    EXPECT_EQ(wizard.Result(), WizardResult::Cancelled);
    flash = ReadFile(wizard.SimulatedFlash());  // the folder goes with the wizard
  }
  // The flash file holds the image where "allcode" puts it.
  const std::vector<std::uint8_t> image = SampleImage();
  ASSERT_EQ(flash.size(), 256u * 1024u);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin()));

  // A later program run starts from that file.
  Win32Wizard wizard;
  std::ofstream(wizard.SimulatedFlash(), std::ios::binary)
      .write(reinterpret_cast<const char*>(flash.data()),
             static_cast<std::streamsize>(flash.size()));
  const std::string dump = (wizard.Folder() / "dump.bin").string();
  wizard.Click(kIdcDumpMode);
  wizard.AnswerFileDialog(dump);
  wizard.Click(kIdcBrowse);
  ASSERT_TRUE(wizard.ChoosePort(std::string(text::kSimulatedReceiver)));
  wizard.Click(kBtnNext);
  ASSERT_TRUE(wizard.WaitFor(
      [&] { return wizard.Shown(kIdcLoadDone) && wizard.Enabled(kBtnFinish); }, 60s));
  EXPECT_TRUE(ReadFile(dump) == flash) << "the dump differs from what the upgrade wrote";
  wizard.Click(kBtnFinish);
  EXPECT_EQ(wizard.Result(), WizardResult::Finished);
}

}  // namespace
}  // namespace stb::wizard::test
