// The block-list question: --yes and --no answer it; without them, a run whose input is not a
// terminal answers No and says so.
#include <gtest/gtest.h>

#include "tests/cli/cli_fixture.h"

namespace stb::cli::test {
namespace {

TEST_F(CliTest, BlockListQuestionAnswers) {
  // The receiver holds an image whose main block has another id than the new image's: upgrading
  // one block then asks whether to go on.
  const std::vector<std::uint8_t> old = SmallImage(6000, 0x01FE0007u);
  const std::string image = m_dir.Write("image.bin", SmallImage(6000, 0x01FE0001u));
  const std::string question =
      "stbflash: Block list not match, upgrade all code is suggested.\nAre you sure to continue?";
  struct Case {
    std::vector<std::string> answer;
    int exitCode;
    std::string said;
    unsigned burns;
  };
  // A run that ends on No says so once more on its last line, the reason of the failed run.
  const std::string reason =
      "stbflash: receiver information: Block list not match, upgrade all code is suggested. Are "
      "you sure to continue?";
  const std::vector<Case> cases = {
      {{"--yes"}, 0, question + " yes (--yes)\n", 1},
      {{"--no"}, 1, question + " no (--no)\n" + reason + " no (--no)\n", 0},
      {{},
       1,
       question + " no (not asked: input is not a terminal)\n" + reason +
           " no (not asked: input is not a terminal)\n",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    sim::SimReceiver receiver(Receiver(old));
    std::vector<std::string> args{"upgrade", kTestTiming, "--port", receiver.DevicePath(),
                                  "--type",  "data",      image};
    args.insert(args.end(), c.answer.begin(), c.answer.end());
    const Finished run = Run(args);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.err, c.said);
    EXPECT_EQ(receiver.Counters().burns, c.burns);
  }
  EXPECT_EQ(Run({"upgrade", "--port", "x", "--type", "data", "--yes", "--no", image}).exitCode, 2);
}

}  // namespace
}  // namespace stb::cli::test
