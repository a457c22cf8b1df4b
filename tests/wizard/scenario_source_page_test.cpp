// Page 1 on every window system: what it shows at first, the warnings of Next, the file choice,
// the mode switch and the refresh of every control from the settings.
#include <fstream>

#include <gtest/gtest.h>

#include "base/texts.h"
#include "base/ui_ids.h"
#include "image/image_builder.h"
#include "tests/wizard/scenario_wizard.h"
#include "wizard/logic/property_sheet.h"
#include "wizard/logic/wizard_texts.h"

namespace stb::wizard::test {
namespace {

namespace st = stb::text;

const std::vector<std::string> kSampleTypes{"allcode", "maincode", "channels", "logo",
                                            "allcode + bootloader"};

ScenarioOptions TwoPortsFirst() {
  ScenarioOptions options;
  options.portsFirst = {UnopenablePort(), UnopenablePort()};
  return options;
}

TEST(SourcePage, OpensWithItsTitleButtonsAndChoices) {
  ScenarioWizard wizard(TwoPortsFirst());
  EXPECT_EQ(wizard.Driver().WindowTitle(), st::kWindowTitle);
  const std::pair<int, std::string_view> buttons[] = {{kBtnBack, st::kBack},
                                                      {kBtnNext, st::kNext},
                                                      {kBtnFinish, st::kFinish},
                                                      {kBtnCancel, st::kCancel}};
  for (const auto& [id, caption] : buttons) {
    SCOPED_TRACE(id);
    EXPECT_EQ(wizard.Text(id), caption);
    EXPECT_TRUE(wizard.Shown(id));
  }
  EXPECT_FALSE(wizard.Enabled(kBtnBack));
  EXPECT_TRUE(wizard.Enabled(kBtnNext));
  EXPECT_FALSE(wizard.Enabled(kBtnFinish));
  EXPECT_TRUE(wizard.Enabled(kBtnCancel));

  EXPECT_EQ(wizard.Page(), 0);
  EXPECT_TRUE(wizard.Checked(kIdcUpgradeMode));
  EXPECT_FALSE(wizard.Checked(kIdcDumpMode));
  EXPECT_EQ(wizard.Text(kIdcPath), "");
  const std::vector<std::string> ports = wizard.ListEntries(kIdcPortList);
  ASSERT_EQ(ports.size(), 3u);
  EXPECT_EQ(ports.back(), wizard::text::kSimulatedReceiver);
  EXPECT_EQ(wizard.ListSelection(kIdcPortList), 0);
  EXPECT_TRUE(wizard.ListEntries(kIdcTypeList).empty());
  EXPECT_TRUE(wizard.Shown(kIdcTypeList));
  EXPECT_TRUE(wizard.Shown(kIdcTypeLabel));
  // Every control has a visible caption.
  EXPECT_EQ(wizard.Text(kIdcTypeLabel), st::kTypeLabel);
  EXPECT_EQ(wizard.Text(kIdcPortLabel), st::kPortLabel);
  EXPECT_EQ(wizard.Text(kIdcUpgradeMode), wizard::text::kUpgradeModeLabel);
  EXPECT_EQ(wizard.Text(kIdcDumpMode), wizard::text::kDumpModeLabel);
}

TEST(SourcePage, NextWarnsAndStaysWhenAChoiceIsMissing) {
  struct Case {
    const char* name;
    bool dumpMode;
    bool typedPath;  // a path in a folder that does not exist, else none
    std::string_view warning;
  };
  const Case cases[] = {
      {"upgrade without a file", false, false, st::kSpecifyFile},
      // A path typed by hand is checked as a chosen file is: this one can not be opened.
      {"upgrade with a typed path", false, true, st::kCanNotOpenFile},
      {"dump without a file", true, false, st::kSpecifyFile},
      {"dump into a missing folder", true, true, st::kCanNotOpenFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScenarioWizard wizard;
    if (c.dumpMode) {
      ASSERT_TRUE(wizard.Click(kIdcDumpMode));
    }
    if (c.typedPath) wizard.TypePath((wizard.Folder() / "nonexistent-folder" / "x.BiN").string());
    ASSERT_TRUE(wizard.Click(kBtnNext));
    ASSERT_EQ(wizard.Boxes().size(), 1u);
    EXPECT_EQ(wizard.Boxes()[0].text, c.warning);
    EXPECT_EQ(wizard.Boxes()[0].caption, st::kWarning);
    EXPECT_EQ(wizard.Boxes()[0].icon, BoxIcon::Exclamation);
    EXPECT_EQ(wizard.Page(), 0);
    // The path of a file that can not be opened is emptied.
    EXPECT_TRUE(wizard.Sheet().m_Page1.m_strPath.empty());
    EXPECT_EQ(wizard.Events(""), 0u) << "nothing reached the receiver";
  }
}

TEST(SourcePage, BrowseAsksForTheRightFileDialog) {
  ScenarioWizard wizard;
  ASSERT_TRUE(wizard.Click(kIdcBrowse));
  ASSERT_TRUE(wizard.Click(kIdcDumpMode));
  ASSERT_TRUE(wizard.Click(kIdcBrowse));
  const std::vector<FileDialogRequest>& dialogs = wizard.Driver().FileDialogs();
  ASSERT_EQ(dialogs.size(), 2u);
  EXPECT_EQ(dialogs[0].kind, FileDialogKind::Open);
  EXPECT_EQ(dialogs[1].kind, FileDialogKind::Save);
  for (const FileDialogRequest& request : dialogs) {
    EXPECT_EQ(request.filter, st::kFileFilter);
    EXPECT_EQ(request.defaultExtension, st::kDefaultExtension);
    EXPECT_TRUE(request.overwritePrompt);
  }
}

TEST(SourcePage, BrowseInUpgradeModeLoadsTheImageOrSaysWhy) {
  struct Case {
    const char* name;
    enum { Cancelled, Missing, Illegal, Valid } file;
    std::string_view box;  // empty: none
    BoxIcon icon;
    bool listFilled;
  };
  const Case cases[] = {
      {"cancelled", Case::Cancelled, {}, BoxIcon::None, false},
      {"missing file", Case::Missing, st::kCanNotOpenFile, BoxIcon::Exclamation, false},
      {"illegal image", Case::Illegal, st::kFileFormatIllegal, BoxIcon::Stop, false},
      {"valid image", Case::Valid, {}, BoxIcon::None, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScenarioWizard wizard;
    const std::string illegal = (wizard.Folder() / "text.BiN").string();
    std::ofstream(illegal) << "not an image";
    switch (c.file) {
      case Case::Cancelled:
        wizard.AnswerFileDialog(std::nullopt);
        break;
      case Case::Missing:
        wizard.AnswerFileDialog((wizard.Folder() / "gone.BiN").string());
        break;
      case Case::Illegal:
        wizard.AnswerFileDialog(illegal);
        break;
      case Case::Valid:
        wizard.AnswerFileDialog(wizard.ImagePath());
        break;
    }
    ASSERT_TRUE(wizard.Click(kIdcBrowse));
    if (c.box.empty()) {
      EXPECT_TRUE(wizard.Boxes().empty());
    } else {
      ASSERT_EQ(wizard.Boxes().size(), 1u);
      EXPECT_EQ(wizard.Boxes()[0].text, c.box);
      EXPECT_EQ(wizard.Boxes()[0].icon, c.icon);
    }
    if (c.listFilled) {
      EXPECT_EQ(wizard.ListEntries(kIdcTypeList), kSampleTypes);
      EXPECT_EQ(wizard.ListSelection(kIdcTypeList), 0);
      EXPECT_EQ(wizard.Text(kIdcPath), wizard.ImagePath());
    } else {
      // Failures refresh nothing: the list and the path box stay as they were.
      EXPECT_TRUE(wizard.ListEntries(kIdcTypeList).empty());
      EXPECT_EQ(wizard.Text(kIdcPath), "");
    }
    EXPECT_EQ(wizard.Sheet().m_Page1.m_strPath.empty(),
              c.file != Case::Illegal && c.file != Case::Valid);
  }
}

TEST(SourcePage, APathEditedByHandIsCheckedAtNextAsAChosenFileIs) {
  ScenarioWizard wizard;
  wizard.ChooseUpgrade(2);

  // Another file in the path box: not an image. Nothing of it is sent; the user is told why.
  const std::string random = (wizard.Folder() / "random.BiN").string();
  const std::vector<std::uint8_t> noise = PseudoRandomBytes(97 * 1024, 5);
  std::ofstream(random, std::ios::binary)
      .write(reinterpret_cast<const char*>(noise.data()),
             static_cast<std::streamsize>(noise.size()));
  wizard.TypePath(random);
  ASSERT_TRUE(wizard.Click(kBtnNext));
  ASSERT_EQ(wizard.Boxes().size(), 1u);
  EXPECT_EQ(wizard.Boxes()[0].text, st::kFileFormatIllegal);
  EXPECT_EQ(wizard.Boxes()[0].icon, BoxIcon::Stop);
  EXPECT_EQ(wizard.Page(), 0);
  EXPECT_EQ(wizard.Events(""), 0u) << "nothing reached the receiver";
  ASSERT_TRUE(wizard.Click(kBtnNext));  // and pressing on changes nothing
  EXPECT_EQ(wizard.Boxes().size(), 2u);
  EXPECT_EQ(wizard.Page(), 0);

  // Another image: its own types are listed, and the user goes on from them.
  const std::string other = (wizard.Folder() / "other.BiN").string();
  ASSERT_TRUE(CImageBuilder()
                  .BlockOfSize(0x00FF0000, "boot", 500, 1)
                  .BlockOfSize(ComplementId(0x07, 1), "kernel", 800, 2)
                  .WriteTo(other));
  wizard.TypePath(other);
  ASSERT_TRUE(wizard.Click(kBtnNext));
  EXPECT_EQ(wizard.Boxes().size(), 2u);
  EXPECT_EQ(wizard.Page(), 0);
  EXPECT_EQ(wizard.ListEntries(kIdcTypeList),
            (std::vector<std::string>{"allcode", "kernel", "allcode + bootloader"}));
  EXPECT_EQ(wizard.ListSelection(kIdcTypeList), 0);
  EXPECT_EQ(wizard.Sheet().m_nImageBlocks, 2);
  ASSERT_TRUE(wizard.Click(kBtnNext));
  EXPECT_EQ(wizard.Page(), 1);
  EXPECT_EQ(wizard.Sheet().m_Page1.m_strPath, other);
}

TEST(SourcePage, ModeSwitchHidesAndRestoresTheTypeChoice) {
  ScenarioWizard wizard;
  wizard.AnswerFileDialog(wizard.ImagePath());
  ASSERT_TRUE(wizard.Click(kIdcBrowse));
  ASSERT_TRUE(wizard.Click(kIdcDumpMode));
  EXPECT_FALSE(wizard.Shown(kIdcTypeList));
  EXPECT_FALSE(wizard.Shown(kIdcTypeLabel));
  EXPECT_TRUE(wizard.Checked(kIdcDumpMode));
  EXPECT_FALSE(wizard.Checked(kIdcUpgradeMode));
  EXPECT_EQ(wizard.Sheet().m_Page1.m_bDumpMode, 1);
  EXPECT_EQ(wizard.Sheet().m_Page1.m_bUpgradeMode, 0);
  // Browsing now chooses where the dump goes; nothing is opened yet.
  const std::string dump = (wizard.Folder() / "dump.bin").string();
  wizard.AnswerFileDialog(dump);
  ASSERT_TRUE(wizard.Click(kIdcBrowse));
  EXPECT_EQ(wizard.Text(kIdcPath), dump);
  EXPECT_FALSE(std::filesystem::exists(dump));

  ASSERT_TRUE(wizard.Click(kIdcUpgradeMode));
  EXPECT_TRUE(wizard.Shown(kIdcTypeList));
  EXPECT_TRUE(wizard.Shown(kIdcTypeLabel));
  EXPECT_EQ(wizard.ListEntries(kIdcTypeList), kSampleTypes);
  EXPECT_EQ(wizard.ListSelection(kIdcTypeList), 0);
  EXPECT_EQ(wizard.Text(kIdcPath), dump);  // a mode switch keeps the path
}

TEST(SourcePage, EveryRefreshKeepsThePortPickedAndShowsTheOtherStoredSettings) {
  ScenarioWizard wizard(TwoPortsFirst());
  // The port picked stays picked through a file choice and a mode click: on a bench of several
  // adapters, the run goes to the receiver the user chose.
  ASSERT_TRUE(wizard.ChooseListEntry(kIdcPortList, 1));
  wizard.AnswerFileDialog(wizard.ImagePath());
  ASSERT_TRUE(wizard.Click(kIdcBrowse));
  EXPECT_EQ(wizard.ListSelection(kIdcPortList), 1);

  // The type and the path typed since the last refresh are replaced by the stored ones.
  ASSERT_TRUE(wizard.ChooseListEntry(kIdcTypeList, 3));
  wizard.TypePath((wizard.Folder() / "typed" / "by-hand.BiN").string());
  ASSERT_TRUE(wizard.Click(kIdcUpgradeMode));  // the mode already set: no change, but a refresh
  EXPECT_TRUE(wizard.Checked(kIdcUpgradeMode));
  EXPECT_EQ(wizard.ListSelection(kIdcTypeList), 0);
  EXPECT_EQ(wizard.Text(kIdcPath), wizard.ImagePath());
  EXPECT_EQ(wizard.ListSelection(kIdcPortList), 1);

  ASSERT_TRUE(wizard.Click(kIdcDumpMode));
  ASSERT_TRUE(wizard.Click(kIdcUpgradeMode));
  EXPECT_EQ(wizard.ListSelection(kIdcPortList), 1);
  EXPECT_EQ(wizard.Sheet().m_Page1.m_nPort, 1);
}

TEST(SourcePage, EscapeActsAsCancel) {
  ScenarioWizard wizard;
  wizard.PressKey(Key::Escape);
  EXPECT_EQ(wizard.Result(), WizardResult::Cancelled);
  EXPECT_FALSE(wizard.WindowShown());
}

}  // namespace
}  // namespace stb::wizard::test
