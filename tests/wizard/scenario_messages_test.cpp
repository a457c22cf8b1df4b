// What the wizard's messages say, on every window system: the written text first, then why (the
// file or the port and what stands in the way); an image changed in the middle of a transfer is
// called that; a dump is saved under the name the save dialog gave it, with its extension.
#include <filesystem>

#include <gtest/gtest.h>

#include "base/texts.h"
#include "base/ui_ids.h"
#include "base/worker.h"
#include "tests/wizard/scenario_wizard.h"
#include "wizard/logic/property_sheet.h"

namespace stb::wizard::test {
namespace {

namespace st = stb::text;

// The lines of a box's text.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  lines.push_back(text.substr(start));
  return lines;
}

bool Contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

TEST(WizardMessages, APortThatDoesNotOpenIsNamedWithTheReason) {
  ScenarioOptions options;
  options.portsFirst = {UnopenablePort()};
  ScenarioWizard wizard(options);
  wizard.ChooseUpgrade(0);
  ASSERT_TRUE(wizard.Click(kBtnNext));
  ASSERT_TRUE(wizard.WaitFor([&] { return !wizard.Boxes().empty(); }, 30s));
  const std::vector<std::string> lines = Lines(wizard.Boxes()[0].text);
  ASSERT_EQ(lines.size(), 2u) << wizard.Boxes()[0].text;
  EXPECT_EQ(lines[0], st::kCanNotOpenSerialPort);
  EXPECT_TRUE(lines[1].starts_with("port check: expected the port to open, but ")) << lines[1];
  EXPECT_TRUE(Contains(lines[1], UnopenablePort().device)) << lines[1];
}

TEST(WizardMessages, AFileThatDoesNotOpenIsNamedWithTheReasonOnce) {
  ScenarioWizard wizard;
  const std::string missing = (wizard.Folder() / "gone.BiN").string();
  wizard.AnswerFileDialog(missing);
  ASSERT_TRUE(wizard.Click(kIdcBrowse));
  // A dump into a folder that is not there.
  ASSERT_TRUE(wizard.Click(kIdcDumpMode));
  const std::filesystem::path folder = wizard.Folder() / "no-such-folder";
  wizard.TypePath((folder / "flash.bin").string());
  ASSERT_TRUE(wizard.Click(kBtnNext));
  // And a warning of another kind after them gets no reason of theirs: back in upgrade mode, the
  // path emptied by the failure is shown, and Next asks for a file.
  ASSERT_TRUE(wizard.Click(kIdcUpgradeMode));
  ASSERT_TRUE(wizard.Click(kBtnNext));

  ASSERT_EQ(wizard.Boxes().size(), 3u);
  const std::vector<std::string> image = Lines(wizard.Boxes()[0].text);
  ASSERT_EQ(image.size(), 2u) << wizard.Boxes()[0].text;
  EXPECT_EQ(image[0], st::kCanNotOpenFile);
  EXPECT_EQ(image[1],
            "image file: expected the file to open for reading, but " + missing + ": no such file");
  const std::vector<std::string> dump = Lines(wizard.Boxes()[1].text);
  ASSERT_EQ(dump.size(), 2u) << wizard.Boxes()[1].text;
  EXPECT_EQ(dump[0], st::kCanNotOpenFile);
  EXPECT_TRUE(dump[1].starts_with("dump file: expected a file to be made there, but ")) << dump[1];
  EXPECT_TRUE(Contains(dump[1], "does not exist")) << dump[1];
  EXPECT_EQ(wizard.Boxes()[2].text, st::kSpecifyFile);
}

TEST(WizardMessages, AnImageChangedDuringTheTransferIsCalledThat) {
  ScenarioOptions options;
  options.receiver.paced = true;
  options.image = LongImage();
  ScenarioWizard wizard(options);
  wizard.ChooseUpgrade(0);
  // While the first block goes out, the file is cut short: the next block is no longer in it.
  const std::unique_ptr<IWatch> cut =
      wizard.Driver().Watch([&] { return wizard.Sheet().m_Page2.m_bTransferring == 1; },
                            [&] { std::filesystem::resize_file(wizard.ImagePath(), 3000); });
  ASSERT_TRUE(wizard.Click(kBtnNext));
  ASSERT_TRUE(wizard.WaitFor(
      [&] { return wizard.Enabled(kBtnBack) && !wizard.Sheet().m_pWorker->Running(); }, 60s));
  EXPECT_TRUE(cut->Fired());
  ASSERT_EQ(wizard.Boxes().size(), 1u);
  const std::vector<std::string> lines = Lines(wizard.Boxes()[0].text);
  ASSERT_EQ(lines.size(), 2u) << wizard.Boxes()[0].text;
  EXPECT_EQ(lines[0], st::kImageChanged);
  EXPECT_TRUE(lines[1].starts_with("loading: expected the image chosen to read, but " +
                                   wizard.ImagePath() + " has 3000 bytes, its blocks need "))
      << lines[1];
  EXPECT_EQ(wizard.Boxes()[0].icon, BoxIcon::Stop);
  EXPECT_TRUE(wizard.Shown(kIdcTransferFailed));
  // Nothing of the cut file went out: the receiver was told to drop the block it expected.
  EXPECT_EQ(wizard.Events("command transfer"), 1u);
  EXPECT_EQ(wizard.Events("burn"), 0u);
}

TEST(WizardMessages, TheSaveDialogGivesANameWithoutExtensionTheDumpsOwn) {
  ScenarioWizard wizard;
  ASSERT_TRUE(wizard.Click(kIdcBrowse));
  ASSERT_TRUE(wizard.Click(kIdcDumpMode));
  ASSERT_TRUE(wizard.Click(kIdcBrowse));
  const std::vector<FileDialogRequest>& dialogs = wizard.Driver().FileDialogs();
  ASSERT_EQ(dialogs.size(), 2u);
  EXPECT_EQ(dialogs[0].appendedExtension, "") << "the open dialog takes names as they are";
  EXPECT_EQ(dialogs[1].appendedExtension, "bin");
}

}  // namespace
}  // namespace stb::wizard::test
