// Runs the built stbflash as the technician's shell would: its own process, standard input from
// /dev/null (not a terminal), output and errors captured. The output goes to a file, or to a
// pseudo-terminal, where stbflash shows what a technician sees at a console.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace stb::cli::test {

struct Finished {
  int exitCode = -1;  // -1 when it did not exit normally in time (it is then killed)
  std::string out;    // on a terminal: every byte written to it, control sequences included
  std::string err;
};

enum class Output { File, Terminal };

class CStbflashProcess {
 public:
  // Starts STBFLASH_PATH with these arguments; files for its output go in folder.
  CStbflashProcess(const std::vector<std::string>& args, const std::string& folder,
                   Output output = Output::File);
  ~CStbflashProcess();
  CStbflashProcess(const CStbflashProcess&) = delete;
  CStbflashProcess& operator=(const CStbflashProcess&) = delete;

  void Signal(int signal) const;
  // Waits at most timeout until the error stream holds text; false if it did not come (or the
  // program ended without it).
  bool WaitForError(const std::string& text, std::chrono::seconds timeout);
  // True once the program has ended (it is then reaped; Wait gives how).
  bool Ended() { return m_child.WaitFor(std::chrono::milliseconds(0)).has_value(); }
  // Waits at most timeout for the end; a process still running then is killed.
  Finished Wait(std::chrono::seconds timeout = std::chrono::seconds(30));

 private:
  class CScreen;  // the pseudo-terminal the output goes to, and what was written to it

  CStbflashProcess(const std::vector<std::string>& args, const std::string& folder,
                   const std::string& tag, std::unique_ptr<CScreen> screen);

  std::unique_ptr<CScreen> m_screen;  // null when the output goes to a file
  std::string m_outPath;
  std::string m_errPath;
  stb::test::ChildProcess m_child;
};

// Starts, waits, returns.
Finished RunStbflash(const std::vector<std::string>& args, const std::string& folder);

}  // namespace stb::cli::test
