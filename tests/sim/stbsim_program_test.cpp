// The stbsim program as a user runs it: the device on the first line of stdout, serving until a
// signal or the end of stdin, and the flash kept in a file.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <vector>

#include "host_line.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

namespace stb::sim::test {
namespace {

using namespace std::chrono_literals;
using stb::test::ChildOutput;
using stb::test::ChildProcess;
using stb::test::ChildStreams;
using stb::test::Redirect;
using stb::test::TempFolder;

// stbsim with its standard streams on pipes.
class Program {
 public:
  explicit Program(const std::vector<std::string>& args)
      : m_child(WithProgram(args),
                ChildStreams{Redirect::ToPipe(), Redirect::ToPipe(), Redirect::ToPipe()}) {}

  std::string FirstLine() { return m_child.ReadLine(ChildOutput::Stdout, 5s); }
  std::string Errors() { return m_child.ReadToEnd(ChildOutput::Stderr, 5s); }
  void CloseStdin() { m_child.CloseStdin(); }
  void Signal(int signal) { m_child.Signal(signal); }

  // The exit code (128 + the signal when one ended it), or -1 when the program did not end by
  // itself within 10 s.
  int Wait() {
    const auto exit = m_child.WaitFor(10s);
    if (!exit) return -1;
    return exit->signal != 0 ? 128 + exit->signal : exit->code;
  }

 private:
  static std::vector<std::string> WithProgram(const std::vector<std::string>& args) {
    std::vector<std::string> all = {STBSIM_PROGRAM};
    all.insert(all.end(), args.begin(), args.end());
    return all;
  }

  ChildProcess m_child;
};

// Writes "ABCD" at the start of the flash and burns a 512 KiB flash.
void BurnFourBytes(HostLine& host) {
  ASSERT_TRUE(host.Handshake());
  ASSERT_EQ(host.Command("address 0"), 'O');
  ASSERT_EQ(host.Command("transferraw 4"), 'O');
  ASSERT_EQ(host.SendFrames(Text("ABCD")), "O");
  ASSERT_EQ(host.Command("burn"), 'O');
  ASSERT_EQ(host.ReadText(57), "B0064KBB0128KBB0192KBB0256KBB0320KBB0384KBB0448KBB0512KBF");
}

TEST(StbsimProgram, CreatesTheFlashFileServesAndEndsWithStdin) {
  TempFolder folder;
  const std::string flash = folder.Path("flash.bin");
  Program program({"--flash-type", "1", "--flash", flash, "--exit-on-eof"});
  const std::string device = program.FirstLine();
  ASSERT_FALSE(device.empty()) << program.Errors();
  EXPECT_EQ(folder.Read("flash.bin"), Bytes(0x80000, 0xFF)) << "a missing flash file starts erased";
  {
    HostLine host(device);
    BurnFourBytes(host);
  }
  program.CloseStdin();
  EXPECT_EQ(program.Wait(), 0) << program.Errors();
  Bytes expected(0x80000, 0xFF);
  std::copy_n("ABCD", 4, expected.begin());
  EXPECT_EQ(folder.Read("flash.bin"), expected);
}

TEST(StbsimProgram, EndsOnSigtermWithTheFlashKept) {
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    TempFolder folder;
    const std::string flash = folder.Write("flash.bin", Text("short file"));  // the rest: erased
    Program program({"--flash-type", "2", "--flash", flash});
    const std::string device = program.FirstLine();
    ASSERT_FALSE(device.empty()) << program.Errors();
    {
      HostLine host(device);
      BurnFourBytes(host);
    }
    program.Signal(signal);
    EXPECT_EQ(program.Wait(), 0) << program.Errors();
    Bytes expected(0x80000, 0xFF);
    std::copy_n("ABCDt file", 10, expected.begin());
    EXPECT_EQ(folder.Read("flash.bin"), expected);
  }
}

TEST(StbsimProgram, RefusesAFlashFileLargerThanTheFlash) {
  TempFolder folder;
  const Bytes content(0x80001, 0x11);
  const std::string flash = folder.Write("flash.bin", content);
  Program program({"--flash-type", "1", "--flash", flash});
  EXPECT_EQ(program.Wait(), 1);
  EXPECT_NE(program.Errors().find("more than the 524288-byte flash"), std::string::npos);
  EXPECT_EQ(folder.Read("flash.bin"), content) << "left as it was";
}

// Started by hand, the first thing to know is where to point stbflash: --help says so.
TEST(StbsimProgram, HelpSaysTheFirstLineIsThePortToGive) {
  ChildProcess child({STBSIM_PROGRAM, "--help"},
                     ChildStreams{Redirect::Null(), Redirect::ToPipe(), Redirect::Null()});
  const std::string help = child.ReadToEnd(ChildOutput::Stdout, 5s);
  const auto exit = child.WaitFor(5s);
  ASSERT_TRUE(exit);
  EXPECT_EQ(exit->code, 0);
  EXPECT_NE(help.find("The first line it prints is the pseudo-terminal's device, the port to give "
                      "stbflash"),
            std::string::npos)
      << help;
}

}  // namespace
}  // namespace stb::sim::test
