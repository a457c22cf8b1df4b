// The console's control events on Windows, delivered to the handler the program registers as
// Windows delivers them (on a thread of their own): Ctrl-C and Ctrl-Break stop a run as Ctrl-C
// does; a closing console window, a log-off or a shut-down stop it as SIGTERM does, and the handler
// keeps the process alive (Windows ends it when the handler returns) until the run has let its
// ports and files go. A close, a log-off and a shut-down are events no program can cause itself.
#include <windows.h>

#include <CLI/CLI.hpp>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "cli/commands.h"
#include "cli/console_control_win32.h"
#include "cli/console_io.h"
#include "tests/support/temp_folder.h"

namespace stb::cli {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(ConsoleControl, CtrlCAndCtrlBreakBothWakeTheWaitAsSigint) {
  CConsoleEvents events;
  EXPECT_TRUE(OnConsoleControl(CTRL_BREAK_EVENT));
  EXPECT_TRUE(OnConsoleControl(CTRL_C_EVENT));
  EXPECT_TRUE(OnConsoleControl(CTRL_BREAK_EVENT));
  const CConsoleEvents::Woken woken = events.Wait(10s, false);
  EXPECT_EQ(woken.signals, (std::vector<int>{SIGINT, SIGINT, SIGINT}));
  EXPECT_TRUE(events.Wait(0ms, false).signals.empty()) << "each press is taken once";
}

// Events the program does not know are left to the next handler (Windows' own ends the process).
TEST(ConsoleControl, OtherEventsAreLeftToTheNextHandler) {
  CConsoleEvents events;
  EXPECT_FALSE(OnConsoleControl(99));
  EXPECT_TRUE(events.Wait(0ms, false).signals.empty());
}

TEST(ConsoleControl, AClosingConsoleIsSigtermAndTheProcessLivesUntilTheEventsAreGone) {
  for (const DWORD type : {CTRL_CLOSE_EVENT, CTRL_LOGOFF_EVENT, CTRL_SHUTDOWN_EVENT}) {
    SCOPED_TRACE(type);
    auto events = std::make_unique<CConsoleEvents>();
    std::atomic<bool> returned{false};
    BOOL handled = FALSE;
    std::thread windows([&] {
      handled = OnConsoleControl(type);
      returned = true;
    });
    const CConsoleEvents::Woken woken = events->Wait(10s, false);
    EXPECT_EQ(woken.signals, std::vector<int>{SIGTERM});
    // Windows would end the process now if the handler returned: it must wait for the program.
    EXPECT_FALSE(returned);
    events.reset();  // the stations are done
    windows.join();
    EXPECT_TRUE(handled);
  }
}

// A whole dump from the simulated receiver inside the program, stopped by an event once it has
// begun: the run ends with the exit code of the signal it stands for, and neither the output nor
// its partial file is left.
TEST(ConsoleControl, CtrlBreakAndAClosingConsoleStopADumpAndLeaveNoFile) {
  const struct {
    DWORD type;
    int exitCode;
  } cases[] = {{CTRL_BREAK_EVENT, 128 + SIGINT}, {CTRL_CLOSE_EVENT, 128 + SIGTERM}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    const test::TempFolder folder("stbflash-console");
    const std::string output = folder.Path("dump.bin");
    CLI::App app;
    int exitCode = -1;
    AddDumpCommand(app, exitCode);
    std::thread run([&] {
      const char* argv[] = {"stbflash", "dump", "--port", "sim", output.c_str()};
      app.parse(static_cast<int>(std::size(argv)), argv);
    });

    // The job has begun once it has made its partial file (a look at the folder every 10 ms:
    // nothing else tells from outside the program). The file is there from the port check on.
    const auto jobBegun = [&] { return !std::filesystem::is_empty(folder.Root()); };
    bool begun = false;
    for (const auto giveUp = Clock::now() + 60s; !begun && Clock::now() < giveUp;) {
      begun = jobBegun();
      if (!begun) std::this_thread::sleep_for(10ms);
    }
    // For a close the handler returns only once the run has let everything go.
    std::thread windows([&] {
      if (begun) OnConsoleControl(c.type);
    });
    run.join();
    windows.join();
    ASSERT_TRUE(begun) << "the job made no file within a minute";
    EXPECT_EQ(exitCode, c.exitCode);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Root()))
      left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace stb::cli
