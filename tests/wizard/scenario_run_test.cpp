// Whole runs against the scenario's receiver, on every window system: receiver after receiver with
// every state and text the wizard gives them, a dump, the state each kind of failure leaves the
// wizard in, and Back after each failure.
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "base/texts.h"
#include "base/ui_ids.h"
#include "base/worker.h"
#include "image/image_builder.h"
#include "tests/wizard/scenario_wizard.h"
#include "wizard/logic/dialogs.h"
#include "wizard/logic/property_sheet.h"
#include "wizard/logic/wizard_texts.h"

namespace stb::wizard::test {
namespace {

namespace st = stb::text;

std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Buttons {
  bool back, next, finish, cancel;
  bool operator==(const Buttons&) const = default;
};

Buttons ButtonsOf(ScenarioWizard& wizard) {
  return {wizard.Enabled(kBtnBack), wizard.Enabled(kBtnNext), wizard.Enabled(kBtnFinish),
          wizard.Enabled(kBtnCancel)};
}

void ExpectButtons(ScenarioWizard& wizard, Buttons expected) {
  const Buttons seen = ButtonsOf(wizard);
  EXPECT_EQ(seen.back, expected.back) << "Back";
  EXPECT_EQ(seen.next, expected.next) << "Next";
  EXPECT_EQ(seen.finish, expected.finish) << "Finish";
  EXPECT_EQ(seen.cancel, expected.cancel) << "Cancel";
  for (int id : {kBtnBack, kBtnNext, kBtnFinish, kBtnCancel})
    EXPECT_TRUE(wizard.Shown(id)) << id << " is on view on every page, enabled or not";
}

// Page 3 as the user sees it, looked at every few milliseconds: also while the wizard pauses after
// a burn in a loop of its own.
class FlashPageWatch {
 public:
  explicit FlashPageWatch(ScenarioWizard& wizard)
      : m_wizard(wizard),
        m_watch(wizard.Driver().Watch(
            [this] {
              Look();
              return false;
            },
            [] {})) {}

  int Successes() const { return m_successes; }
  const std::vector<std::string>& Problems() const { return m_problems; }

 private:
  void Look() {
    if (m_wizard.Page() != 2) {
      m_counted = false;
      return;
    }
    if (!m_wizard.Shown(kIdcBurnSucceeded)) {
      // The burn runs: no button, the notice on view.
      if (ButtonsOf(m_wizard) != Buttons{false, false, false, false})
        m_problems.push_back("a button is enabled during the burn");
      if (!m_wizard.Shown(kIdcBurnNotice) || m_wizard.Shown(kIdcBurnFailed))
        m_problems.push_back("the burn shows the wrong texts");
      return;
    }
    if (m_counted || !m_wizard.Frozen()) return;
    // The burn succeeded and the wizard pauses after the reboot.
    m_counted = true;
    ++m_successes;
    if (m_wizard.Text(kIdcBurnSucceeded) != st::kBurnSucceeded ||
        m_wizard.Text(kIdcBurnPercent) != "100%" || m_wizard.Progress(kIdcBurnProgress) != 100 ||
        m_wizard.Shown(kIdcBurnFailed))
      m_problems.push_back("the success is not shown: its text, 100% and a full bar");
    if (ButtonsOf(m_wizard) != Buttons{false, false, false, false})
      m_problems.push_back("a button is enabled during the pause after the burn");
    if (!m_wizard.Shown(kIdcPauseStatus))
      m_problems.push_back("the pause after the burn shows no status line");
    // The pause takes no input: a click on Finish, where a hand could make it, changes nothing.
    m_wizard.Click(kBtnFinish);
    if (m_wizard.Result() || m_wizard.Page() != 2)
      m_problems.push_back("Finish was taken during the pause");
  }

