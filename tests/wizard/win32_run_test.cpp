// The Windows wizard against a simulated receiver on a COM port: receiver after receiver with every
// state and text as written, the wizard's messages as real window messages, and a dump.
#include <windows.h>

#include <gtest/gtest.h>

#include "base/texts.h"
#include "base/ui_ids.h"
#include "base/utf16_win32.h"
#include "base/worker.h"
#include "tests/wizard/win32_harness.h"
#include "wizard/logic/dialogs.h"
#include "wizard/logic/property_sheet.h"
#include "wizard/win32/event_wait.h"
#include "wizard/win32/sheet_window.h"
#include "wizard/win32/window_text.h"

namespace stb::wizard::test {
namespace {

namespace st = stb::text;

struct Buttons {
  bool back, next, finish, cancel;
  bool operator==(const Buttons&) const = default;
};

Buttons ButtonsOf(const Win32Wizard& wizard) {
  return {wizard.Enabled(kBtnBack), wizard.Enabled(kBtnNext), wizard.Enabled(kBtnFinish),
          wizard.Enabled(kBtnCancel)};
}

void ExpectButtons(const Win32Wizard& wizard, Buttons expected) {
  const Buttons seen = ButtonsOf(wizard);
  EXPECT_EQ(seen.back, expected.back) << "Back";
  EXPECT_EQ(seen.next, expected.next) << "Next";
  EXPECT_EQ(seen.finish, expected.finish) << "Finish";
  EXPECT_EQ(seen.cancel, expected.cancel) << "Cancel";
  for (int id : {kBtnBack, kBtnNext, kBtnFinish, kBtnCancel})
    EXPECT_TRUE(wizard.Shown(id)) << id << " is on view on every page, enabled or not";
}

// Page 3 as the user sees it, watched from a timer: it runs also while the wizard pauses after a
// burn in a loop of its own.
class FlashPageWatch {
 public:
  explicit FlashPageWatch(Win32Wizard& wizard) : m_Wizard(wizard), m_Timer([this] { Look(); }) {}

  int Successes() const { return m_nSuccesses; }
  const std::vector<std::string>& Problems() const { return m_Problems; }

 private:
  void Look() {
    if (m_Wizard.Page() != 2) {
      m_bCounted = false;
      return;
    }
    if (!m_Wizard.Shown(kIdcBurnSucceeded)) {
      // The burn runs: no button, the notice on view.
      if (ButtonsOf(m_Wizard) != Buttons{false, false, false, false})
        m_Problems.push_back("a button is enabled during the burn");
      if (!m_Wizard.Shown(kIdcBurnNotice) || m_Wizard.Shown(kIdcBurnFailed))
        m_Problems.push_back("the burn shows the wrong texts");
      return;
    }
    if (m_bCounted || !m_Wizard.Window().Frozen()) return;
    // The burn succeeded and the wizard pauses after the reboot.
    m_bCounted = true;
    ++m_nSuccesses;
    if (m_Wizard.Text(kIdcBurnSucceeded) != st::kBurnSucceeded ||
        m_Wizard.Text(kIdcBurnPercent) != "100%" || m_Wizard.Progress(kIdcBurnProgress) != 100 ||
        m_Wizard.Shown(kIdcBurnFailed))
      m_Problems.push_back("the success is not shown as written");
    if (ButtonsOf(m_Wizard) != Buttons{false, false, false, false})
      m_Problems.push_back("a button is enabled during the pause after the burn");
    if (!m_Wizard.Shown(kIdcPauseStatus))
      m_Problems.push_back("the pause after the burn shows no status line");
    // The pause takes no input: a click on Finish changes nothing.
    m_Wizard.Click(kBtnFinish);
    if (m_Wizard.Result()) m_Problems.push_back("Finish was taken during the pause");
  }

