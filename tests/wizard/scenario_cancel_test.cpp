// Cancel breaks into a run at any point, on every window system: it waits for a handshake in
// progress, aborts a transfer with the marker, ends a dump without one, answers an open message
// box, and never deadlocks.
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "base/texts.h"
#include "base/ui_ids.h"
#include "base/worker.h"
#include "image/image_builder.h"
#include "tests/wizard/scenario_wizard.h"
#include "wizard/logic/property_sheet.h"

namespace stb::wizard::test {
namespace {

namespace st = stb::text;

constexpr std::string_view kMarker = wire::kAbortMarker;

bool ContainsMarker(const std::vector<std::uint8_t>& bytes) {
  return std::search(bytes.begin(), bytes.end(), kMarker.begin(), kMarker.end()) != bytes.end();
}

// After Cancel the wizard has closed, the worker has ended and the port is closed.
void ExpectWoundDown(ScenarioWizard& wizard) {
  EXPECT_EQ(wizard.Result(), WizardResult::Cancelled);
  EXPECT_FALSE(wizard.WindowShown());
  EXPECT_EQ(wizard.Sheet().m_pWorker, nullptr);
  EXPECT_FALSE(wizard.Sheet().m_Port.IsOpen());
  for (int id : {kBtnBack, kBtnNext, kBtnFinish, kBtnCancel})
    EXPECT_FALSE(wizard.Enabled(id)) << id;
}

TEST(WizardCancel, DuringTheHandshakeClosesTheWizardPromptly) {
  ScenarioOptions options;
  options.receiver.faults.silent = true;  // a receiver that never answers
  ScenarioWizard wizard(options);
  wizard.AnswerFileDialog(wizard.ImagePath());
  ASSERT_TRUE(wizard.Click(kIdcBrowse));
  ASSERT_TRUE(wizard.Click(kBtnNext));
  ASSERT_TRUE(wizard.WaitFor([&] { return wizard.Shown(kIdcPortCheck); }));
  wizard.WaitFor([] { return false; }, 150ms);  // a few attempts go by
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(wizard.Click(kBtnCancel));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  ExpectWoundDown(wizard);
  EXPECT_FALSE(wizard.Shown(kIdcPortCheckDone));
  EXPECT_FALSE(ContainsMarker(wizard.Receiver().HostBytes()));
}

TEST(WizardCancel, DuringATransferSendsTheAbortMarkerLast) {
  ScenarioOptions options;
  options.receiver.paced = true;
  options.image = LongImage();
  ScenarioWizard wizard(options);
  wizard.AnswerFileDialog(wizard.ImagePath());
  ASSERT_TRUE(wizard.Click(kIdcBrowse));
  ASSERT_TRUE(wizard.Click(kBtnNext));
  ASSERT_TRUE(wizard.WaitFor(
      [&] {
        return wizard.Sheet().m_Page2.m_bTransferring == 1 &&
               wizard.Progress(kIdcLoadProgress) >= 5;
      },
      60s));
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(wizard.Click(kBtnCancel));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  ExpectWoundDown(wizard);
  ASSERT_TRUE(wizard.WaitForEvents("abort", 1, 10s));
  // The receiver may have seen part of a frame; after the marker nothing more came.
  const std::vector<std::uint8_t> received = wizard.Receiver().HostBytes();
  ASSERT_GE(received.size(), kMarker.size());
  EXPECT_EQ(
      std::string(received.end() - static_cast<std::ptrdiff_t>(kMarker.size()), received.end()),
      kMarker);
  EXPECT_EQ(wizard.Events("abort"), 1u);
  EXPECT_EQ(wizard.Events("command burn"), 0u);
}

TEST(WizardCancel, DuringADumpSendsNoMarkerAndKeepsTheEarlierFile) {
  ScenarioOptions options;
  options.receiver.paced = true;
  options.receiver.flash = PseudoRandomBytes(256 * 1024, 3);
  ScenarioWizard wizard(options);
  const std::filesystem::path dump = wizard.Folder() / "flash.bin";
  std::ofstream(dump) << "the earlier dump";
  ASSERT_TRUE(wizard.Click(kIdcDumpMode));
  wizard.TypePath(dump.string());
  ASSERT_TRUE(wizard.Click(kBtnNext));
  ASSERT_TRUE(wizard.WaitFor(
      [&] { return wizard.Shown(kIdcLoadProgress) && wizard.Progress(kIdcLoadProgress) >= 2; },
      60s));
  ASSERT_TRUE(wizard.Click(kBtnCancel));
  ExpectWoundDown(wizard);
  EXPECT_FALSE(ContainsMarker(wizard.Receiver().HostBytes()));
  EXPECT_EQ(wizard.Events("abort"), 0u);
  std::ifstream kept(dump);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "the earlier dump");
  for (const auto& entry : std::filesystem::directory_iterator(wizard.Folder()))
    EXPECT_NE(entry.path().extension(), ".partial") << "left behind: " << entry.path();
}

TEST(WizardCancel, WhileTheWorkersQuestionIsOpenAnswersItAndCloses) {
  ScenarioOptions options;
  // Same block count, a different block list: the worker asks whether to go on.
  options.receiver.flash = SampleImageMoved();
  ScenarioWizard wizard(options);
  wizard.ChooseUpgrade(1);
  wizard.HoldBoxes(true);
  // The question has no owner window: the wizard stays usable beside it, and the user presses
  // Cancel while it waits. The box runs its own loop, so a watch presses the button.
  bool cancelled = false;
  const std::unique_ptr<IWatch> pressCancel = wizard.Driver().Watch(
      [&] { return wizard.Driver().OpenBoxes() > 0 && !wizard.Boxes().empty(); },
      [&] { cancelled = wizard.Click(kBtnCancel); });
  ASSERT_TRUE(wizard.Click(kBtnNext));
  ASSERT_TRUE(wizard.WaitFor([&] { return wizard.Result().has_value(); }, 30s));
  EXPECT_TRUE(cancelled);
  ExpectWoundDown(wizard);
  EXPECT_EQ(wizard.Driver().OpenBoxes(), 0);
  ASSERT_EQ(wizard.Boxes().size(), 1u);
  EXPECT_EQ(wizard.Boxes()[0].text, st::kBlockListNotMatch);
  EXPECT_EQ(wizard.Boxes()[0].caption, kAppTitle);
  EXPECT_TRUE(wizard.Boxes()[0].question);
  // The answer was no Yes: nothing was sent to the receiver's memory.
  EXPECT_EQ(wizard.Events("command transfer"), 0u);
}

}  // namespace
}  // namespace stb::wizard::test
