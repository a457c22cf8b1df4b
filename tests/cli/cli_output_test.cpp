// A failed write to the output stream is a failure: the lines a user or a line controller relies
// on are lost. The job stops (the receiver's transfer ended cleanly, the abort marker included),
// says why on the error stream and exits 1; a closed pipe does not kill the program mid-run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cli/cli_fixture.h"
#include "tests/support/child_process.h"

namespace stb::cli::test {
namespace {

using namespace std::chrono_literals;
using stb::test::ChildOutput;
using stb::test::ChildProcess;
using stb::test::ChildStreams;
using stb::test::Redirect;

std::vector<std::string> Stbflash(std::vector<std::string> args) {
  args.insert(args.begin(), STBFLASH_PATH);
  return args;
}

TEST_F(CliTest, AClosedOutputPipeStopsTheRunCleanlyAndFailsIt) {
  const std::string image = m_dir.Write("image.bin", SmallImage(60000));
  sim::SimConfig config = Receiver();
  config.paced = true;  // a transfer of some seconds: the pipe closes while it goes on
  sim::SimReceiver receiver(std::move(config));
  ChildStreams streams;
  streams.out = Redirect::ToPipe();
  streams.err = Redirect::ToPipe();
  // Off a terminal the transfer's progress is a line at every 10 %: the writes go on during it.
  ChildProcess child(Stbflash({"upgrade", kTestTiming, "--port", receiver.DevicePath(), "--type",
                               "allcode", image}),
                     streams);
  // The reader reads until the transfer is under way, then goes away.
  for (std::string line; (line = child.ReadLine(ChildOutput::Stdout, 20s)).find("loading 10%") ==
                         std::string::npos;) {
    ASSERT_FALSE(line.empty()) << "the output ended before the transfer began";
  }
  child.CloseOutput(ChildOutput::Stdout);
  const std::string err = child.ReadToEnd(ChildOutput::Stderr, 30s);
  const auto ended = child.WaitFor(30s);
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->signal, 0) << "not killed by SIGPIPE";
  EXPECT_EQ(ended->code, 1) << err;
  EXPECT_NE(err.find("stbflash: the output stream could not be written: Broken pipe"),
            std::string::npos)
      << err;
  EXPECT_TRUE(receiver.Log().WaitForEvent("abort", 5s));
  EXPECT_EQ(receiver.Counters().burns, 0u);
}

TEST_F(CliTest, AFullOutputDeviceFailsEveryCommand) {
  const std::string image = m_dir.Write("image.bin", SmallImage());
  sim::SimReceiver receiver(Receiver());
  const std::vector<std::vector<std::string>> cases = {
      {"upgrade", kTestTiming, "--json", "--port", receiver.DevicePath(), "--type", "allcode",
       image},
      {"upgrade", kTestTiming, "--port", receiver.DevicePath(), "--type", "allcode", image},
      {"dump", kTestTiming, "--json", "--port", receiver.DevicePath(), m_dir.Path("dump.bin")},
      {"info", image},
      {"ports"},
  };
  for (const std::vector<std::string>& args : cases) {
    SCOPED_TRACE(args.front() + " " + args.back());
    ChildStreams streams;
    streams.out = Redirect::ToFile("/dev/full");
    streams.err = Redirect::ToPipe();
    ChildProcess child(Stbflash(args), streams);
    const std::string err = child.ReadToEnd(ChildOutput::Stderr, 30s);
    const auto ended = child.WaitFor(30s);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->code, 1) << err;
    EXPECT_NE(err.find("stbflash: the output stream could not be written"), std::string::npos)
        << err;
  }
}

}  // namespace
}  // namespace stb::cli::test
