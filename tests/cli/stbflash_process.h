// Runs the built stbflash as the technician's shell would: its own process, standard input from
// /dev/null (not a terminal), output and errors captured.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace stb::cli::test {

struct Finished {
  int exitCode = -1;  // -1 when it did not exit normally in time (it is then killed)
  std::string out;
  std::string err;
};

class CStbflashProcess {
 public:
  // Starts STBFLASH_PATH with these arguments; files for its output go in folder.
  CStbflashProcess(const std::vector<std::string>& args, const std::string& folder);
  ~CStbflashProcess();
  CStbflashProcess(const CStbflashProcess&) = delete;
  CStbflashProcess& operator=(const CStbflashProcess&) = delete;

  void Signal(int signal) const;
  // Waits at most timeout for the end; a process still running then is killed.
  Finished Wait(std::chrono::seconds timeout = std::chrono::seconds(30));

 private:
  CStbflashProcess(const std::vector<std::string>& args, const std::string& folder,
                   const std::string& tag);

  std::string m_outPath;
  std::string m_errPath;
  stb::test::ChildProcess m_child;
};

// Starts, waits, returns.
Finished RunStbflash(const std::vector<std::string>& args, const std::string& folder);

}  // namespace stb::cli::test
