// The keyboard on every window system: Enter is Next where Next is enabled and nothing elsewhere,
// Escape is Cancel where Cancel is enabled, Alt and the underlined letter reach the buttons and
// fields, Tab runs in reading order.
#include <gtest/gtest.h>

#include "base/texts.h"
#include "base/ui_ids.h"
#include "base/worker.h"
#include "tests/wizard/scenario_wizard.h"
#include "wizard/logic/mnemonics.h"
#include "wizard/logic/property_sheet.h"
#include "wizard/logic/wizard_texts.h"

namespace stb::wizard::test {
namespace {

namespace st = stb::text;

// The letter Alt reaches a text by.
char32_t LetterOf(std::string_view text) {
  const std::optional<char32_t> letter = MnemonicLetter(text);
  EXPECT_TRUE(letter.has_value()) << text << " has no letter";
  return letter.value_or(U'?');
}

// A pressed button may act a moment later (Qt lets it be seen pressed first).
constexpr auto kButtonAct = 5s;
// How long a key that must change nothing is given to change something.
constexpr auto kNothing = 300ms;

// Tab from the path box on, until the focus comes back to it (at most a lap and a half).
std::vector<int> TabLap(ScenarioWizard& wizard) {
  wizard.PressAlt(LetterOf(st::kFileLabel));
  std::vector<int> lap{wizard.Focused()};
  for (int i = 0; i < 15; ++i) {
    wizard.PressKey(Key::Tab);
    if (wizard.Focused() == lap.front()) break;
    lap.push_back(wizard.Focused());
  }
  return lap;
}

TEST(WizardKeyboard, EnterIsNextOnlyWhereNextIsEnabled) {
  ScenarioOptions options;
  options.receiver.paced = true;
  options.image = LongImage();
  ScenarioWizard wizard(options);
  wizard.ChooseUpgrade(0);
  // Page 1: Enter goes on, also with the keyboard on Cancel.
  wizard.PressAlt(LetterOf(st::kTypeLabel));
  for (int i = 0; i < 10 && wizard.Focused() != kBtnCancel; ++i) wizard.PressKey(Key::Tab);
  ASSERT_EQ(wizard.Focused(), kBtnCancel);
  wizard.PressKey(Key::Enter);
  ASSERT_EQ(wizard.Page(), 1);

  // During the transfer nothing but Cancel is enabled: Enter does nothing, the run goes on.
  ASSERT_TRUE(wizard.WaitFor(
      [&] {
        return wizard.Sheet().m_Page2.m_bTransferring == 1 &&
               wizard.Progress(kIdcLoadProgress) >= 5;
      },
      60s));
  wizard.PressKey(Key::Enter);
  wizard.WaitFor([] { return false; }, kNothing);
  EXPECT_FALSE(wizard.Result().has_value());
  EXPECT_EQ(wizard.Page(), 1);
  EXPECT_EQ(wizard.Events("abort"), 0u);
  ASSERT_TRUE(wizard.Click(kBtnCancel));
  EXPECT_EQ(wizard.Result(), WizardResult::Cancelled);
}

TEST(WizardKeyboard, TheKeyboardNeverFallsToCancel) {
  ScenarioOptions options;
  options.receiver.paced = true;
  options.image = LongImage();
  ScenarioWizard wizard(options);
  wizard.ChooseUpgrade(0);
  // The keyboard on Next, which the run disables: it moves on, but not to Cancel, so neither
  // Enter nor Space breaks into the run.
  wizard.PressAlt(LetterOf(st::kTypeLabel));
  for (int i = 0; i < 10 && wizard.Focused() != kBtnNext; ++i) wizard.PressKey(Key::Tab);
  ASSERT_EQ(wizard.Focused(), kBtnNext);
  wizard.PressKey(Key::Enter);
  ASSERT_EQ(wizard.Page(), 1);
  ASSERT_TRUE(wizard.WaitFor([&] { return wizard.Progress(kIdcLoadProgress) >= 5; }, 60s));
  EXPECT_NE(wizard.Focused(), kBtnCancel);
  for (Key key : {Key::Enter, Key::Space}) wizard.PressKey(key);
  wizard.WaitFor([] { return false; }, kNothing);
  EXPECT_FALSE(wizard.Result().has_value());
  EXPECT_TRUE(wizard.Sheet().m_pWorker && wizard.Sheet().m_pWorker->Running());
  EXPECT_EQ(wizard.Events("abort"), 0u);
  ASSERT_TRUE(wizard.Click(kBtnCancel));
}

TEST(WizardKeyboard, AfterAFailureEnterWaitsAndBackLeadsToANextThatGoesOn) {
  ScenarioWizard wizard;
  wizard.ChooseUpgrade(1);  // one block on an erased receiver: refused
  ASSERT_TRUE(wizard.Click(kBtnNext));
  ASSERT_TRUE(wizard.WaitFor(
      [&] { return wizard.Enabled(kBtnBack) && !wizard.Sheet().m_pWorker->Running(); }, 30s));
  // Back and Cancel are enabled, Next is not: Enter does nothing.
  wizard.PressKey(Key::Enter);
  EXPECT_FALSE(wizard.Result().has_value());
  EXPECT_EQ(wizard.Page(), 1);
  // Back by its letter; on page 1 Enter is Next again, with the settings kept.
  wizard.PressAlt(LetterOf(st::kBack));
  ASSERT_TRUE(wizard.WaitFor([&] { return wizard.Page() == 0; }, kButtonAct));
  EXPECT_EQ(wizard.Text(kIdcPath), wizard.ImagePath());
  ASSERT_TRUE(wizard.ChooseListEntry(kIdcTypeList, 0));
  wizard.PressKey(Key::Enter);
  EXPECT_EQ(wizard.Page(), 1);
  EXPECT_FALSE(wizard.Result().has_value());
  EXPECT_TRUE(wizard.WaitFor([&] { return wizard.Page() == 2; }, 30s));
}

TEST(WizardKeyboard, EscapeIsCancelOnlyWhereCancelIsEnabled) {
  ScenarioWizard wizard;
  ASSERT_TRUE(wizard.Click(kIdcDumpMode));
  wizard.TypePath((wizard.Folder() / "flash.bin").string());
  wizard.PressKey(Key::Enter);
  ASSERT_EQ(wizard.Page(), 1);
  ASSERT_TRUE(wizard.WaitFor(
      [&] { return wizard.Shown(kIdcLoadDone) && !wizard.Enabled(kBtnCancel); }, 60s));
  wizard.PressKey(Key::Escape);
  wizard.PressAlt(LetterOf(st::kCancel));
  wizard.WaitFor([] { return false; }, kNothing);
  EXPECT_FALSE(wizard.Result().has_value());
  // Finish by its letter.
  wizard.PressAlt(LetterOf(st::kFinish));
  EXPECT_TRUE(wizard.WaitFor([&] { return wizard.Result().has_value(); }, kButtonAct));
  EXPECT_EQ(wizard.Result(), WizardResult::Finished);
}

TEST(WizardKeyboard, LettersReachTheButtonsAndFieldsAndNeverTypeIntoThePath) {
  ScenarioWizard wizard;
  struct Field {
    std::string_view label;
    int control;
  };
  for (const Field& f : {Field{st::kFileLabel, kIdcPath}, Field{st::kPortLabel, kIdcPortList},
                         Field{st::kTypeLabel, kIdcTypeList}}) {
    wizard.PressAlt(LetterOf(f.label));
    EXPECT_EQ(wizard.Focused(), f.control) << f.label;
  }
  // The modes by theirs.
  wizard.PressAlt(LetterOf(wizard::text::kDumpModeLabel));
  EXPECT_TRUE(wizard.WaitFor([&] { return !wizard.Shown(kIdcTypeList); }, kButtonAct));
  EXPECT_TRUE(wizard.Checked(kIdcDumpMode));
  wizard.PressAlt(LetterOf(wizard::text::kUpgradeModeLabel));
  EXPECT_TRUE(wizard.WaitFor([&] { return wizard.Shown(kIdcTypeList); }, kButtonAct));
  EXPECT_TRUE(wizard.Checked(kIdcUpgradeMode));

  // Letters with Alt in the path box change nothing in it, also those no control has.
  wizard.AnswerFileDialog(wizard.ImagePath());
  ASSERT_TRUE(wizard.Click(kIdcBrowse));
  wizard.PressAlt(LetterOf(st::kFileLabel));
  ASSERT_EQ(wizard.Focused(), kIdcPath);
  for (char32_t letter : {U'b', U'd', U'n', U'ф', U'ї'}) wizard.PressAlt(letter);
  EXPECT_EQ(wizard.Text(kIdcPath), wizard.ImagePath());
  EXPECT_EQ(wizard.Page(), 0);

  // Back's letter while Back is disabled does nothing; Next's goes on.
  wizard.PressAlt(LetterOf(st::kBack));
  wizard.WaitFor([] { return false; }, kNothing);
  EXPECT_EQ(wizard.Page(), 0);
  wizard.PressAlt(LetterOf(st::kNext));
  EXPECT_TRUE(wizard.WaitFor([&] { return wizard.Page() == 1; }, kButtonAct));
  // The texts are the written ones; only a letter of each is underlined.
  EXPECT_EQ(wizard.Text(kBtnBack), st::kBack);
  EXPECT_EQ(wizard.Text(kBtnNext), st::kNext);
  EXPECT_EQ(wizard.Text(kBtnFinish), st::kFinish);
  EXPECT_EQ(wizard.Text(kBtnCancel), st::kCancel);
  EXPECT_EQ(wizard.Text(kIdcPortLabel), st::kPortLabel);
  EXPECT_EQ(wizard.Text(kIdcUpgradeMode), wizard::text::kUpgradeModeLabel);
}

TEST(WizardKeyboard, TabRunsInReadingOrder) {
  ScenarioWizard wizard;
  // Page 1 at first: top to bottom, left to right, then the wizard buttons that are enabled.
  EXPECT_EQ(TabLap(wizard), (std::vector<int>{kIdcPath, kIdcBrowse, kIdcPortList, kIdcTypeList,
                                              kIdcUpgradeMode, kBtnNext, kBtnCancel}));
  // In dump mode the type's list is hidden; the modes are entered at the mode chosen.
  ASSERT_TRUE(wizard.Click(kIdcDumpMode));
  EXPECT_EQ(TabLap(wizard), (std::vector<int>{kIdcPath, kIdcBrowse, kIdcPortList, kIdcDumpMode,
                                              kBtnNext, kBtnCancel}));
}

}  // namespace
}  // namespace stb::wizard::test
