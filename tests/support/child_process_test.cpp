// The child-process helper the tests and benchmarks run programs with: its pipes reach their end,
// exit codes and signals come back, and a child that does not end is waited for no longer than
// asked and killed.
#include "tests/support/child_process.h"

#include <signal.h>

#include <chrono>
#include <stdexcept>

#include <gtest/gtest.h>

namespace stb::test {
namespace {

using namespace std::chrono_literals;

const ChildStreams kPipes{Redirect::ToPipe(), Redirect::ToPipe(), Redirect::ToPipe()};

TEST(ChildProcess, PipesCarryTheStreamsAndTheExitCodeComesBack) {
  ChildProcess child(
      {"/bin/sh", "-c", "echo first; echo second; cat >/dev/null; echo done >&2; exit 3"}, kPipes);
  EXPECT_EQ(child.ReadLine(ChildOutput::Stdout, 10s), "first");
  EXPECT_EQ(child.ReadLine(ChildOutput::Stdout, 10s), "second");
  EXPECT_FALSE(child.WaitFor(50ms).has_value()) << "it waits for the end of its input";
  child.CloseStdin();
  EXPECT_EQ(child.ReadToEnd(ChildOutput::Stderr, 10s), "done\n");
  const std::optional<ChildExit> exit = child.WaitFor(10s);
  ASSERT_TRUE(exit.has_value());
  EXPECT_EQ(exit->code, 3);
  EXPECT_EQ(exit->signal, 0);
  EXPECT_FALSE(child.Running());
}

TEST(ChildProcess, AChildThatDoesNotEndIsKilled) {
  ChildProcess child({"/bin/sh", "-c", "echo ready; exec sleep 60"}, kPipes);
  ASSERT_EQ(child.ReadLine(ChildOutput::Stdout, 10s), "ready");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(child.WaitFor(100ms).has_value());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  const ChildExit exit = child.Kill();
  EXPECT_EQ(exit.signal, SIGKILL);
  EXPECT_EQ(exit.code, -1);
  EXPECT_EQ(child.ReadToEnd(ChildOutput::Stdout, 10s), "") << "its output has ended";
}

TEST(ChildProcess, AProgramThatCannotStartIsAnError) {
  EXPECT_THROW(ChildProcess({"/nonexistent/stbflash-no-such-program"}), std::runtime_error);
}

}  // namespace
}  // namespace stb::test
