// The receivers of the Windows scenarios run as stbsim programs: each configuration the scenarios
// use reaches the program as it was meant, read back by the program's own parser.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "sim/stbsim_options.h"
#include "tests/wizard/stbsim_arguments.h"
#include "tests/wizard/wizard_samples.h"

namespace stb::wizard::test {
namespace {

sim::SimConfig Parsed(const std::vector<std::string>& arguments) {
  std::vector<std::string> line{"stbsim"};
  line.insert(line.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : line) argv.push_back(argument.data());
  int exitCode = 0;
  const auto options = sim::ParseOptions(static_cast<int>(argv.size()), argv.data(), exitCode);
  EXPECT_TRUE(options.has_value()) << "exit code " << exitCode;
  return options ? options->config : sim::SimConfig{};
}

TEST(StbsimArguments, CarryEveryConfigurationTheScenariosUse) {
  std::vector<sim::SimConfig> configs(6, SmallReceiver());
  configs[1].faults.silent = true;
  configs[2].paced = true;
  configs[3].faults.burnError = sim::BurnError{4, "00A1B2"};
  configs[4].faults.frameFaults = {{3, sim::FrameFaultKind::NakTwice, 'X'},
                                   {5, sim::FrameFaultKind::Stray, 'Q'}};
  configs[5].slaveFlag = 1;
  configs[5].flashType = 12;
  for (std::size_t i = 0; i < configs.size(); ++i) {
    SCOPED_TRACE(i);
    const sim::SimConfig& sent = configs[i];
    const sim::SimConfig got = Parsed(StbsimArguments(sent, "/tmp/flash.bin", "/tmp/wire.log"));
    EXPECT_EQ(got.flashType, sent.flashType);
    EXPECT_EQ(got.flashSize, sent.flashSize);
    EXPECT_EQ(got.slaveFlag, sent.slaveFlag);
    EXPECT_EQ(got.paced, sent.paced);
    EXPECT_EQ(got.flashPath, "/tmp/flash.bin");
    EXPECT_EQ(got.wireLogPath, "/tmp/wire.log");
    EXPECT_EQ(got.faults.silent, sent.faults.silent);
    ASSERT_EQ(got.faults.burnError.has_value(), sent.faults.burnError.has_value());
    if (sent.faults.burnError) {
      EXPECT_EQ(got.faults.burnError->afterKiB, sent.faults.burnError->afterKiB);
      EXPECT_EQ(got.faults.burnError->address, sent.faults.burnError->address);
    }
    ASSERT_EQ(got.faults.frameFaults.size(), sent.faults.frameFaults.size());
    for (std::size_t f = 0; f < sent.faults.frameFaults.size(); ++f) {
      EXPECT_EQ(got.faults.frameFaults[f].frame, sent.faults.frameFaults[f].frame);
      EXPECT_EQ(got.faults.frameFaults[f].kind, sent.faults.frameFaults[f].kind);
      if (sent.faults.frameFaults[f].kind == sim::FrameFaultKind::Stray) {
        EXPECT_EQ(got.faults.frameFaults[f].strayByte, sent.faults.frameFaults[f].strayByte);
      }
    }
  }
}

sim::SimConfig Shuffling() {
  sim::SimConfig config = SmallReceiver();
  config.faults.dumpShuffle = true;
  return config;
}

TEST(StbsimArguments, RefuseAFaultTheProgramIsNotGiven) {
  EXPECT_NONFATAL_FAILURE(StbsimArguments(Shuffling(), "flash", "wire"),
                          "a fault its program is not given");
}

}  // namespace
}  // namespace stb::wizard::test