  ScenarioWizard& m_wizard;
  int m_successes = 0;
  bool m_counted = false;
  std::vector<std::string> m_problems;
  std::unique_ptr<IWatch> m_watch;
};

TEST(WizardRun, UpgradesReceiverAfterReceiverUntilCancelled) {
  ScenarioWizard wizard;
  // Page 1 at first display.
  EXPECT_EQ(wizard.Driver().WindowTitle(), st::kWindowTitle);
  EXPECT_EQ(wizard.Text(kBtnBack), st::kBack);
  EXPECT_EQ(wizard.Text(kBtnNext), st::kNext);
  EXPECT_EQ(wizard.Text(kBtnFinish), st::kFinish);
  EXPECT_EQ(wizard.Text(kBtnCancel), st::kCancel);
  EXPECT_EQ(wizard.Page(), 0);
  ExpectButtons(wizard, {false, true, false, true});
  EXPECT_TRUE(wizard.Checked(kIdcUpgradeMode));
  EXPECT_FALSE(wizard.Checked(kIdcDumpMode));
  EXPECT_EQ(wizard.Text(kIdcPath), "");
  EXPECT_EQ(wizard.ListSelection(kIdcPortList), 0);
  EXPECT_TRUE(wizard.ListEntries(kIdcTypeList).empty());
  EXPECT_TRUE(wizard.Shown(kIdcTypeList));

  wizard.ChooseUpgrade(0);
  ASSERT_EQ(wizard.Driver().FileDialogs().size(), 1u);
  EXPECT_EQ(wizard.Driver().FileDialogs()[0].kind, FileDialogKind::Open);
  EXPECT_EQ(wizard.Driver().FileDialogs()[0].filter, st::kFileFilter);
  ASSERT_FALSE(wizard.ListEntries(kIdcTypeList).empty());
  EXPECT_EQ(wizard.ListEntries(kIdcTypeList).front(), st::kAllcode);
  EXPECT_EQ(wizard.Text(kIdcPath), wizard.ImagePath());

  FlashPageWatch flashPage(wizard);
  ASSERT_TRUE(wizard.Click(kBtnNext));
  // Page 2 as its activation leaves it, before the worker has started.
  ASSERT_EQ(wizard.Page(), 1);
  ExpectButtons(wizard, {false, false, false, true});
  for (int id :
       {kIdcPortCheck, kIdcPortCheckDone, kIdcInfoCheck, kIdcInfoCheckDone, kIdcLoadLabel,
        kIdcLoadDone, kIdcLoadProgress, kIdcLoadPercent, kIdcBurnWarning, kIdcTransferFailed})
    EXPECT_FALSE(wizard.Shown(id)) << id;
  EXPECT_EQ(wizard.Text(kIdcLoadLabel), st::kUnloading);

  ASSERT_TRUE(wizard.WaitFor([&] { return flashPage.Successes() == 1; }, 60s));
  // Then by itself on page 2 with the next receiver, with the same settings.
  ASSERT_TRUE(
      wizard.WaitFor([&] { return wizard.Page() == 1 && wizard.Shown(kIdcPortCheckDone); }, 30s));
  ASSERT_TRUE(wizard.WaitFor([&] { return flashPage.Successes() == 2; }, 60s));
  ASSERT_TRUE(
      wizard.WaitFor([&] { return wizard.Page() == 1 && wizard.Shown(kIdcPortCheck); }, 30s));
  EXPECT_EQ(flashPage.Problems(), std::vector<std::string>{});
  EXPECT_FALSE(wizard.Result().has_value());
  EXPECT_EQ(wizard.Events("burn done"), 2u);
  EXPECT_EQ(wizard.Events("reboot"), 2u);

  // What the receiver holds now is the image.
  const std::vector<std::uint8_t> image = SampleImage();
  const std::vector<std::uint8_t> flash = wizard.Receiver().Flash();
  ASSERT_GE(flash.size(), image.size());
  EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin()));

  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(wizard.Click(kBtnCancel));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_EQ(wizard.Result(), WizardResult::Cancelled);
  EXPECT_FALSE(wizard.WindowShown());
  EXPECT_EQ(wizard.Sheet().m_pWorker, nullptr);
  EXPECT_FALSE(wizard.Sheet().m_Port.IsOpen());
}