  Win32Wizard& m_Wizard;
  int m_nSuccesses = 0;
  bool m_bCounted = false;
  std::vector<std::string> m_Problems;
  CTimerWatch m_Timer;
};

TEST(Win32WizardRun, UpgradesReceiverAfterReceiverWithEveryStateAsWritten) {
  const auto receiver = Receiver("ROAD");
  ASSERT_TRUE(receiver);
  WindowMessageLog messages;
  Win32Wizard wizard;
  const HWND sheet = wizard.Window().Handle();

  // Page 1 at first display.
  EXPECT_EQ(WindowText(sheet), WideFromUtf8(st::kWindowTitle));
  EXPECT_EQ(wizard.Text(kBtnBack), st::kBack);
  EXPECT_EQ(wizard.Text(kBtnNext), st::kNext);
  EXPECT_EQ(wizard.Text(kBtnFinish), st::kFinish);
  EXPECT_EQ(wizard.Text(kBtnCancel), st::kCancel);
  EXPECT_EQ(wizard.Page(), 0);
  ExpectButtons(wizard, {false, true, false, true});
  EXPECT_TRUE(wizard.Checked(kIdcUpgradeMode));
  EXPECT_FALSE(wizard.Checked(kIdcDumpMode));
  EXPECT_EQ(wizard.Text(kIdcPath), "");
  const std::vector<std::string> ports = wizard.ListEntries(kIdcPortList);
  ASSERT_GE(ports.size(), 8u);
  EXPECT_EQ(
      std::vector<std::string>(ports.begin(), ports.begin() + 8),
      (std::vector<std::string>{"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8"}));
  EXPECT_EQ(wizard.ListSelection(kIdcPortList), 0);
  EXPECT_TRUE(wizard.ListEntries(kIdcTypeList).empty());
  EXPECT_TRUE(wizard.Shown(kIdcTypeList));

  ASSERT_TRUE(wizard.ChooseUpgrade(receiver->port, 0));
  ASSERT_EQ(wizard.FileDialogs().size(), 1u);
  EXPECT_EQ(wizard.FileDialogs()[0].kind, FileDialogKind::Open);
  EXPECT_EQ(wizard.FileDialogs()[0].filter, st::kFileFilter);
  EXPECT_EQ(wizard.ListEntries(kIdcTypeList).front(), st::kAllcode);
  EXPECT_EQ(wizard.Text(kIdcPath), wizard.ImagePath());

  FlashPageWatch flashPage(wizard);
  wizard.Click(kBtnNext);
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

  // What the receiver holds now is the image.
  const std::vector<std::uint8_t> image = SampleImage();
  const std::vector<std::uint8_t> flash = ReadFile(receiver->flash);
  ASSERT_GE(flash.size(), image.size());
  EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin()));

  // Every hand-over between the worker and the wizard was a window message to the window the
  // message names, both parameters 0: three starts, two transfers done, two burns done.
  EXPECT_EQ(messages.Count(sheet, WM_START_WORKER), 3);
  EXPECT_EQ(messages.Count(wizard.Window().PageHandle(1), WM_TRANSFER_DONE), 2);
  EXPECT_EQ(messages.Count(wizard.Window().PageHandle(2), WM_BURN_DONE), 2);
  for (const auto& entry : messages.Entries()) {
    EXPECT_EQ(entry.wParam, 0u);
    EXPECT_EQ(entry.lParam, 0);
    EXPECT_FALSE(entry.sent) << entry.message << " was posted";
  }

  const auto start = std::chrono::steady_clock::now();
  wizard.Click(kBtnCancel);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_EQ(wizard.Result(), WizardResult::Cancelled);
  EXPECT_FALSE(wizard.Visible());
  EXPECT_EQ(wizard.Sheet().m_pWorker, nullptr);
  EXPECT_FALSE(wizard.Sheet().m_Port.IsOpen());
}

TEST(Win32WizardRun, DumpsTheReceiversFlashIntoTheChosenFile) {
  const auto receiver = Receiver("ROAD");
  ASSERT_TRUE(receiver);
  Win32Wizard wizard;
  const std::string dump = (wizard.Folder() / "flash.bin").string();
  wizard.Click(kIdcDumpMode);
  EXPECT_TRUE(wizard.Checked(kIdcDumpMode));
  EXPECT_FALSE(wizard.Shown(kIdcTypeLabel));
  EXPECT_FALSE(wizard.Shown(kIdcTypeList));
  wizard.AnswerFileDialog(dump);
  wizard.Click(kIdcBrowse);
  ASSERT_EQ(wizard.FileDialogs().size(), 1u);
  EXPECT_EQ(wizard.FileDialogs()[0].kind, FileDialogKind::Save);
  EXPECT_TRUE(wizard.FileDialogs()[0].overwritePrompt);
  EXPECT_EQ(wizard.Text(kIdcPath), dump);
  ASSERT_TRUE(wizard.ChoosePort(receiver->port));
  wizard.Click(kBtnNext);
  ASSERT_EQ(wizard.Page(), 1);
  EXPECT_EQ(wizard.Text(kIdcLoadLabel), st::kUnloading);

  // The worker's last call leaves Back and Finish enabled, Next and Cancel disabled.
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
  const std::vector<std::uint8_t> flash = ReadFile(receiver->flash);
  EXPECT_FALSE(flash.empty());
  EXPECT_TRUE(ReadFile(dump) == flash) << "the dump differs from the receiver's flash";

  // With Cancel disabled, neither the window's close button nor Escape ends the wizard.
  const HWND sheet = wizard.Window().Handle();
  ::SendMessageW(sheet, WM_CLOSE, 0, 0);
  ::SetFocus(wizard.Window().Control(kBtnBack));
  ::PostMessageW(wizard.Window().Control(kBtnBack), WM_KEYDOWN, VK_ESCAPE, 0);
  wizard.WaitFor([] { return false; }, 100ms);
  EXPECT_TRUE(wizard.Visible());
  EXPECT_FALSE(wizard.Result().has_value());

  wizard.Click(kBtnFinish);
  EXPECT_EQ(wizard.Result(), WizardResult::Finished);
  EXPECT_FALSE(wizard.Visible());
}

}  // namespace
}  // namespace stb::wizard::test
