// Timing and cancellation of one program run.
//
// The protocol counts its waits in polls and paces itself with fixed pauses. One Timing value says
// how long a poll lasts and how much the pauses are shortened; the program always uses the default
// timing (Timing{}), tests may shorten both. RunControl carries the stop request that ends waits
// and pauses early when the user cancels or the program ends.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace stb {

struct Timing {
  // Length of one poll of the receive queue: 50000 polls are about 0.5 s with the default.
  std::chrono::nanoseconds poll = std::chrono::microseconds(10);
  // Every fixed pause of the protocol and the wizard is divided by this (1 = the full pause).
  unsigned pauseDivisor = 1;
};

class RunControl {
 public:
  explicit RunControl(Timing timing = {}) : m_timing(timing) {}

  const Timing& GetTiming() const { return m_timing; }
  void SetTiming(Timing timing) { m_timing = timing; }

  // How long a pause of ms milliseconds lasts in this timing (divided by the timing's divisor).
  std::chrono::microseconds PauseLength(unsigned ms) const;

  // Sleeps for ms milliseconds (divided by the timing's divisor). Returns false at once, or as soon
  // as a stop is requested during the pause; true when the whole pause elapsed.
  bool Pause(unsigned ms);

  // The pause time asked for so far (after the divisor), whether or not a stop cut it short: the
  // benchmarks add it to the wire time to get the least time a run can take.
  std::chrono::microseconds PausesAsked() const {
    return std::chrono::microseconds(m_pausedUs.load(std::memory_order_relaxed));
  }

  void RequestStop();
  bool StopRequested() const { return m_stop.load(std::memory_order_acquire); }
  // Clears a stop request before a new run starts.
  void Reset();

 private:
  Timing m_timing;
  std::atomic<bool> m_stop{false};
  std::atomic<long long> m_pausedUs{0};
  std::mutex m_mutex;
  std::condition_variable m_wake;
};

}  // namespace stb