TEST(WizardRun, DumpsTheFlashIntoTheChosenFile) {
  ScenarioOptions options;
  options.receiver.flash = PseudoRandomBytes(64 * 1024, 7);  // the rest stays erased
  ScenarioWizard wizard(options);
  const std::string dump = (wizard.Folder() / "flash.bin").string();
  ASSERT_TRUE(wizard.Click(kIdcDumpMode));
  EXPECT_TRUE(wizard.Checked(kIdcDumpMode));
  EXPECT_FALSE(wizard.Shown(kIdcTypeLabel));
  EXPECT_FALSE(wizard.Shown(kIdcTypeList));
  wizard.AnswerFileDialog(dump);
  ASSERT_TRUE(wizard.Click(kIdcBrowse));
  ASSERT_EQ(wizard.Driver().FileDialogs().size(), 1u);
  EXPECT_EQ(wizard.Driver().FileDialogs()[0].kind, FileDialogKind::Save);
  EXPECT_TRUE(wizard.Driver().FileDialogs()[0].overwritePrompt);
  EXPECT_EQ(wizard.Text(kIdcPath), dump);
  ASSERT_TRUE(wizard.Click(kBtnNext));
  ASSERT_EQ(wizard.Page(), 1);
  EXPECT_EQ(wizard.Text(kIdcLoadLabel), st::kUnloading);

  // The end of a dump sets its controls one call at a time: Back and Finish enabled, Next and
  // Cancel disabled by the worker's last call.
  ASSERT_TRUE(wizard.WaitFor(
      [&] {
        return wizard.Shown(kIdcLoadDone) && ButtonsOf(wizard) == Buttons{true, false, true, false};
      },
      60s));
  EXPECT_TRUE(wizard.Shown(kIdcLoadLabel));
  EXPECT_EQ(wizard.Progress(kIdcLoadProgress), 100);
  EXPECT_EQ(wizard.Text(kIdcLoadPercent), "100%");
  EXPECT_FALSE(wizard.Shown(kIdcTransferFailed));
  EXPECT_FALSE(wizard.Shown(kIdcInfoCheck));
  // The page names the file and its size.
  EXPECT_TRUE(wizard.Shown(kIdcDumpSummary));
  EXPECT_EQ(wizard.Text(kIdcDumpSummary), std::string(wizard::text::kDumpSavedTo) + dump + "\n" +
                                              std::string(wizard::text::kDumpSize) + "262144" +
                                              std::string(wizard::text::kDumpBytes) + " (256" +
                                              std::string(wizard::text::kDumpKiB) + ")");
  const std::vector<std::uint8_t> flash = wizard.Receiver().Flash();
  EXPECT_EQ(flash.size(), 256u * 1024u);
  EXPECT_TRUE(ReadFile(dump) == flash) << "the dump differs from the receiver's flash";

  // With Cancel disabled, neither the window's close button nor Escape ends the wizard.
  wizard.Driver().CloseWindow();
  wizard.PressKey(Key::Escape);
  wizard.WaitFor([] { return false; }, 100ms);
  EXPECT_TRUE(wizard.WindowShown());
  EXPECT_FALSE(wizard.Result().has_value());

  ASSERT_TRUE(wizard.Click(kBtnFinish));
  EXPECT_EQ(wizard.Result(), WizardResult::Finished);
  EXPECT_FALSE(wizard.WindowShown());
}

#if !defined(_WIN32)
// The file chosen on page 1 is replaced as the user set it up: through the symbolic link chosen,
// with the mode of the file it replaces, and only this user may read the flash while it comes in.
// (Modes and links are the POSIX side's; the Windows replace keeps the old file's attributes.)
TEST(WizardRun, ADumpReplacesTheChosenFileKeepingItsModeAndLink) {
  namespace fs = std::filesystem;
  ScenarioOptions options;
  options.receiver.paced = true;  // a dump of seconds: the file in the making can be looked at
  options.receiver.flash = PseudoRandomBytes(48 * 1024, 5);
  ScenarioWizard wizard(options);
  const fs::path keep = wizard.Folder() / "keep";
  fs::create_directory(keep);
  const std::string target = (keep / "flash.bin").string();
  std::ofstream(target) << "the earlier dump";
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const std::string link = (wizard.Folder() / "flash-link.bin").string();
  fs::create_symlink("keep/flash.bin", link);

  ASSERT_TRUE(wizard.Click(kIdcDumpMode));
  wizard.AnswerFileDialog(link);
  ASSERT_TRUE(wizard.Click(kIdcBrowse));
  ASSERT_TRUE(wizard.Click(kBtnNext));
  ASSERT_TRUE(wizard.WaitFor(
      [&] { return wizard.Shown(kIdcLoadProgress) && wizard.Progress(kIdcLoadProgress) >= 2; },
      30s));
  int partial = 0;
  for (const auto& entry : fs::directory_iterator(keep)) {
    if (entry.path().filename().string().find(".partial") == std::string::npos) continue;
    ++partial;
    EXPECT_EQ(entry.status().permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
  }
  EXPECT_EQ(partial, 1) << "the flash comes in beside the file the link leads to";
  ASSERT_TRUE(wizard.WaitFor(
      [&] { return wizard.Shown(kIdcLoadDone) && !wizard.Enabled(kBtnCancel); }, 60s));

  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadFile(target), wizard.Receiver().Flash());
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  for (const fs::path& folder : {wizard.Folder(), keep}) {
    for (const auto& entry : fs::directory_iterator(folder))
      EXPECT_EQ(entry.path().filename().string().find(".partial"), std::string::npos)
          << "left behind: " << entry.path();
  }
  ASSERT_TRUE(wizard.Click(kBtnFinish));
  EXPECT_EQ(wizard.Result(), WizardResult::Finished);
}
#endif

