// Whether the output stream still takes what is written to it. The step lines, the bars and the
// JSON lines are what the user or a line controller relies on: a write that fails (a closed pipe,
// a full disk, /dev/full) must not let the job end as a success with every line lost. The first
// failure is noted and wakes the main thread, which stops the stations and fails the job.
#pragma once

#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace stb::cli {

class COutputWatch {
 public:
  // Called, on the failing writer's thread, when the first failure is noted.
  void SetWake(std::function<void()> wake);
  // After a write to stream and its flush: notes a failure of the stream. Any thread.
  void Check(std::FILE* stream);
  // What failed, once something has ("the output stream could not be written: Broken pipe").
  std::optional<std::string> Failure() const;
  // The failure, the first time it is asked for after it happened; nothing otherwise. For the one
  // message that says so.
  std::optional<std::string> Report();

 private:
  mutable std::mutex m_mutex;
  std::function<void()> m_wake;
  std::optional<std::string> m_failure;
  bool m_reported = false;
};

}  // namespace stb::cli
