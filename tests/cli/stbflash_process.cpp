#include "tests/cli/stbflash_process.h"

#include <atomic>
#include <fstream>
#include <sstream>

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

CStbflashProcess::CStbflashProcess(const std::vector<std::string>& args, const std::string& folder)
    : CStbflashProcess(args, folder, NextTag()) {}

CStbflashProcess::CStbflashProcess(const std::vector<std::string>& args, const std::string& folder,
                                   const std::string& tag)
    : m_outPath(folder + "/stdout-" + tag + ".txt"),
      m_errPath(folder + "/stderr-" + tag + ".txt"),
      m_child(CommandLine(args), ChildStreams{Redirect::Null(), Redirect::ToFile(m_outPath),
                                              Redirect::ToFile(m_errPath)}) {}

CStbflashProcess::~CStbflashProcess() {
  if (m_child.Running()) Wait(std::chrono::seconds(0));
}

void CStbflashProcess::Signal(int signal) const { m_child.Signal(signal); }

Finished CStbflashProcess::Wait(std::chrono::seconds timeout) {
  Finished finished;
  std::optional<stb::test::ChildExit> exit = m_child.WaitFor(timeout);
  if (!exit) {
    ADD_FAILURE() << "stbflash still running after " << timeout.count() << " s; killed";
    m_child.Kill();
  } else if (exit->signal == 0) {
    finished.exitCode = exit->code;
  }
  finished.out = ReadAll(m_outPath);
  finished.err = ReadAll(m_errPath);
  return finished;
}

Finished RunStbflash(const std::vector<std::string>& args, const std::string& folder) {
  CStbflashProcess process(args, folder);
  return process.Wait();
}

}  // namespace stb::cli::test
