// Page 1: what it shows at first, the warnings of Next, the file choice, the mode switch and the
// refresh of every control from the settings.
#include <fstream>

#include <QTest>

#include <gtest/gtest.h>

#include "base/texts.h"
#include "base/ui_ids.h"
#include "image/image_builder.h"
#include "serial/port_list.h"
#include "tests/wizard/wizard_harness.h"
#include "wizard/logic/property_sheet.h"
#include "wizard/logic/wizard_texts.h"
#include "wizard/qt/sheet_window.h"

namespace stb::wizard::test {
namespace {

QString Q(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

const QStringList kSampleTypes{"allcode", "maincode", "channels", "logo", "allcode + bootloader"};

HarnessOptions TwoPorts() {
  HarnessOptions options;
  options.ports = {{"/dev/ttyUSB0", "usb-adapter"}, {"/dev/ttyS0", ""}};
  return options;
}

TEST(SourcePage, OpensWithItsTitleButtonsAndChoices) {
  WizardHarness wizard(TwoPorts());
  EXPECT_EQ(wizard.Window().windowTitle(), Q(stb::text::kWindowTitle));
  const std::pair<int, std::string_view> buttons[] = {{kBtnBack, stb::text::kBack},
                                                      {kBtnNext, stb::text::kNext},
                                                      {kBtnFinish, stb::text::kFinish},
                                                      {kBtnCancel, stb::text::kCancel}};
  for (const auto& [id, caption] : buttons) {
    SCOPED_TRACE(id);
    EXPECT_EQ(wizard.Text(id), Q(caption));
    EXPECT_TRUE(wizard.Shown(id));
  }
  EXPECT_FALSE(wizard.Enabled(kBtnBack));
  EXPECT_TRUE(wizard.Enabled(kBtnNext));
  EXPECT_FALSE(wizard.Enabled(kBtnFinish));
  EXPECT_TRUE(wizard.Enabled(kBtnCancel));

  EXPECT_EQ(wizard.Page(), 0);
  EXPECT_TRUE(wizard.Checked(kIdcUpgradeMode));
  EXPECT_FALSE(wizard.Checked(kIdcDumpMode));
  EXPECT_EQ(wizard.Text(kIdcPath), QString());
  EXPECT_EQ(wizard.ListEntries(kIdcPortList),
            (QStringList{"/dev/ttyUSB0 (usb-adapter)", "/dev/ttyS0",
                         Q(wizard::text::kSimulatedReceiver)}));
  EXPECT_EQ(wizard.ListSelection(kIdcPortList), 0);
  EXPECT_TRUE(wizard.ListEntries(kIdcTypeList).isEmpty());
  EXPECT_TRUE(wizard.Shown(kIdcTypeList));
  EXPECT_TRUE(wizard.Shown(kIdcTypeLabel));
  // Every control has a visible caption.
  EXPECT_EQ(wizard.Text(kIdcTypeLabel), Q(stb::text::kTypeLabel));
  EXPECT_EQ(wizard.Text(kIdcPortLabel), Q(stb::text::kPortLabel));
  EXPECT_EQ(wizard.Text(kIdcUpgradeMode), Q(wizard::text::kUpgradeModeLabel));
  EXPECT_EQ(wizard.Text(kIdcDumpMode), Q(wizard::text::kDumpModeLabel));
}

TEST(SourcePage, NextWarnsAndStaysWhenAChoiceIsMissing) {
  struct Case {
    const char* name;
    bool dumpMode;
    const char* typedPath;  // null: none
    std::string_view warning;
    bool pathEmptied;
  };
  const Case cases[] = {
      {"upgrade without a file", false, nullptr, stb::text::kSpecifyFile, false},
      // A path typed by hand is checked as a chosen file is: this one can not be opened.
      {"upgrade with a typed path", false, "/nonexistent-folder/some.BiN",
       stb::text::kCanNotOpenFile, true},
      {"dump without a file", true, nullptr, stb::text::kSpecifyFile, false},
      {"dump into a missing folder", true, "/nonexistent-folder/dump.bin",
       stb::text::kCanNotOpenFile, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WizardHarness wizard;
    if (c.dumpMode) wizard.Click(kIdcDumpMode);
    if (c.typedPath != nullptr) wizard.TypePath(c.typedPath);
    wizard.Click(kBtnNext);
    ASSERT_EQ(wizard.Boxes().size(), 1u);
    EXPECT_EQ(wizard.Boxes()[0].text, Q(c.warning));
    EXPECT_EQ(wizard.Boxes()[0].title, Q(stb::text::kWarning));
    EXPECT_EQ(wizard.Boxes()[0].icon, QMessageBox::Warning);
    EXPECT_EQ(wizard.Page(), 0);
    EXPECT_EQ(wizard.Sheet().m_Page1.m_strPath.empty(), c.pathEmptied || c.typedPath == nullptr);
    EXPECT_EQ(wizard.Receiver(), nullptr);  // nothing was started
  }
}

TEST(SourcePage, BrowseAsksForTheRightFileDialog) {
  WizardHarness wizard;
  wizard.Click(kIdcBrowse);
  wizard.Click(kIdcDumpMode);
  wizard.Click(kIdcBrowse);
  ASSERT_EQ(wizard.FileDialogs().size(), 2u);
  EXPECT_EQ(wizard.FileDialogs()[0].kind, FileDialogKind::Open);
  EXPECT_EQ(wizard.FileDialogs()[1].kind, FileDialogKind::Save);
  for (const FileDialogRequest& request : wizard.FileDialogs()) {
    EXPECT_EQ(request.filter, stb::text::kFileFilter);
    EXPECT_EQ(request.defaultExtension, stb::text::kDefaultExtension);
    EXPECT_TRUE(request.overwritePrompt);
  }
}

TEST(SourcePage, BrowseInUpgradeModeLoadsTheImageOrSaysWhy) {
  struct Case {
    const char* name;
    enum { Cancelled, Missing, Illegal, Valid } file;
    std::string_view box;  // empty: none
    QMessageBox::Icon icon;
    bool listFilled;
  };
  const Case cases[] = {
      {"cancelled", Case::Cancelled, {}, QMessageBox::NoIcon, false},
      {"missing file", Case::Missing, stb::text::kCanNotOpenFile, QMessageBox::Warning, false},
      {"illegal image", Case::Illegal, stb::text::kFileFormatIllegal, QMessageBox::Critical, false},
      {"valid image", Case::Valid, {}, QMessageBox::NoIcon, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WizardHarness wizard;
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
    wizard.Click(kIdcBrowse);
    if (c.box.empty()) {
      EXPECT_TRUE(wizard.Boxes().empty());
    } else {
      ASSERT_EQ(wizard.Boxes().size(), 1u);
      EXPECT_EQ(wizard.Boxes()[0].text, Q(c.box));
      EXPECT_EQ(wizard.Boxes()[0].icon, c.icon);
    }
    if (c.listFilled) {
      EXPECT_EQ(wizard.ListEntries(kIdcTypeList), kSampleTypes);
      EXPECT_EQ(wizard.ListSelection(kIdcTypeList), 0);
      EXPECT_EQ(wizard.Text(kIdcPath).toStdString(), wizard.ImagePath());
    } else {
      // Failures refresh nothing: the list and the path box stay as they were.
      EXPECT_TRUE(wizard.ListEntries(kIdcTypeList).isEmpty());
      EXPECT_EQ(wizard.Text(kIdcPath), QString());
    }
    EXPECT_EQ(wizard.Sheet().m_Page1.m_strPath.empty(),
              c.file != Case::Illegal && c.file != Case::Valid);
  }
}

TEST(SourcePage, APathEditedByHandIsCheckedAtNextAsAChosenFileIs) {
  WizardHarness wizard;
  wizard.AnswerFileDialog(wizard.ImagePath());
  wizard.Click(kIdcBrowse);
  wizard.ChooseListEntry(kIdcTypeList, 2);

  // Another file in the path box: not an image. Nothing of it is sent; the user is told why.
  const std::string random = (wizard.Folder() / "random.BiN").string();
  const std::vector<std::uint8_t> noise = PseudoRandomBytes(97 * 1024, 5);
  std::ofstream(random, std::ios::binary)
      .write(reinterpret_cast<const char*>(noise.data()),
             static_cast<std::streamsize>(noise.size()));
  wizard.TypePath(random);
  wizard.Click(kBtnNext);
  ASSERT_EQ(wizard.Boxes().size(), 1u);
  EXPECT_EQ(wizard.Boxes()[0].text, Q(stb::text::kFileFormatIllegal));
  EXPECT_EQ(wizard.Boxes()[0].icon, QMessageBox::Critical);
  EXPECT_EQ(wizard.Page(), 0);
  EXPECT_EQ(wizard.Receiver(), nullptr);  // nothing was started
  wizard.Click(kBtnNext);                 // and pressing on changes nothing
  EXPECT_EQ(wizard.Boxes().size(), 2u);
  EXPECT_EQ(wizard.Page(), 0);

  // Another image: its own types are listed, and the user goes on from them.
  const std::string other = (wizard.Folder() / "other.BiN").string();
  ASSERT_TRUE(CImageBuilder()
                  .BlockOfSize(0x00FF0000, "boot", 500, 1)
                  .BlockOfSize(ComplementId(0x07, 1), "kernel", 800, 2)
                  .WriteTo(other));
  wizard.TypePath(other);
  wizard.Click(kBtnNext);
  EXPECT_EQ(wizard.Boxes().size(), 2u);
  EXPECT_EQ(wizard.Page(), 0);
  EXPECT_EQ(wizard.ListEntries(kIdcTypeList),
            (QStringList{"allcode", "kernel", "allcode + bootloader"}));
  EXPECT_EQ(wizard.ListSelection(kIdcTypeList), 0);
  EXPECT_EQ(wizard.Sheet().m_nImageBlocks, 2);
  wizard.Click(kBtnNext);
  EXPECT_EQ(wizard.Page(), 1);
  EXPECT_EQ(wizard.Sheet().m_Page1.m_strPath, other);
}

TEST(SourcePage, ModeSwitchHidesAndRestoresTheTypeChoice) {
  WizardHarness wizard;
  wizard.AnswerFileDialog(wizard.ImagePath());
  wizard.Click(kIdcBrowse);
  wizard.Click(kIdcDumpMode);
  EXPECT_FALSE(wizard.Shown(kIdcTypeList));
  EXPECT_FALSE(wizard.Shown(kIdcTypeLabel));
  EXPECT_TRUE(wizard.Checked(kIdcDumpMode));
  EXPECT_FALSE(wizard.Checked(kIdcUpgradeMode));
  EXPECT_EQ(wizard.Sheet().m_Page1.m_bDumpMode, 1);
  EXPECT_EQ(wizard.Sheet().m_Page1.m_bUpgradeMode, 0);
  // Browsing now chooses where the dump goes; nothing is opened yet.
  const std::string dump = (wizard.Folder() / "dump.bin").string();
  wizard.AnswerFileDialog(dump);
  wizard.Click(kIdcBrowse);
  EXPECT_EQ(wizard.Text(kIdcPath).toStdString(), dump);
  EXPECT_FALSE(std::filesystem::exists(dump));

  wizard.Click(kIdcUpgradeMode);
  EXPECT_TRUE(wizard.Shown(kIdcTypeList));
  EXPECT_TRUE(wizard.Shown(kIdcTypeLabel));
  EXPECT_EQ(wizard.ListEntries(kIdcTypeList), kSampleTypes);
  EXPECT_EQ(wizard.ListSelection(kIdcTypeList), 0);
  EXPECT_EQ(wizard.Text(kIdcPath).toStdString(), dump);  // a mode switch keeps the path
}

TEST(SourcePage, EveryRefreshKeepsThePortPickedAndShowsTheOtherStoredSettings) {
  WizardHarness wizard(TwoPorts());
  // The port picked stays picked through a file choice and a mode click: on a bench of several
  // adapters, the run goes to the receiver the user chose.
  wizard.ChooseListEntry(kIdcPortList, 1);
  wizard.AnswerFileDialog(wizard.ImagePath());
  wizard.Click(kIdcBrowse);
  EXPECT_EQ(wizard.ListSelection(kIdcPortList), 1);

  // The type and the path typed since the last refresh are replaced by the stored ones.
  wizard.ChooseListEntry(kIdcTypeList, 3);
  wizard.TypePath("/typed/by/hand.BiN");
  wizard.Click(kIdcUpgradeMode);  // the mode already set: no change, but a refresh
  EXPECT_TRUE(wizard.Checked(kIdcUpgradeMode));
  EXPECT_EQ(wizard.ListSelection(kIdcTypeList), 0);
  EXPECT_EQ(wizard.Text(kIdcPath).toStdString(), wizard.ImagePath());
  EXPECT_EQ(wizard.ListSelection(kIdcPortList), 1);

  wizard.Click(kIdcDumpMode);
  wizard.Click(kIdcUpgradeMode);
  EXPECT_EQ(wizard.ListSelection(kIdcPortList), 1);
  EXPECT_EQ(wizard.Sheet().m_Page1.m_nPort, 1);
}

}  // namespace
}  // namespace stb::wizard::test

namespace stb::wizard::test {
namespace {

TEST(SourcePage, ThePortListFollowsThePortsKeepingTheChosenOne) {
  WizardHarness wizard(TwoPorts());
  const QString simulated = Q(text::kSimulatedReceiver);
  wizard.ChooseListEntry(kIdcPortList, 1);  // /dev/ttyS0
  // An adapter plugged in before it: the choice moves with its port.
  wizard.SetMachinePorts(
      {{"/dev/ttyACM0", "usb-modem"}, {"/dev/ttyUSB0", "usb-adapter"}, {"/dev/ttyS0", ""}});
  ASSERT_TRUE(wizard.WaitFor([&] { return wizard.ListEntries(kIdcPortList).size() == 4; }));
  EXPECT_EQ(wizard.ListEntries(kIdcPortList),
            (QStringList{"/dev/ttyACM0 (usb-modem)", "/dev/ttyUSB0 (usb-adapter)", "/dev/ttyS0",
                         simulated}));
  EXPECT_EQ(wizard.ListSelection(kIdcPortList), 2);
  // Back from page 2 the page shows the port as its settings keep it.
  EXPECT_EQ(wizard.Sheet().m_Page1.m_nPort, 2);

  // The chosen port gone: no port is chosen, rather than another receiver's.
  wizard.SetMachinePorts({{"/dev/ttyACM0", "usb-modem"}});
  ASSERT_TRUE(wizard.WaitFor([&] { return wizard.ListEntries(kIdcPortList).size() == 2; }));
  EXPECT_EQ(wizard.ListSelection(kIdcPortList), -1);

  // The simulated receiver stays chosen whatever comes and goes.
  wizard.ChooseListEntry(kIdcPortList, 1);
  wizard.SetMachinePorts({});
  ASSERT_TRUE(wizard.WaitFor([&] { return wizard.ListEntries(kIdcPortList).size() == 1; }));
  EXPECT_EQ(wizard.ListSelection(kIdcPortList), 0);
  EXPECT_EQ(wizard.ListEntries(kIdcPortList), QStringList{simulated});
}

TEST(SourcePage, EscapeActsAsCancel) {
  WizardHarness wizard;
  QTest::keyClick(&wizard.Window(), Qt::Key_Escape);
  EXPECT_EQ(wizard.Result(), WizardResult::Cancelled);
  EXPECT_FALSE(wizard.Window().isVisible());
}

}  // namespace
}  // namespace stb::wizard::test
