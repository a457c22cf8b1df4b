// The program's own simulated receiver, the port list's last entry, on every window system: the
// whole wizard runs without hardware and without any serial port. An upgrade goes on to the next
// receiver by itself; a dump then reads back what the upgrade wrote, from the receiver's flash
// file.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "base/native_file.h"
#include "base/ui_ids.h"
#include "tests/support/temp_folder.h"
#include "tests/wizard/scenario_wizard.h"
#include "wizard/logic/property_sheet.h"
#include "wizard/logic/wizard_texts.h"

namespace stb::wizard::test {
namespace {

std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(WizardSimulatedReceiver, IsTheLastPortAndTakesAnUpgradeAndADump) {
  stb::test::TempFolder kept("stbflash-simulated-flash");
  const std::filesystem::path flashFile = kept.Root() / "simulated-flash.bin";
  ScenarioOptions options;
  options.programReceiver = true;
  options.receiver.flashPath = Utf8FromPath(flashFile);
  {
    ScenarioWizard wizard(options);
    const std::vector<std::string> ports = wizard.ListEntries(kIdcPortList);
    ASSERT_FALSE(ports.empty());
    EXPECT_EQ(ports.back(), text::kSimulatedReceiver);
    EXPECT_EQ(wizard.Toolkit().Receiver(), nullptr) << "started only once it is chosen";

    wizard.ChooseUpgrade(0);
    ASSERT_TRUE(wizard.ChooseListEntry(kIdcPortList, static_cast<int>(ports.size()) - 1));
    ASSERT_TRUE(wizard.Click(kBtnNext));
    ASSERT_TRUE(wizard.WaitForEvents("burn done", 1, 60s));
    // After the pause, by itself, the next receiver's run on the same line.
    ASSERT_TRUE(
        wizard.WaitFor([&] { return wizard.Page() == 1 && wizard.Shown(kIdcPortCheckDone); }, 30s));
    EXPECT_EQ(wizard.Events("reboot"), 1u);
    ASSERT_TRUE(wizard.Click(kBtnCancel));
    EXPECT_EQ(wizard.Result(), WizardResult::Cancelled);
  }
  // The flash file holds the image where "allcode" puts it.
  const std::vector<std::uint8_t> image = SampleImage();
  const std::vector<std::uint8_t> flash = ReadFile(flashFile);
  ASSERT_EQ(flash.size(), 256u * 1024u);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin()));

  ScenarioWizard wizard(options);
  const std::string dump = (wizard.Folder() / "dump.bin").string();
  ASSERT_TRUE(wizard.Click(kIdcDumpMode));
  wizard.AnswerFileDialog(dump);
  ASSERT_TRUE(wizard.Click(kIdcBrowse));
  const int last = static_cast<int>(wizard.ListEntries(kIdcPortList).size()) - 1;
  ASSERT_TRUE(wizard.ChooseListEntry(kIdcPortList, last));
  ASSERT_TRUE(wizard.Click(kBtnNext));
  ASSERT_TRUE(wizard.WaitFor(
      [&] { return wizard.Shown(kIdcLoadDone) && wizard.Enabled(kBtnFinish); }, 60s));
  EXPECT_TRUE(ReadFile(dump) == flash) << "the dump differs from what the upgrade wrote";
  ASSERT_TRUE(wizard.Click(kBtnFinish));
  EXPECT_EQ(wizard.Result(), WizardResult::Finished);
}

}  // namespace
}  // namespace stb::wizard::test
