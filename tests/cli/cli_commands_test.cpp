// What the commands share: the same fault in an argument gives the same message, in the same form
// ("CAPTION: TEXT"), and the same exit code, whichever command meets it; and an upgrade type is
// named the same way (by name or by position in the list) wherever one is asked for.
#include <gtest/gtest.h>

#include "image/image_builder.h"
#include "tests/cli/cli_fixture.h"

namespace stb::cli::test {
namespace {

TEST_F(CliTest, SameFaultSameMessageAndExitCodeInEveryCommand) {
  const std::vector<std::uint8_t> bytes = SmallImage();
  const std::string image = m_dir.Write("image.bin", bytes);
  // A dump of a receiver that holds the image at the start of its flash.
  std::vector<std::uint8_t> flash = bytes;
  flash.resize(kFlashSize, 0xFF);
  const std::string dump = m_dir.Write("dump.bin", flash);
  const std::string illegal =
      m_dir.Write("illegal.bin", CImageBuilder().Block(0x00FF0001u, "loader").WrongCrc().Build());
  const std::string empty = m_dir.Write("empty.bin", {});
  const std::string missing = m_dir.Path("missing.bin");
  const std::string nowhere = m_dir.Path("no-such-folder/dump.bin");

  const std::string illegalImage = "Error: File format illegal, please check it!\n";
  const std::string cannotOpen = "Warning: Can not open file!\n";
  const std::string noSuchType = "stbflash: the image offers no upgrade type \"";
  struct Case {
    std::vector<std::string> args;  // "PORT" stands for the receiver's device
    int exitCode;
    std::string message;  // the start of the error stream
  };
  const std::vector<Case> cases = {
      // An image that is not one.
      {{"info", illegal}, 2, illegalImage},
      {{"upgrade", "--port", "PORT", "--type", "allcode", illegal}, 2, illegalImage},
      {{"verify", illegal, dump}, 2, illegalImage},
      {{"info", empty}, 2, illegalImage},
      {{"upgrade", "--port", "PORT", "--type", "allcode", empty}, 2, illegalImage},
      {{"verify", empty, dump}, 2, illegalImage},
      // A file that can not be opened.
      {{"info", missing}, 2, cannotOpen},
      {{"upgrade", "--port", "PORT", "--type", "allcode", missing}, 2, cannotOpen},
      {{"verify", missing, dump}, 2, cannotOpen},
      {{"dump", "--port", "PORT", nowhere}, 2, cannotOpen},
      {{"verify", image, missing}, 2, "stbflash: can not read " + missing + "\n"},
      // A type the image does not offer, by name or by position.
      {{"upgrade", "--port", "PORT", "--type", "kernel", image}, 2, noSuchType + "kernel\""},
      {{"verify", "--type", "kernel", image, dump}, 2, noSuchType + "kernel\""},
      {{"upgrade", "--port", "PORT", "--type", "4", image}, 2, noSuchType + "4\""},
      {{"verify", "--type", "4", image, dump}, 2, noSuchType + "4\""},
      // A port that can not be opened.
      {{"upgrade", "--port", "/dev/no-such-tty", "--type", "allcode", image},
       2,
       "Error: Can not open serial port!\n"},
      {{"dump", "--port", "/dev/no-such-tty", m_dir.Path("d.bin")},
       2,
       "Error: Can not open serial port!\n"},
      // A command line that is wrong.
      {{"bogus"}, 2, "stbflash: unknown command \"bogus\" (the commands: info, ports, upgrade"},
      {{"--version", "bogus"}, 2, "stbflash: unknown command \"bogus\""},
      {{"info", "--bogus", image}, 2, "stbflash: The following argument was not expected: --bogus"},
      {{"verify", image}, 2, "stbflash: DUMP is required"},
      {{"dump", m_dir.Path("d.bin")}, 2, "stbflash: --port is required"},
      {{"upgrade", "--port", "PORT", image}, 2, "stbflash: --type is required"},
      // A type by its position, as `stbflash info` lists it: 0 is "allcode", 3 the whole file.
      {{"verify", "--type", "0", image, dump}, 0, ""},
      {{"verify", "--type", "3", image, dump}, 0, ""},
      {{"upgrade", "--port", "PORT", "--type", "0", image}, 0, ""},
  };
  sim::SimReceiver receiver(Receiver());
  for (const Case& c : cases) {
    std::vector<std::string> args;
    std::string shown;
    for (const std::string& a : c.args) {
      args.push_back(a == "PORT" ? receiver.DevicePath() : a);
      shown += a + " ";
    }
    SCOPED_TRACE(shown);
    // Runs against the receiver use the short test timing; the option is hidden, not refused.
    if (args[0] == "upgrade" || args[0] == "dump") args.insert(args.begin() + 1, kTestTiming);
    const Finished run = Run(args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_EQ(run.err.rfind(c.message, 0), 0u) << run.err;
    if (c.exitCode == 0) {
      EXPECT_EQ(run.err, "");
    } else {
      EXPECT_EQ(run.err.find(c.message, 1), std::string::npos) << "said once: " << run.err;
    }
    if (args[0] == "info" && c.exitCode != 0) {
      EXPECT_EQ(run.out, "") << "no table of a refused image";
    }
  }
}

// The help shows --verify as it is typed, with or without its mode.
TEST_F(CliTest, HelpShowsTheOptionalModeOfVerify) {
  const Finished run = Run({"upgrade", "--help"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("  --verify[=MODE]  "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("MODE is full (--verify alone), blocks or none"), std::string::npos);
  EXPECT_EQ(run.out.find("{blocks}"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace stb::cli::test
