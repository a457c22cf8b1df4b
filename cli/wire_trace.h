// The --trace file: every byte that crosses the line, in both directions, with its time.
//
//   # stbflash wire trace
//   # seconds  port  direction  bytes (hex)
//       0.503112 /dev/ttyUSB0 > 63
//       0.503201 /dev/ttyUSB0 < 63
//       1.731034 /dev/ttyUSB0 > 4F 00 00 00 01 FF 11 89 67
//
// Seconds count from the moment the trace was opened. ">" is from this computer to the receiver,
// "<" from the receiver. Bytes that follow each other in one direction on one port within 2 ms are
// gathered on one line (at most 16); the time is that of the line's first byte. Several stations
// share one file, told apart by the port.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "serial/serial_port.h"

namespace stb::cli {

class CWireTraceFile {
 public:
  CWireTraceFile() = default;
  ~CWireTraceFile();
  CWireTraceFile(const CWireTraceFile&) = delete;
  CWireTraceFile& operator=(const CWireTraceFile&) = delete;

  // Creates or empties the file and writes the heading. False when it can't be written.
  bool Open(const std::string& path);
  bool IsOpen() const { return m_file != nullptr; }

  // Records bytes of one port; any thread.
  void Record(const std::string& port, WireDirection direction, const std::uint8_t* data,
              std::size_t count);
  // Writes what is gathered and closes the file. False when any write failed.
  bool Close();

 private:
  using Clock = std::chrono::steady_clock;
  struct Pending {
    std::string port;
    WireDirection direction = WireDirection::ToReceiver;
    Clock::time_point first;
    Clock::time_point last;
    std::vector<std::uint8_t> bytes;
  };

  void FlushPending();

  std::mutex m_mutex;
  std::FILE* m_file = nullptr;
  Clock::time_point m_start;
  Pending m_pending;
  bool m_failed = false;
};

}  // namespace stb::cli
