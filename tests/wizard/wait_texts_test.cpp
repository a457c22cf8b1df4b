// The lines the pages show while the technician waits, and the watch that tells page 2 how long
// the port check has gone unanswered.
#include <gtest/gtest.h>

#include "run/run_sequence.h"
#include "tests/support/recording_view.h"
#include "wizard/logic/dialogs.h"
#include "wizard/logic/port_check_watch.h"
#include "wizard/logic/wait_texts.h"

namespace stb::wizard {
namespace {

using namespace std::chrono_literals;

TEST(WaitTexts, SecondsAreCountedUpToTheWholeSecond) {
  const std::pair<std::chrono::nanoseconds, int> cases[] = {{5000ms, 5}, {4001ms, 5}, {4000ms, 4},
                                                            {1ns, 1},    {0ns, 0},    {-3ms, 0}};
  for (const auto& [left, seconds] : cases) EXPECT_EQ(SecondsLeft(left), seconds) << left.count();
}

TEST(WaitTexts, SayWhatComesWhenAndHowManyReceiversAreDone) {
  EXPECT_EQ(PauseStatusText(RunPause::Kind::NextReceiver, 5, 3),
            "Ресівер перезавантажується. Наступний ресівер — через 5 с. Оновлено за сеанс: 3.");
  EXPECT_EQ(PauseStatusText(RunPause::Kind::AfterFailedBurn, 8, 0),
            "Ресівер перезавантажується. Повернення до вибору файлу — через 8 с. Оновлено за "
            "сеанс: 0.");
  EXPECT_EQ(PortHintText("COM3"),
            "Ресівер не відповідає на порту COM3. Перевірте, чи це той порт, чи під'єднано кабель "
            "і чи ввімкнено живлення ресівера.");
}

TEST(PortCheckWatch, KnowsHowLongTheCheckRunsAndTakesTheHintAwayWhenItEnds) {
  for (const bool answered : {true, false}) {
    SCOPED_TRACE(answered ? "answered" : "failed");
    test::RecordingView view;
    CPortCheckWatch watch(view);
    watch.BeginRun();
    IRunObserver& observer = watch;
    observer.OnPhaseStart(RunPhase::ImageCheck);
    EXPECT_FALSE(watch.RunningFor(0ns));
    EXPECT_FALSE(watch.Over());
    observer.OnPhaseEnd(RunPhase::ImageCheck);
    observer.OnPhaseStart(RunPhase::PortCheck);
    EXPECT_TRUE(watch.RunningFor(0ns));
    EXPECT_FALSE(watch.RunningFor(1h));
    EXPECT_TRUE(view.Events().empty()) << "nothing to hide yet";
    if (answered)
      observer.OnPhaseEnd(RunPhase::PortCheck);
    else
      observer.OnPhaseFailed(RunPhase::PortCheck);
    EXPECT_TRUE(watch.Over());
    EXPECT_FALSE(watch.RunningFor(0ns));
    EXPECT_EQ(view.Events(), std::vector<std::string>{"hide " + std::to_string(kIdcPortHint)});
    watch.BeginRun();  // the next receiver's run
    EXPECT_FALSE(watch.Over());
  }
}

}  // namespace
}  // namespace stb::wizard
