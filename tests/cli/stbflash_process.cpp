#include "tests/cli/stbflash_process.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

namespace stb::cli::test {
namespace {

using stb::test::ChildProcess;
using stb::test::ChildStreams;
using stb::test::Redirect;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string NextTag() {
  static std::atomic<int> serial{0};
  return std::to_string(serial++);
}

std::vector<std::string> CommandLine(const std::vector<std::string>& args) {
  std::vector<std::string> argv{STBFLASH_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

}  // namespace

// The master side of a pseudo-terminal, read on a thread of its own until the program's side is
// closed (read then fails with EIO): a terminal whose output nobody reads would stop the program
// once its buffer is full.
class CStbflashProcess::CScreen {
 public:
  CScreen() {
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    const bool ready = m_master >= 0 && grantpt(m_master) == 0 && unlockpt(m_master) == 0;
    EXPECT_TRUE(ready) << "no pseudo-terminal";
    if (ready) m_device = ptsname(m_master);
  }
  ~CScreen() {
    Finish();
    if (m_master >= 0) close(m_master);
  }
  CScreen(const CScreen&) = delete;
  CScreen& operator=(const CScreen&) = delete;

  const std::string& Device() const { return m_device; }
  // Starts reading once the program has the terminal open.
  void StartReading() {
    if (m_master >= 0) m_reader = std::thread([this] { Read(); });
  }
  // Everything the program wrote, once it has ended.
  std::string Finish() {
    if (m_reader.joinable()) m_reader.join();
    return m_text;
  }

 private:
  void Read() {
    char bytes[4096];
    for (;;) {
      const ssize_t n = read(m_master, bytes, sizeof bytes);
      if (n > 0) {
        m_text.append(bytes, static_cast<std::size_t>(n));
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        return;
      }
    }
  }

  int m_master = -1;
  std::string m_device;
  std::thread m_reader;
  std::string m_text;
};

CStbflashProcess::CStbflashProcess(const std::vector<std::string>& args, const std::string& folder,
                                   Output output)
    : CStbflashProcess(args, folder, NextTag(),
                       output == Output::Terminal ? std::make_unique<CScreen>() : nullptr) {}

CStbflashProcess::CStbflashProcess(const std::vector<std::string>& args, const std::string& folder,
                                   const std::string& tag, std::unique_ptr<CScreen> screen)
    : m_screen(std::move(screen)),
      m_outPath(m_screen ? m_screen->Device() : folder + "/stdout-" + tag + ".txt"),
      m_errPath(folder + "/stderr-" + tag + ".txt"),
      m_child(CommandLine(args), ChildStreams{Redirect::Null(), Redirect::ToFile(m_outPath),
                                              Redirect::ToFile(m_errPath)}) {
  if (m_screen) m_screen->StartReading();
}

CStbflashProcess::~CStbflashProcess() {
  if (m_child.Running()) Wait(std::chrono::seconds(0));
}

void CStbflashProcess::Signal(int signal) const { m_child.Signal(signal); }

bool CStbflashProcess::WaitForError(const std::string& text, std::chrono::seconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (ReadAll(m_errPath).find(text) != std::string::npos) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    // The file gives no wake-up of its own: look again shortly.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

Finished CStbflashProcess::Wait(std::chrono::seconds timeout) {
  Finished finished;
  std::optional<stb::test::ChildExit> exit = m_child.WaitFor(timeout);
  if (!exit) {
    ADD_FAILURE() << "stbflash still running after " << timeout.count() << " s; killed";
    m_child.Kill();
  } else if (exit->signal == 0) {
    finished.exitCode = exit->code;
  }
  finished.out = m_screen ? m_screen->Finish() : ReadAll(m_outPath);
  finished.err = ReadAll(m_errPath);
  return finished;
}

Finished RunStbflash(const std::vector<std::string>& args, const std::string& folder) {
  CStbflashProcess process(args, folder);
  return process.Wait();
}

}  // namespace stb::cli::test