// One failure of each kind, and what the wizard shows afterwards.
struct FailureCase {
  const char* name;
  bool dump;
  int type;             // upgrade type position
  bool unopenablePort;  // a port that can not be opened instead of the receiver
  void (*receiver)(sim::SimConfig&);
  std::string_view box;     // the message the user sees, its first line
  std::string_view reason;  // the start of its second line, the reason; empty: none
  bool applicationBox;      // caption: the application's title rather than "Error"
  BoxIcon icon;
  int page;  // where the wizard stays
  std::vector<int> shown;
  std::vector<int> hidden;
  Buttons buttons;
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

void NoChange(sim::SimConfig&) {}

void WithOtherBlockList(sim::SimConfig& config) { config.flash = SampleImageMoved(); }

void WithSlaveDataDestroyed(sim::SimConfig& config) { config.slaveFlag = 1; }

void WithBurnError(sim::SimConfig& config) {
  config.faults.burnError = sim::BurnError{4, "00A1B2"};
}

class WizardFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(WizardFailure, EndsInItsFailureState) {
  const FailureCase& c = GetParam();
  ScenarioOptions options;
  c.receiver(options.receiver);
  if (c.unopenablePort) options.portsFirst = {UnopenablePort()};
  ScenarioWizard wizard(options);
  if (c.dump) {
    ASSERT_TRUE(wizard.Click(kIdcDumpMode));
    wizard.TypePath((wizard.Folder() / "dump.bin").string());
  } else {
    wizard.ChooseUpgrade(c.type);
  }
  ASSERT_TRUE(wizard.Click(kBtnNext));
  // The run is over once its worker has returned and its last calls are served.
  ASSERT_TRUE(wizard.WaitFor(
      [&] {
        const auto& worker = wizard.Sheet().m_pWorker;
        return wizard.Page() == c.page && worker && !worker->Running();
      },
      30s));
  wizard.WaitFor([] { return false; }, 20ms);

