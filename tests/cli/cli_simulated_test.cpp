// stbflash --port sim: the simulated receiver inside the program, no serial device involved, with
// its flash kept between runs by --sim-flash.
#include <gtest/gtest.h>

#include "tests/cli/cli_fixture.h"

namespace stb::cli::test {
namespace {

constexpr std::size_t kSimulatedFlash = 2u << 20;  // the simulated receiver's flash type's size

TEST_F(CliTest, UpgradeOnPortSimKeepsTheFlashForTheNextRunsDump) {
  const std::vector<std::uint8_t> bytes = SmallImage();
  const std::string image = m_dir.Write("image.bin", bytes);
  const std::string flash = m_dir.Path("box.bin");
  const std::string trace = m_dir.Path("upgrade.trace");

  const Finished upgrade = Run({"upgrade", kTestTiming, "--port", "sim", "--sim-flash", flash,
                                "--type", "allcode", "--trace", trace, image});
  ASSERT_EQ(upgrade.exitCode, 0) << upgrade.err;
  EXPECT_EQ(upgrade.err, "");
  EXPECT_NE(upgrade.out.find("upgraded receiver 1, rebooted"), std::string::npos) << upgrade.out;
  const std::vector<std::uint8_t> kept = ReadFile(flash);
  ASSERT_EQ(kept.size(), kSimulatedFlash);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), kept.begin())) << "allcode starts at 0";
  // The trace names the station as the user did.
  const std::vector<std::uint8_t> traced = ReadFile(trace);
  EXPECT_NE(std::string(traced.begin(), traced.end()).find(" sim > "), std::string::npos);

  // A later program run starts from the kept flash.
  const std::string dump = m_dir.Path("dump.bin");
  const Finished read = Run({"dump", kTestTiming, "--port", "sim", "--sim-flash", flash, dump});
  ASSERT_EQ(read.exitCode, 0) << read.err;
  EXPECT_EQ(ReadFile(dump), kept);
  EXPECT_EQ(Run({"verify", image, dump}).exitCode, 0);
}

TEST_F(CliTest, WithoutSimFlashTheSimulatedReceiverStartsErased) {
  const std::string dump = m_dir.Path("dump.bin");
  const Finished read = Run({"dump", kTestTiming, "--json", "--port", "sim", dump});
  ASSERT_EQ(read.exitCode, 0) << read.err;
  EXPECT_EQ(ReadFile(dump), std::vector<std::uint8_t>(kSimulatedFlash, 0xFF));
  // The JSON names the port as it was given.
  EXPECT_NE(read.out.find(R"({"event": "result", "port": "sim", "ok": true)"), std::string::npos)
      << read.out;
}

TEST_F(CliTest, SimFlashMistakesAreUsageErrors) {
  const std::string dump = m_dir.Path("dump.bin");
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string message;
  };
  const std::string tooLarge =
      m_dir.Write("large.bin", std::vector<std::uint8_t>(kSimulatedFlash + 1, 0xFF));
  const std::vector<Case> cases = {
      {"without --port sim",
       {"dump", "--port", "/dev/null", "--sim-flash", m_dir.Path("box.bin"), dump},
       "stbflash: --sim-flash is the flash of --port sim, which is not given\n"},
      {"a file larger than the flash",
       {"dump", "--port", "sim", "--sim-flash", tooLarge, dump},
       "stbflash: the simulated receiver can not start: the flash file " + tooLarge +
           " holds 2097153 bytes, more than the 2097152-byte flash; choose the flash type or size "
           "that matches it\n"},
      {"twice", {"dump", "--port", "sim", "--port", "sim", dump}, "stbflash: port "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Finished run = Run(c.args);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err.substr(0, c.message.size()), c.message);
  }
  EXPECT_EQ(ReadFile(tooLarge).size(), kSimulatedFlash + 1) << "a refused flash file is kept";
}

}  // namespace
}  // namespace stb::cli::test
