// Everything that crossed the simulated line, in order: each byte with its time and direction, and
// what the boot monitor made of it ("command version", "frame 3 ok", "abort"). Kept in memory for
// tests and, when a path is given, written as text for people. Safe to read from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "sim/line_noise.h"
#include "sim/sim_config.h"
#include "sim/wire_clock.h"

namespace stb::sim {

struct WireByte {
  Nanos time = 0;  // monotonic clock (MonotonicNow)
  Direction direction = Direction::FromHost;
  std::uint8_t byte = 0;
};

class WireLog {
 public:
  // Throws std::runtime_error when the file cannot be created.
  WireLog(bool keepInMemory, const std::string& path);
  ~WireLog();

  void Received(Nanos time, std::uint8_t byte);  // from the host, as the receiver got it
  void Sent(Nanos time, std::uint8_t byte);      // to the host, as it left the receiver
  void Event(Nanos time, std::string text);
  void Flush();

  std::vector<WireByte> Traffic() const;
  Bytes ReceivedBytes() const;
  Bytes SentBytes() const;
  std::vector<std::string> Events() const;
  // True as soon as an event equal to text has been logged (also before the call).
  bool WaitForEvent(std::string_view text, std::chrono::milliseconds timeout) const;

 private:
  void Byte(Nanos time, Direction direction, std::uint8_t byte);
  void FlushTextLine();
  void WriteStamp(Nanos time);

  const bool m_keepInMemory;
  const Nanos m_origin;
  mutable std::mutex m_mutex;
  mutable std::condition_variable m_eventAdded;
  std::vector<WireByte> m_bytes;
  std::vector<std::string> m_events;

  std::ofstream m_file;
  // Bytes of one direction gathered into one text line of up to 16.
  std::vector<std::uint8_t> m_lineBytes;
  Direction m_lineDirection = Direction::FromHost;
  Nanos m_lineTime = 0;
};

}  // namespace stb::sim
