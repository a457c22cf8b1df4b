#include "tests/cli/stbflash_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

extern char** environ;

namespace stb::cli::test {
namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

CStbflashProcess::CStbflashProcess(const std::vector<std::string>& args, const std::string& folder,
                                   Output output) {
  static std::atomic<int> serial{0};
  const std::string tag = std::to_string(serial++);
  m_outPath = folder + "/stdout-" + tag + ".txt";
  m_errPath = folder + "/stderr-" + tag + ".txt";
  std::vector<std::string> argv{STBFLASH_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> pointers;
  for (std::string& a : argv) pointers.push_back(a.data());
  pointers.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  std::string outPath = m_outPath;
  int outFlags = O_WRONLY | O_CREAT | O_TRUNC;
  if (output == Output::Terminal) {
    m_terminal = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    const bool ready = m_terminal >= 0 && grantpt(m_terminal) == 0 && unlockpt(m_terminal) == 0;
    EXPECT_TRUE(ready) << "no pseudo-terminal";
    if (ready) outPath = ptsname(m_terminal);
    outFlags = O_RDWR | O_NOCTTY;
  }
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), outFlags, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, m_errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  const int started =
      posix_spawn(&m_pid, argv[0].c_str(), &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  EXPECT_EQ(started, 0) << argv[0];
  if (started != 0) m_pid = -1;
  if (m_terminal >= 0) m_reader = std::thread([this] { ReadTerminal(); });
}

CStbflashProcess::~CStbflashProcess() {
  if (m_pid > 0) Wait(std::chrono::seconds(0));
  if (m_reader.joinable()) m_reader.join();
  if (m_terminal >= 0) close(m_terminal);
}

// Until the program's side is closed (read then fails with EIO); a terminal whose output nobody
// reads would stop the program once its buffer is full.
void CStbflashProcess::ReadTerminal() {
  char bytes[4096];
  for (;;) {
    const ssize_t n = read(m_terminal, bytes, sizeof bytes);
    if (n > 0) {
      m_screen.append(bytes, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return;
    }
  }
}

void CStbflashProcess::Signal(int signal) const {
  if (m_pid > 0) kill(m_pid, signal);
}

Finished CStbflashProcess::Wait(std::chrono::seconds timeout) {
  Finished finished;
  if (m_pid <= 0) return finished;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(m_pid, &status, WNOHANG);
    if (done == m_pid) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      ADD_FAILURE() << "stbflash still running after " << timeout.count() << " s; killed";
      kill(m_pid, SIGKILL);
      waitpid(m_pid, &status, 0);
      status = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  m_pid = -1;
  if (status != -1 && WIFEXITED(status)) finished.exitCode = WEXITSTATUS(status);
  if (m_reader.joinable()) {
    m_reader.join();
    finished.out = m_screen;
  } else {
    finished.out = ReadAll(m_outPath);
  }
  finished.err = ReadAll(m_errPath);
  return finished;
}

Finished RunStbflash(const std::vector<std::string>& args, const std::string& folder) {
  CStbflashProcess process(args, folder);
  return process.Wait();
}

}  // namespace stb::cli::test
