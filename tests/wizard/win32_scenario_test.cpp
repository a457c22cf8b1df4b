// What only the Windows wizard has: the hand-over between the worker and its windows by real
// window messages (the window the message names, both parameters 0, posted), and the frame of the
// default button.
#include <windows.h>

#include <map>
#include <set>

#include <gtest/gtest.h>

#include "base/ui_ids.h"
#include "base/worker.h"
#include "tests/wizard/scenario_wizard.h"
#include "tests/wizard/win32_message_log.h"
#include "tests/wizard/win32_scenario_window.h"

namespace stb::wizard::test {
namespace {

TEST(Win32Wizard, HandsOverByPostedWindowMessages) {
  WindowMessageLog messages;
  ScenarioWizard wizard;
  wizard.ChooseUpgrade(0);
  ASSERT_TRUE(wizard.Click(kBtnNext));
  // Two receivers: each a start, a transfer done and a burn done; then the third start.
  ASSERT_TRUE(wizard.WaitFor([&] { return wizard.Events("reboot") == 2; }, 60s));
  ASSERT_TRUE(
      wizard.WaitFor([&] { return wizard.Page() == 1 && wizard.Shown(kIdcPortCheck); }, 30s));
  ASSERT_TRUE(wizard.Click(kBtnCancel));

  // Each message went to its one window: the starts to the sheet, a top-level window; the
  // transfers done to page 2 and the burns done to page 3, two pages of the sheet.
  std::map<UINT, std::set<HWND>> windows;
  std::map<UINT, int> counts;
  for (const WindowMessageLog::Entry& entry : messages.Entries()) {
    EXPECT_EQ(entry.wParam, 0u);
    EXPECT_EQ(entry.lParam, 0);
    EXPECT_FALSE(entry.sent) << entry.message << " was posted";
    windows[entry.message].insert(entry.window);
    ++counts[entry.message];
  }
  EXPECT_EQ(counts[WM_START_WORKER], 3);
  EXPECT_EQ(counts[WM_TRANSFER_DONE], 2);
  EXPECT_EQ(counts[WM_BURN_DONE], 2);
  ASSERT_EQ(windows[WM_START_WORKER].size(), 1u);
  ASSERT_EQ(windows[WM_TRANSFER_DONE].size(), 1u);
  ASSERT_EQ(windows[WM_BURN_DONE].size(), 1u);
  const HWND sheet = *windows[WM_START_WORKER].begin();
  const HWND page2 = *windows[WM_TRANSFER_DONE].begin();
  const HWND page3 = *windows[WM_BURN_DONE].begin();
  EXPECT_EQ(::GetParent(sheet), nullptr);
  EXPECT_EQ(::GetParent(page2), sheet);
  EXPECT_EQ(::GetParent(page3), sheet);
  EXPECT_NE(page2, page3);
}

TEST(Win32Wizard, NextKeepsTheDefaultFrameWhileARunDisablesIt) {
  ScenarioOptions options;
  options.receiver.paced = true;
  options.image = LongImage();
  ScenarioWizard wizard(options);
  CSheetWindow& window = Win32Window(wizard);
  wizard.ChooseUpgrade(0);
  ASSERT_TRUE(wizard.Click(kBtnNext));
  ASSERT_TRUE(wizard.WaitFor([&] { return wizard.Progress(kIdcLoadProgress) >= 5; }, 60s));
  const auto style = [&](int id) {
    return ::GetWindowLongPtrW(window.Control(id), GWL_STYLE) & BS_TYPEMASK;
  };
  // Only Cancel is enabled, but the frame of the button Enter means stays on Next.
  EXPECT_EQ(LOWORD(::SendMessageW(window.Handle(), DM_GETDEFID, 0, 0)), kBtnNext);
  EXPECT_EQ(style(kBtnNext), BS_DEFPUSHBUTTON);
  EXPECT_EQ(style(kBtnCancel), BS_PUSHBUTTON);
  EXPECT_NE(::GetFocus(), window.Control(kBtnCancel));
  ASSERT_TRUE(wizard.Click(kBtnCancel));
}

}  // namespace
}  // namespace stb::wizard::test
