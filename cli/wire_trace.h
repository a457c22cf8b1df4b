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
//
// The trace is written beside FILE and takes its place when it is closed, as a dump does: an
// earlier trace stays whole until the new one is, and a trace that could not be written in full
// never replaces it.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "base/file.h"
#include "serial/serial_port.h"

namespace stb::cli {

class CWireTraceFile {
 public:
  CWireTraceFile() = default;
  ~CWireTraceFile();
  CWireTraceFile(const CWireTraceFile&) = delete;
  CWireTraceFile& operator=(const CWireTraceFile&) = delete;

  // Starts the trace beside path and writes the heading. False when it can't be written.
  bool Open(const std::string& path);
  bool IsOpen();

  // Records bytes of one port; any thread. Nothing while the trace is not open.
  void Record(const std::string& port, WireDirection direction, const std::uint8_t* data,
              std::size_t count);
  // Writes what is gathered and puts the trace in place. False when any write failed: the file
  // that was there stays as it was.
  bool Close();
  // Drops the trace: the file that was there stays as it was.
  void Discard();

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
  CFile m_file;
  Clock::time_point m_start;
  Pending m_pending;
  bool m_failed = false;
};

}  // namespace stb::cli
