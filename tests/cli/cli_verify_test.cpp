// upgrade --verify against the simulated receiver: the read-back after the burn passes on a good
// burn, a block list that disagrees while the bytes agree is a warning, and a receiver whose flash
// does not hold what was sent fails the run (exit 1) with the block and offset named, and is left
// in its boot monitor, not rebooted.
#include <gtest/gtest.h>

#include <functional>

#include "tests/cli/cli_fixture.h"

namespace stb::cli::test {
namespace {

// A byte of "maincode"'s data in SmallImage(): loader 128 + 512 bytes, maincode header 128 bytes.
constexpr std::uint32_t kMaincodeByte = 640 + 128 + 1000;

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST_F(CliTest, VerifyReadsBackAfterTheBurnAndFailsWithoutRebootOnAMismatch) {
  const std::string image = m_dir.Write("image.bin", SmallImage());
  const std::string notRebooted = "The receiver was not rebooted: it is still in its boot monitor";
  struct Case {
    std::string name;
    std::function<void(sim::SimConfig&)> receiver;
    std::vector<std::string> options;
    int exitCode;
    std::vector<std::string> err;  // parts of the error stream, in any order
    int againExitCode = 0;         // the same upgrade run once more on the same receiver
  };
  const std::vector<Case> cases = {
      {"good burn, full read-back", nullptr, {"--verify=full"}, 0, {}},
      {"good burn, --verify reads back", nullptr, {"--verify"}, 0, {}},
      {"good burn, block list", nullptr, {"--verify=blocks"}, 0, {}},
      {"one bit burnt wrong, full read-back",
       [](sim::SimConfig& c) {
         c.faults.burnBitFlip = sim::BurnBitFlip{kMaincodeByte, 2};
       },
       {"--verify"},
       1,
       {"Error: Verification failed: block \"maincode\" differs at flash offset 0x000006E8",
        notRebooted}},
      {"one bit burnt wrong in the data: the block list can not see it",
       [](sim::SimConfig& c) {
         c.faults.burnBitFlip = sim::BurnBitFlip{kMaincodeByte, 2};
       },
       {"--verify=blocks"},
       0,
       {}},
      // How the receiver keeps its list is its own affair: the bytes read back decide.
      {"the list reports a block otherwise, the bytes agree",
       [](sim::SimConfig& c) {
         c.faults.versionBlockLength = sim::ReportedBlockLength{2, 99};
       },
       {"--verify=blocks"},
       0,
       {"Warning: Verification: the receiver lists block \"data\"", "with length 99",
        "The flash read back holds every byte sent, so the upgrade stands."}},
      {"the list reports a block otherwise, a byte differs",
       [](sim::SimConfig& c) {
         c.faults.versionBlockLength = sim::ReportedBlockLength{2, 99};
         c.faults.burnBitFlip = sim::BurnBitFlip{kMaincodeByte, 2};
       },
       {"--verify=blocks"},
       1,
       {"Error: Verification failed: block \"maincode\" differs", notRebooted}},
      {"with --repeat a failed read-back stops the line",
       [](sim::SimConfig& c) {
         c.faults.burnBitFlip = sim::BurnBitFlip{kMaincodeByte, 2};
       },
       {"--verify=full", "--repeat"},
       1,
       {"Verification failed: block \"maincode\"", notRebooted}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::SimConfig config = Receiver();
    if (c.receiver) c.receiver(config);
    sim::SimReceiver receiver(std::move(config));
    std::vector<std::string> args{"upgrade", kTestTiming, "--port", receiver.DevicePath(),
                                  "--type",  "allcode"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(image);
    const Finished run = Run(args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    for (const std::string& part : c.err) EXPECT_TRUE(Has(run.err, part)) << run.err;
    EXPECT_EQ(receiver.Counters().burns, 1u);
    if (c.exitCode == 0) {
      if (c.err.empty()) {
        EXPECT_EQ(run.err, "");
      }
      EXPECT_TRUE(Has(run.out, "verifying: the receiver holds what was sent")) << run.out;
      EXPECT_EQ(receiver.Counters().reboots, 1u);
      continue;
    }
    EXPECT_EQ(receiver.Counters().reboots, 0u) << "left in its boot monitor";
    // It still listens: the upgrade runs again at once (the simulated weak bit burns right now).
    std::erase(args, "--repeat");
    const Finished again = Run(args);
    EXPECT_EQ(again.exitCode, c.againExitCode) << again.err;
  }
}

}  // namespace
}  // namespace stb::cli::test