  ASSERT_EQ(wizard.Boxes().size(), 1u);
  const std::string& text = wizard.Boxes()[0].text;
  const std::size_t lineEnd = c.reason.empty() ? text.size() : c.box.size();
  EXPECT_EQ(text.substr(0, lineEnd), c.box);
  if (!c.reason.empty()) {
    EXPECT_EQ(text.substr(lineEnd, 1), "\n") << text;
    EXPECT_EQ(text.substr(lineEnd + 1, c.reason.size()), c.reason) << text;
  }
  EXPECT_EQ(wizard.Boxes()[0].caption, c.applicationBox ? kAppTitle : st::kError);
  EXPECT_EQ(wizard.Boxes()[0].icon, c.icon);
  for (int id : c.shown) EXPECT_TRUE(wizard.Shown(id)) << id;
  for (int id : c.hidden) EXPECT_FALSE(wizard.Shown(id)) << id;
  ExpectButtons(wizard, c.buttons);
  if (wizard.Shown(kIdcTransferFailed)) {
    EXPECT_EQ(wizard.Text(kIdcTransferFailed), st::kTransferFailed);
  }
  EXPECT_FALSE(wizard.Sheet().m_Port.IsOpen());
}

const FailureCase kFailures[] = {
    {"PortCannotOpen",
     false,
     0,
     true,
     NoChange,
     st::kCanNotOpenSerialPort,
     "port check: expected the port to open, but ",
     false,
     BoxIcon::None,
     1,
     {kIdcTransferFailed},
     {kIdcPortCheck, kIdcInfoCheck, kIdcBurnWarning},
     {true, false, false, true}},
    {"BlockCountDiffers",
     false,
     1,
     false,
     NoChange,
     st::kBlockNumberNotMatch,
     "receiver information: expected the receiver to hold the image's 4 blocks, but it holds 0",
     false,
     BoxIcon::Stop,
     1,
     {kIdcPortCheck, kIdcPortCheckDone, kIdcInfoCheck, kIdcTransferFailed},
     {kIdcInfoCheckDone, kIdcLoadLabel},
     {true, false, false, true}},
    {"BlockListRefused",
     false,
     1,
     false,
     WithOtherBlockList,
     st::kBlockListNotMatch,
     {},
     true,
     BoxIcon::Exclamation,
     1,
     // Nothing was sent: the page says so, not that the transfer failed.
     {kIdcInfoCheck, kIdcRunDeclined},
     {kIdcInfoCheckDone, kIdcTransferFailed},
     {true, false, false, true}},
    {"SlaveDataDestroyed",
     false,
     1,
     false,
     WithSlaveDataDestroyed,
     st::kSlaveDataDestroyed,
     {},
     true,
     BoxIcon::Exclamation,
     1,
     {kIdcInfoCheck, kIdcTransferFailed},
     {kIdcInfoCheckDone},
     {true, false, false, true}},
    {"BurnError",
     false,
     0,
     false,
     WithBurnError,
     "Burn Flash error, error address:00A1B2",
     {},
     false,
     BoxIcon::None,
     2,
     {kIdcBurnNotice, kIdcBurnFailed, kIdcBurnProgress},
     {kIdcBurnSucceeded},
     {true, false, false, true}},
    // A failed dump shows no failure text and leaves only Back.
    {"DumpPortCannotOpen",
     true,
     0,
     true,
     NoChange,
     st::kCanNotOpenSerialPort,
     "port check: expected the port to open, but ",
     false,
     BoxIcon::None,
     1,
     {},
     {kIdcTransferFailed, kIdcLoadLabel},
     {true, false, false, false}},
};

INSTANTIATE_TEST_SUITE_P(Each, WizardFailure, ::testing::ValuesIn(kFailures),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(WizardRun, BackAfterAFailedBurnPausesThenOffersTheSameSettings) {
  ScenarioOptions options;
  WithBurnError(options.receiver);
  ScenarioWizard wizard(options);
  wizard.ChooseUpgrade(0);
  ASSERT_TRUE(wizard.Click(kBtnNext));
  ASSERT_TRUE(wizard.WaitFor([&] { return wizard.Page() == 2 && wizard.Enabled(kBtnBack); }, 30s));
  bool frozenOnPage3 = false;
  const std::unique_ptr<IWatch> pause = wizard.Driver().Watch(
      [&] { return wizard.Frozen(); }, [&] { frozenOnPage3 = wizard.Page() == 2; });
  ASSERT_TRUE(wizard.Click(kBtnBack));
  EXPECT_TRUE(pause->Fired());
  EXPECT_TRUE(frozenOnPage3);
  EXPECT_EQ(wizard.Page(), 0);
  ExpectButtons(wizard, {false, true, false, true});
  EXPECT_EQ(wizard.Text(kIdcPath), wizard.ImagePath());
  EXPECT_EQ(wizard.ListSelection(kIdcTypeList), 0);
  // The worker had closed the port: the reboot sent nothing.
  EXPECT_EQ(wizard.Events("reboot"), 0u);
}

TEST(WizardRun, BackAfterAFailureRunsAgainFromPage1) {
  ScenarioWizard wizard;
  wizard.ChooseUpgrade(1);  // one block on an erased receiver: refused
  ASSERT_TRUE(wizard.Click(kBtnNext));
  ASSERT_TRUE(wizard.WaitFor([&] { return wizard.Enabled(kBtnBack); }, 30s));
  ASSERT_TRUE(wizard.Click(kBtnBack));
  ASSERT_EQ(wizard.Page(), 0);
  ExpectButtons(wizard, {false, true, false, true});
  ASSERT_TRUE(wizard.ChooseListEntry(kIdcTypeList, 0));
  ASSERT_TRUE(wizard.Click(kBtnNext));
  ASSERT_TRUE(wizard.WaitFor([&] { return wizard.Page() == 2; }, 30s));
  // Entering page 2 again hid the failure text of the run before.
  EXPECT_FALSE(wizard.Shown(kIdcTransferFailed));
}

TEST(WizardRun, BackAfterAFailedTransferFindsTheReceiverListening) {
  ScenarioOptions options;
  options.receiver.faults.frameFaults = {{3, sim::FrameFaultKind::NakTwice, 'X'}};
  ScenarioWizard wizard(options);
  wizard.ChooseUpgrade(0);
  ASSERT_TRUE(wizard.Click(kBtnNext));
  ASSERT_TRUE(wizard.WaitFor([&] { return wizard.Enabled(kBtnBack); }, 30s));
  EXPECT_TRUE(wizard.Shown(kIdcTransferFailed));
  // The receiver had been told to expect the block: the failed step told it to drop it.
  ASSERT_TRUE(wizard.WaitForEvents("abort", 1, 5s));

  ASSERT_TRUE(wizard.Click(kBtnBack));
  ASSERT_EQ(wizard.Page(), 0);
  ASSERT_TRUE(wizard.Click(kBtnNext));
  // The greeting is answered, not swallowed as block data.
  EXPECT_TRUE(wizard.WaitFor([&] { return wizard.Shown(kIdcPortCheckDone); }, 30s));
  EXPECT_EQ(wizard.Events("comtest pattern"), 2u);
}

}  // namespace
}  // namespace stb::wizard::test
