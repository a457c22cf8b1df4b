// Whole runs against the simulated receiver: receiver after receiver, a dump, and the state each
// kind of failure leaves the wizard in.
#include <fstream>
#include <iterator>

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include "base/texts.h"
#include "base/ui_ids.h"
#include "base/worker.h"
#include "image/image_builder.h"
#include "sim/sim_receiver.h"
#include "tests/wizard/wizard_harness.h"
#include "wizard/logic/dialogs.h"
#include "wizard/logic/property_sheet.h"
#include "wizard/qt/event_wait.h"
#include "wizard/qt/sheet_window.h"

namespace stb::wizard::test {
namespace {

namespace st = stb::text;

QString Q(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Page 1 in upgrade mode with the sample image, the simulated receiver and a type chosen.
void ChooseUpgrade(WizardHarness& wizard, int type) {
  wizard.AnswerFileDialog(wizard.ImagePath());
  wizard.Click(kIdcBrowse);
  wizard.ChooseListEntry(kIdcTypeList, type);
}

struct Buttons {
  bool back, next, finish, cancel;
};

void ExpectButtons(WizardHarness& wizard, Buttons expected) {
  EXPECT_EQ(wizard.Enabled(kBtnBack), expected.back);
  EXPECT_EQ(wizard.Enabled(kBtnNext), expected.next);
  EXPECT_EQ(wizard.Enabled(kBtnFinish), expected.finish);
  EXPECT_EQ(wizard.Enabled(kBtnCancel), expected.cancel);
  EXPECT_TRUE(wizard.Shown(kBtnFinish));  // on every page, enabled or not
}

TEST(WizardRun, UpgradesReceiverAfterReceiverUntilCancelled) {
  WizardHarness wizard;
  ChooseUpgrade(wizard, 0);
  // After the burn the wizard reboots the receiver and pauses on page 3 in an event loop of its
  // own, every button disabled and a status line on view: a watch looks at the page then, and
  // tries to press Finish the way a user would.
  bool sawSuccess = false;
  CStateWatch flashDone([&] { return wizard.Page() == 2 && wizard.Window().Frozen(); },
                        [&] {
                          sawSuccess = wizard.Text(kIdcBurnSucceeded) == Q(st::kBurnSucceeded) &&
                                       wizard.Progress(kIdcBurnProgress) == 100 &&
                                       !wizard.Shown(kIdcBurnFailed) &&
                                       wizard.Shown(kIdcPauseStatus) &&
                                       !wizard.Enabled(kBtnFinish) && !wizard.Enabled(kBtnNext);
                          QTest::mouseClick(wizard.Window().Control(kBtnFinish), Qt::LeftButton);
                        });
  wizard.Click(kBtnNext);
  ASSERT_EQ(wizard.Page(), 1);
  ASSERT_TRUE(wizard.WaitFor([&] { return flashDone.Fired(); }, 30s));
  EXPECT_TRUE(sawSuccess);
  // The pause took no input: the click on Finish did nothing, and the wizard went on by itself to
  // the next receiver on page 2, with the same settings.
  ASSERT_TRUE(
      wizard.WaitFor([&] { return wizard.Page() == 1 && wizard.Shown(kIdcPortCheckDone); }));
  EXPECT_FALSE(wizard.Result().has_value());
  sim::SimReceiver& receiver = *wizard.Receiver();
  EXPECT_EQ(receiver.Counters().burns, 1u);
  EXPECT_EQ(receiver.Counters().reboots, 1u);
  EXPECT_EQ(ReceiverEvents(receiver, "comtest pattern").size(), 2u);
  // What the receiver holds now begins with the image's first blocks.
  const auto image = SampleImage();
  const auto flash = receiver.Flash();
  ASSERT_GE(flash.size(), image.size());
  EXPECT_TRUE(std::equal(image.begin(), image.begin() + 2000, flash.begin()));

  wizard.Click(kBtnCancel);
  EXPECT_EQ(wizard.Result(), WizardResult::Cancelled);
  EXPECT_FALSE(wizard.Window().isVisible());
}

TEST(WizardRun, DumpsTheFlashIntoTheChosenFile) {
  HarnessOptions options;
  options.receiver.flash = PseudoRandomBytes(64 * 1024, 7);  // the rest stays erased
  WizardHarness wizard(options);
  const std::string dump = (wizard.Folder() / "flash.bin").string();
  wizard.Click(kIdcDumpMode);
  wizard.AnswerFileDialog(dump);
  wizard.Click(kIdcBrowse);
  wizard.Click(kBtnNext);
  ASSERT_EQ(wizard.Page(), 1);
  EXPECT_EQ(wizard.Text(kIdcLoadLabel), Q(st::kUnloading));
  // The end of a dump sets its controls one call at a time, disabling Cancel last.
  ASSERT_TRUE(
      wizard.WaitFor([&] { return wizard.Shown(kIdcLoadDone) && !wizard.Enabled(kBtnCancel); }));
  ExpectButtons(wizard, {true, false, true, false});
  EXPECT_TRUE(wizard.Shown(kIdcLoadProgress));
  EXPECT_EQ(wizard.Progress(kIdcLoadProgress), 100);
  EXPECT_FALSE(wizard.Shown(kIdcTransferFailed));
  EXPECT_EQ(ReadFile(dump), wizard.Receiver()->Flash());
  // With Cancel disabled, neither the window's close button nor Escape ends the wizard.
  wizard.Window().close();
  QTest::keyClick(&wizard.Window(), Qt::Key_Escape);
  EXPECT_TRUE(wizard.Window().isVisible());
  EXPECT_FALSE(wizard.Result().has_value());

  wizard.Click(kBtnFinish);
  EXPECT_EQ(wizard.Result(), WizardResult::Finished);
}

// One failure of each kind, and what the wizard shows afterwards.
struct FailureCase {
  const char* name;
  bool dump;
  int type;             // upgrade type position
  bool unopenablePort;  // a port that is not there instead of the receiver
  void (*receiver)(sim::SimConfig&);
  std::string_view box;  // the message the user sees
  bool applicationBox;   // caption: the application's title rather than "Error"
  QMessageBox::Icon icon;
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
  HarnessOptions options;
  c.receiver(options.receiver);
  if (c.unopenablePort) options.ports = {{"/nonexistent/ttyUSB9", ""}};
  WizardHarness wizard(options);
  if (c.dump) {
    wizard.Click(kIdcDumpMode);
    wizard.TypePath((wizard.Folder() / "dump.bin").string());
  } else {
    ChooseUpgrade(wizard, c.type);
  }
  wizard.Click(kBtnNext);
  // The run is over once its worker has returned.
  ASSERT_TRUE(wizard.WaitFor([&] {
    const auto& worker = wizard.Sheet().m_pWorker;
    return wizard.Page() == c.page && worker && !worker->Running();
  }));
  QApplication::processEvents();  // its last calls, already served, are painted

  ASSERT_EQ(wizard.Boxes().size(), 1u);
  EXPECT_EQ(wizard.Boxes()[0].text, Q(c.box));
  EXPECT_EQ(wizard.Boxes()[0].title, c.applicationBox ? QString(kAppTitle) : Q(st::kError));
  EXPECT_EQ(wizard.Boxes()[0].icon, c.icon);
  for (int id : c.shown) EXPECT_TRUE(wizard.Shown(id)) << id;
  for (int id : c.hidden) EXPECT_FALSE(wizard.Shown(id)) << id;
  ExpectButtons(wizard, c.buttons);
  if (wizard.Shown(kIdcTransferFailed)) {
    EXPECT_EQ(wizard.Text(kIdcTransferFailed), Q(st::kTransferFailed));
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
     false,
     QMessageBox::NoIcon,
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
     false,
     QMessageBox::NoIcon,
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
     true,
     QMessageBox::Warning,
     1,
     {kIdcInfoCheck, kIdcTransferFailed},
     {kIdcInfoCheckDone},
     {true, false, false, true}},
    {"SlaveDataDestroyed",
     false,
     1,
     false,
     WithSlaveDataDestroyed,
     st::kSlaveDataDestroyed,
     true,
     QMessageBox::Warning,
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
     false,
     QMessageBox::NoIcon,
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
     false,
     QMessageBox::NoIcon,
     1,
     {},
     {kIdcTransferFailed, kIdcLoadLabel},
     {true, false, false, false}},
};

INSTANTIATE_TEST_SUITE_P(Each, WizardFailure, ::testing::ValuesIn(kFailures),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(WizardRun, BackAfterAFailedBurnPausesThenOffersTheSameSettings) {
  HarnessOptions options;
  WithBurnError(options.receiver);
  WizardHarness wizard(options);
  ChooseUpgrade(wizard, 0);
  wizard.Click(kBtnNext);
  ASSERT_TRUE(wizard.WaitFor([&] { return wizard.Page() == 2 && wizard.Enabled(kBtnBack); }));
  bool frozenOnPage3 = false;
  CStateWatch pause([&] { return wizard.Window().Frozen(); },
                    [&] { frozenOnPage3 = wizard.Page() == 2; });
  wizard.Click(kBtnBack);
  EXPECT_TRUE(pause.Fired());
  EXPECT_TRUE(frozenOnPage3);
  EXPECT_EQ(wizard.Page(), 0);
  ExpectButtons(wizard, {false, true, false, true});
  EXPECT_EQ(wizard.Text(kIdcPath).toStdString(), wizard.ImagePath());
  EXPECT_EQ(wizard.ListSelection(kIdcTypeList), 0);
  // The worker had closed the port: the reboot sent nothing.
  EXPECT_EQ(wizard.Receiver()->Counters().reboots, 0u);
}

TEST(WizardRun, BackAfterAFailureRunsAgainFromPage1) {
  WizardHarness wizard;
  ChooseUpgrade(wizard, 1);  // one block on an erased receiver: refused
  wizard.Click(kBtnNext);
  ASSERT_TRUE(wizard.WaitFor([&] { return wizard.Enabled(kBtnBack); }));
  wizard.Click(kBtnBack);
  ASSERT_EQ(wizard.Page(), 0);
  ExpectButtons(wizard, {false, true, false, true});
  wizard.ChooseListEntry(kIdcTypeList, 0);
  wizard.Click(kBtnNext);
  ASSERT_TRUE(wizard.WaitFor([&] { return wizard.Page() == 2; }));
  // Entering page 2 again hid the failure text of the run before.
  EXPECT_FALSE(wizard.Shown(kIdcTransferFailed));
}

TEST(WizardRun, BackAfterAFailedTransferFindsTheReceiverListening) {
  HarnessOptions options;
  options.receiver.faults.frameFaults = {{3, sim::FrameFaultKind::NakTwice, 'X'}};
  WizardHarness wizard(options);
  ChooseUpgrade(wizard, 0);
  wizard.Click(kBtnNext);
  ASSERT_TRUE(wizard.WaitFor([&] { return wizard.Enabled(kBtnBack); }));
  EXPECT_TRUE(wizard.Shown(kIdcTransferFailed));
  sim::SimReceiver& receiver = *wizard.Receiver();
  // The receiver had been told to expect the block: the failed step told it to drop it.
  ASSERT_TRUE(receiver.Log().WaitForEvent("abort", 5s));

  wizard.Click(kBtnBack);
  ASSERT_EQ(wizard.Page(), 0);
  wizard.Click(kBtnNext);
  // The greeting is answered, not swallowed as block data.
  EXPECT_TRUE(wizard.WaitFor([&] { return wizard.Shown(kIdcPortCheckDone); }));
  EXPECT_EQ(ReceiverEvents(receiver, "comtest pattern").size(), 2u);
}

}  // namespace
}  // namespace stb::wizard::test
