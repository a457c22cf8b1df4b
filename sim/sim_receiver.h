// A simulated receiver: the boot monitor served on a thread of its own, which sleeps while the line
// is quiet and, in paced mode, sleeps to each byte's wire time. It sits behind a pseudo-terminal
// (POSIX), which any program opens like a serial port, or on a line inside this program, which the
// program's ports open by its name on every platform; the serving is the same on both. Tests and
// the front ends start one in-process and open DevicePath() as the host opens a serial port.
#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "sim/boot_monitor.h"
#include "sim/line_noise.h"
#include "sim/one_shot_flip.h"
#include "sim/sim_config.h"
#include "sim/sim_line_end.h"
#include "sim/wire_log.h"

namespace stb::sim {

// The flash size a configuration stands for (flashSize, else the type's, else 512 KiB).
std::uint32_t FlashSizeOf(const SimConfig& config);
// Throws std::invalid_argument for a configuration that makes no sense: a flash size that is not a
// whole number of KiB or beyond 8 MiB, content larger than the flash, noise rates outside 0..1.
void ValidateConfig(const SimConfig& config);

class SimReceiver {
 public:
  // Opens a pseudo-terminal (POSIX only) and starts serving. Throws what ValidateConfig throws,
  // and std::system_error / std::runtime_error when the pseudo-terminal or the wire log cannot be
  // opened.
  explicit SimReceiver(SimConfig config);
  // Serves on the line inside the program "memory:" + lineName. Throws what ValidateConfig throws,
  // std::invalid_argument when that line exists already, and std::runtime_error when the wire log
  // cannot be opened.
  SimReceiver(SimConfig config, const std::string& lineName);
  ~SimReceiver();  // Stop()
  SimReceiver(const SimReceiver&) = delete;
  SimReceiver& operator=(const SimReceiver&) = delete;

  // The pseudo-terminal's device, or the line's name.
  const std::string& DevicePath() const { return m_line->Device(); }
  // Ends the serving thread and flushes the wire log. Idempotent.
  void Stop();
  // Why the serving thread ended on its own (a line error), or empty.
  std::string Failure() const;

  Bytes Flash() const;
  SimCounters Counters() const;
  // True when a burn changed the flash since it was last saved (or loaded).
  bool FlashChangedSinceSave() const;
  // Writes the flash to the configured file (replacing it only once fully written). False when no
  // file is configured or writing failed.
  bool SaveFlash();

  const WireLog& Log() const { return *m_log; }

 private:
  struct Pending {
    Nanos due = 0;
    std::uint8_t byte = 0;
    bool damaged = false;  // arrives with a parity error
  };

  SimReceiver(SimConfig config, std::unique_ptr<ISimLineEnd> line);

  void Serve();
  bool ReadLine(Nanos now);
  void ProcessDue(Nanos now);
  void StallTick(Nanos now);
  bool WriteDue(Nanos now);
  bool Wait();
  bool SaveFlashLocked();
  void Fail(std::string why);

  SimConfig m_config;
  std::unique_ptr<ISimLineEnd> m_line;
  std::unique_ptr<WireLog> m_log;
  LineNoise m_noise;
  OneShotFlip m_flip;

  mutable std::mutex m_mutex;  // the monitor and the saved-flash mark
  BootMonitor m_monitor;
  unsigned m_savedGeneration = 0;
  unsigned m_saveTriedGeneration = 0;
  std::string m_failure;

  // Serving thread only.
  std::deque<Pending> m_inbound;   // received, waiting for their wire time
  std::deque<Pending> m_outbound;  // answered, waiting for their wire time
  Nanos m_lastInDue = 0;
  Nanos m_lastOutDue = 0;
  Nanos m_restartedAt = 0;  // bytes before this meet no boot monitor (after a reboot)
  Nanos m_eventTime = 0;    // wire time of the byte the monitor is taking
  Nanos m_nextStall = 0;    // when a stalled burn sends its next record; 0 when none stalls

  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

}  // namespace stb::sim
