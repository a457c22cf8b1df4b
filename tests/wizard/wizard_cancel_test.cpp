// Cancel breaks into a run at any point: it waits for a handshake in progress, aborts a transfer
// with the marker, ends a dump without one, answers an open message box, and never deadlocks.
#include <chrono>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "base/texts.h"
#include "base/ui_ids.h"
#include "base/worker.h"
#include "image/image_builder.h"
#include "sim/sim_receiver.h"
#include "tests/wizard/wizard_harness.h"
#include "wizard/logic/property_sheet.h"
#include "wizard/qt/event_wait.h"
#include "wizard/qt/sheet_window.h"

namespace stb::wizard::test {
namespace {

namespace st = stb::text;

constexpr std::string_view kMarker = wire::kAbortMarker;

bool ContainsMarker(const sim::Bytes& bytes) {
  return std::search(bytes.begin(), bytes.end(), kMarker.begin(), kMarker.end()) != bytes.end();
}

// After Cancel the wizard has closed, the worker has ended and the port is closed.
void ExpectWoundDown(WizardHarness& wizard) {
  EXPECT_EQ(wizard.Result(), WizardResult::Cancelled);
  EXPECT_FALSE(wizard.Window().isVisible());
  EXPECT_EQ(wizard.Sheet().m_pWorker, nullptr);
  EXPECT_FALSE(wizard.Sheet().m_Port.IsOpen());
  for (int id : {kBtnBack, kBtnNext, kBtnFinish, kBtnCancel})
    EXPECT_FALSE(wizard.Enabled(id)) << id;
}

// A long image, so a transfer on a paced line lasts seconds.
std::vector<std::uint8_t> LongImage() {
  return CImageBuilder()
      .BlockOfSize(0x00FF0000, "loader", 2000, 1)
      .BlockOfSize(ComplementId(0x01, 1), "maincode", 60000, 2)
      .Build();
}

TEST(WizardCancel, DuringTheHandshakeClosesTheWizardPromptly) {
  HarnessOptions options;
  options.receiver.faults.silent = true;  // a receiver that never answers
  WizardHarness wizard(options);
  wizard.AnswerFileDialog(wizard.ImagePath());
  wizard.Click(kIdcBrowse);
  wizard.Click(kBtnNext);
  ASSERT_TRUE(wizard.WaitFor([&] { return wizard.Shown(kIdcPortCheck); }));
  wizard.WaitFor([] { return false; }, 150ms);  // a few attempts go by
  const auto start = std::chrono::steady_clock::now();
  wizard.Click(kBtnCancel);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  ExpectWoundDown(wizard);
  EXPECT_FALSE(wizard.Shown(kIdcPortCheckDone));
  EXPECT_FALSE(ContainsMarker(wizard.Receiver()->Log().ReceivedBytes()));
}

TEST(WizardCancel, DuringATransferSendsTheAbortMarkerLast) {
  HarnessOptions options;
  options.receiver.paced = true;
  options.image = LongImage();
  WizardHarness wizard(options);
  wizard.AnswerFileDialog(wizard.ImagePath());
  wizard.Click(kIdcBrowse);
  wizard.Click(kBtnNext);
  ASSERT_TRUE(wizard.WaitFor(
      [&] {
        return wizard.Sheet().m_Page2.m_bTransferring == 1 &&
               wizard.Progress(kIdcLoadProgress) >= 5;
      },
      30s));
  wizard.Click(kBtnCancel);
  ExpectWoundDown(wizard);
  sim::SimReceiver& receiver = *wizard.Receiver();
  ASSERT_TRUE(receiver.Log().WaitForEvent("abort", 5s));
  // The receiver may have seen part of a frame; after the marker nothing more came.
  const sim::Bytes received = receiver.Log().ReceivedBytes();
  ASSERT_GE(received.size(), kMarker.size());
  EXPECT_EQ(
      std::string(received.end() - static_cast<std::ptrdiff_t>(kMarker.size()), received.end()),
      kMarker);
  EXPECT_EQ(receiver.Counters().aborts, 1u);
  EXPECT_EQ(receiver.Counters().burns, 0u);
}

TEST(WizardCancel, DuringADumpSendsNoMarkerAndKeepsTheEarlierFile) {
  HarnessOptions options;
  options.receiver.paced = true;
  options.receiver.flash = PseudoRandomBytes(256 * 1024, 3);
  WizardHarness wizard(options);
  const std::string dump = (wizard.Folder() / "flash.bin").string();
  std::ofstream(dump) << "the earlier dump";
  wizard.Click(kIdcDumpMode);
  wizard.TypePath(dump);
  wizard.Click(kBtnNext);
  ASSERT_TRUE(wizard.WaitFor(
      [&] { return wizard.Shown(kIdcLoadProgress) && wizard.Progress(kIdcLoadProgress) >= 2; },
      30s));
  wizard.Click(kBtnCancel);
  ExpectWoundDown(wizard);
  EXPECT_FALSE(ContainsMarker(wizard.Receiver()->Log().ReceivedBytes()));
  EXPECT_EQ(wizard.Receiver()->Counters().aborts, 0u);
  std::ifstream kept(dump);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "the earlier dump");
  for (const auto& entry : std::filesystem::directory_iterator(wizard.Folder()))
    EXPECT_NE(entry.path().extension(), ".partial") << "left behind: " << entry.path();
}

TEST(WizardCancel, WhileTheWorkersQuestionIsOpenAnswersItAndCloses) {
  HarnessOptions options;
  // Same block count, a different block list: the worker asks whether to go on.
  options.receiver.flash = SampleImageMoved();
  WizardHarness wizard(options);
  wizard.AnswerFileDialog(wizard.ImagePath());
  wizard.Click(kIdcBrowse);
  wizard.ChooseListEntry(kIdcTypeList, 1);
  wizard.HoldBoxes(true);
  // The question has no owner window: the wizard stays usable beside it, and the user presses
  // Cancel while it waits. The box runs its own event loop, so a watch presses the button.
  bool cancelEnabled = false;
  CStateWatch pressCancel([&] { return !wizard.Boxes().empty() && wizard.OpenBox() != nullptr; },
                          [&] {
                            cancelEnabled = wizard.Enabled(kBtnCancel);
                            wizard.Click(kBtnCancel);
                          });
  wizard.Click(kBtnNext);
  ASSERT_TRUE(wizard.WaitFor([&] { return wizard.Result().has_value(); }, 20s));
  EXPECT_TRUE(cancelEnabled);
  ExpectWoundDown(wizard);
  EXPECT_EQ(wizard.OpenBox(), nullptr);
  ASSERT_EQ(wizard.Boxes().size(), 1u);
  EXPECT_EQ(wizard.Boxes()[0].text, QString::fromUtf8(st::kBlockListNotMatch.data()));
  EXPECT_TRUE(wizard.Boxes()[0].question);
  EXPECT_TRUE(ReceiverEvents(*wizard.Receiver(), "command transfer").empty());
}

}  // namespace
}  // namespace stb::wizard::test
