// The phases of one station's runs as --json objects: {"event": "phase", "state": "start"} when a
// phase begins, "end" or "failed" (with its seconds) when it is over. Calls come from the worker
// and the main thread; without a JSON output nothing is written.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

#include "cli/json_lines.h"

namespace stb::cli {

class CPhaseEvents {
 public:
  void SetOutput(CJsonLines* json, std::string port);
  // A new phase: the one still open ends first (it led here).
  void Start(std::string_view name);
  void End();
  // The run ended: a phase still open failed.
  void Fail();

 private:
  void Close(std::string_view state);

  std::mutex m_mutex;
  CJsonLines* m_json = nullptr;
  std::string m_port;
  std::string m_phase;  // empty when none is open
  double m_start = 0;
};

}  // namespace stb::cli
