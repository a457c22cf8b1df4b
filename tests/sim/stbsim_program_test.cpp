// The stbsim program as a user runs it: the device on the first line of stdout, serving until a
// signal or the end of stdin, and the flash kept in a file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "host_line.h"
#include "temp_path.h"

extern char** environ;

namespace stb::sim::test {
namespace {

class Program {
 public:
  explicit Program(const std::vector<std::string>& args) {
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) {
      ADD_FAILURE() << "pipe";
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    for (const int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) {
      posix_spawn_file_actions_addclose(&actions, fd);
    }
    std::vector<std::string> all = {STBSIM_PROGRAM};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
      ADD_FAILURE() << "cannot start " << STBSIM_PROGRAM;
      m_pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    close(err[1]);
    m_stdin = in[1];
    m_stdout = out[0];
    m_stderr = err[0];
  }

  ~Program() {
    if (m_pid > 0) {
      kill(m_pid, SIGKILL);
      Wait();
    }
    CloseStdin();
    close(m_stdout);
    close(m_stderr);
  }

  std::string FirstLine() { return ReadFrom(m_stdout, true); }
  std::string Errors() { return ReadFrom(m_stderr, false); }
  void CloseStdin() {
    if (m_stdin >= 0) close(m_stdin);
    m_stdin = -1;
  }
  void Signal(int signal) { kill(m_pid, signal); }

  // The exit code, or -1 when the program did not end by itself within 10 s.
  int Wait() {
    for (int i = 0; i < 1000 && m_pid > 0; ++i) {
      int status = 0;
      if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }

 private:
  static std::string ReadFrom(int fd, bool oneLine) {
    std::string text;
    char c = 0;
    for (;;) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 5000) <= 0 || read(fd, &c, 1) != 1) break;
      if (oneLine && c == '\n') break;
      text.push_back(c);
    }
    return text;
  }

  pid_t m_pid = -1;
  int m_stdin = -1, m_stdout = -1, m_stderr = -1;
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
  TempPath flash("flash.bin");
  Program program({"--flash-type", "1", "--flash", flash.str(), "--exit-on-eof"});
  const std::string device = program.FirstLine();
  ASSERT_FALSE(device.empty()) << program.Errors();
  EXPECT_EQ(flash.ReadAll(), Bytes(0x80000, 0xFF)) << "a missing flash file starts erased";
  {
    HostLine host(device);
    BurnFourBytes(host);
  }
  program.CloseStdin();
  EXPECT_EQ(program.Wait(), 0) << program.Errors();
  Bytes expected(0x80000, 0xFF);
  std::copy_n("ABCD", 4, expected.begin());
  EXPECT_EQ(flash.ReadAll(), expected);
}

TEST(StbsimProgram, EndsOnSigtermWithTheFlashKept) {
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    TempPath flash("flash.bin");
    flash.WriteAll(Text("short file"));  // the rest of the flash reads erased
    Program program({"--flash-type", "2", "--flash", flash.str()});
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
    EXPECT_EQ(flash.ReadAll(), expected);
  }
}

TEST(StbsimProgram, RefusesAFlashFileLargerThanTheFlash) {
  TempPath flash("flash.bin");
  const Bytes content(0x80001, 0x11);
  flash.WriteAll(content);
  Program program({"--flash-type", "1", "--flash", flash.str()});
  EXPECT_EQ(program.Wait(), 1);
  EXPECT_NE(program.Errors().find("more than the 524288-byte flash"), std::string::npos);
  EXPECT_EQ(flash.ReadAll(), content) << "left as it was";
}

}  // namespace
}  // namespace stb::sim::test
