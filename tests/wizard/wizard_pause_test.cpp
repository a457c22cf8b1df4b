// The pauses after a reboot keep the window painted: half-way through each, what the screen holds
// for the window (the window system's own copy: the X server's pixels, or the offscreen backing
// store) is the page as it stands, not a frame left over from before.
#include <QElapsedTimer>
#include <QImage>
#include <QScreen>

#include <gtest/gtest.h>

#include "base/ui_ids.h"
#include "sim/sim_config.h"
#include "tests/wizard/qt_scenario_window.h"
#include "wizard/qt/event_wait.h"
#include "wizard/qt/sheet_window.h"

namespace stb::wizard::test {
namespace {

QImage OnScreen(CSheetWindow& window) {
  return window.screen()
      ->grabWindow(window.winId())
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

QImage Rendered(CSheetWindow& window) {
  return window.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

TEST(WizardPause, WindowShowsThePageItPausesOn) {
  struct Case {
    const char* what;
    bool burnFails;
    int shownDuringPause;             // the page text the pause must show
    std::chrono::milliseconds pause;  // the wizard's pause over the harness's divisor of 20
  };
  const std::vector<Case> cases = {
      {"after a successful burn", false, kIdcBurnSucceeded, 5000ms / 20},
      {"Back after a failed burn", true, kIdcBurnFailed, 8000ms / 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScenarioOptions options;
    if (c.burnFails) options.receiver.faults.burnError = sim::BurnError{4, "00A1B2"};
    ScenarioWizard wizard(options);
    CSheetWindow& window = QtWindow(wizard);
    wizard.ChooseUpgrade(0);

    QElapsedTimer frozen;
    QImage screen;
    QImage rendered;
    bool pageShown = false;
    CStateWatch halfWay(
        [&] {
          if (wizard.Page() != 2 || !window.Frozen()) return false;
          if (!frozen.isValid()) frozen.start();
          return frozen.elapsed() >= c.pause.count() / 2;
        },
        [&] {
          screen = OnScreen(window);
          rendered = Rendered(window);
          pageShown = wizard.Shown(c.shownDuringPause);
        });
    wizard.Click(kBtnNext);
    if (c.burnFails) {
      ASSERT_TRUE(wizard.WaitFor([&] { return wizard.Page() == 2 && wizard.Enabled(kBtnBack); }));
      wizard.Click(kBtnBack);
    }
    ASSERT_TRUE(wizard.WaitFor([&] { return halfWay.Fired(); }, 30s));
    EXPECT_TRUE(pageShown);
    ASSERT_FALSE(screen.isNull()) << "the window system gave no picture of the window";
    EXPECT_EQ(screen.size(), rendered.size());
    EXPECT_TRUE(screen == rendered) << "the screen shows another frame than the page's state";
    wizard.Click(kBtnCancel);
  }
}

}  // namespace
}  // namespace stb::wizard::test
