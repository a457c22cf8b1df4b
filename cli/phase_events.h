// The phases of one station's runs as --json objects: {"event": "phase", "state": "start"} when a
// phase begins, "end" or "failed" (with its seconds) when it is over. Without a JSON output nothing
// is written. The calls of one run come in order from its worker.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

#include "cli/json_lines.h"

namespace stb::cli {

class CPhaseEvents {
 public:
  void SetOutput(CJsonLines* json, std::string port);
  void Start(std::string_view name);
  void End();
  void Fail();
  // The open phase failed and the run starts again: the phase's "failed" event, then a "retry"
  // event with the attempt that starts now and why the last one failed.
  void Retry(int attempt, std::string_view reason);

 private:
  void Close(std::string_view state);

  std::mutex m_mutex;
  CJsonLines* m_json = nullptr;
  std::string m_port;
  std::string m_phase;  // empty when none is open
  double m_start = 0;
};

}  // namespace stb::cli
