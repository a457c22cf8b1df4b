#include "tests/cli/stbflash_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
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

CStbflashProcess::CStbflashProcess(const std::vector<std::string>& args,
                                   const std::string& folder) {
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
  posix_spawn_file_actions_addopen(&actions, 1, m_outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, m_errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  const int started =
      posix_spawn(&m_pid, argv[0].c_str(), &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  EXPECT_EQ(started, 0) << argv[0];
  if (started != 0) m_pid = -1;
}

CStbflashProcess::~CStbflashProcess() {
  if (m_pid > 0) Wait(std::chrono::seconds(0));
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
  finished.out = ReadAll(m_outPath);
  finished.err = ReadAll(m_errPath);
  return finished;
}

Finished RunStbflash(const std::vector<std::string>& args, const std::string& folder) {
  CStbflashProcess process(args, folder);
  return process.Wait();
}

}  // namespace stb::cli::test
