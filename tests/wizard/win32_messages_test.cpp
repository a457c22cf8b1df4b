// The Windows wizard hands over between the worker and its windows by real window messages: the
// window the message names, both parameters 0, posted.
#include <windows.h>

#include <map>
#include <set>

#include <gtest/gtest.h>

#include "base/ui_ids.h"
#include "base/worker.h"
#include "tests/wizard/scenario_wizard.h"
#include "tests/wizard/win32_message_log.h"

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

}  // namespace
}  // namespace stb::wizard::test
