// The one serial port through which bytes reach the receiver: 115200 baud, 8 data bits, even
// parity, 1 stop bit, no flow control, raw. Results follow the protocol's convention: 1 success and
// 0 failure, byte counts for reads and writes.
//
// Waiting: a poll is a bounded wait of one poll length (RunControl's Timing) for data, done in the
// kernel; ReadExact(buf, n, tries) therefore waits at most tries poll lengths and returns as soon
// as the bytes are there. Nothing spins. WriteBytes waits at most 50 ms per byte for the line to
// take the bytes. Received bytes are read from the device in one read of everything queued and
// handed to the reads from a buffer of the port's; what the buffer holds counts as queued
// (QueuedBytes, ReadAvailable), and each read keeps its own poll budget.
//
// Threads: Close() may be called from any thread while another waits in a read; the waiting read
// wakes and fails at once, and no operation ever touches a closed or reused descriptor.
// Reserve() gives the calling thread the port alone (the abort of a transfer): operations of other
// threads fail from then on until the port is closed, and Reserve() returns only once an operation
// in progress on another thread has returned.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "serial/serial_backend.h"

namespace stb {

// Bytes received since the port was opened: intact, and damaged (parity or framing errors, breaks).
struct LineCounts {
  std::uint64_t good = 0;
  std::uint64_t damaged = 0;
};

// Direction of bytes in a wire trace.
enum class WireDirection { ToReceiver, FromReceiver };
using WireTraceSink = std::function<void(WireDirection, const std::uint8_t*, std::size_t)>;

class CSerialPort {
 public:
  // The port over a backend: unless another is given (null too), the one that opens a line
  // inside the program by its memory name and every other device from the operating system.
  explicit CSerialPort(std::unique_ptr<ISerialBackend> backend = MakeSerialBackend());
  ~CSerialPort();
  CSerialPort(const CSerialPort&) = delete;
  CSerialPort& operator=(const CSerialPort&) = delete;

  // 1-based port number, mapped to the platform's device ("COM%d" on Windows, see
  // DeviceForPortNumber). 1 when open or already open, 0 on failure (see LastOpenError).
  int Open(int port, int baud);
  // Opens a device path directly (/dev/ttyUSB0, a pseudo-terminal, COM12, a line inside the
  // program).
  int Open(const std::string& device, int baud);
  int Close();  // always 1

  int WriteBytes(const void* data, int count);
  // What is queued, up to max bytes; damaged bytes are dropped (and counted) on the way, since
  // what this reads is discarded.
  int ReadAvailable(void* buffer, int max);
  // A byte that arrives damaged (parity or framing error) fails this read and the two below: the
  // bytes before it stay in the buffer, the damaged one is gone, the bytes after it stay queued.
  int ReadExact(void* buffer, int count, int tries);
  // Gathers count bytes, each of which must arrive within triesPerByte polls of the one before
  // (reading byte after byte with its own budget, without a wake-up per byte). Returns how many
  // were gathered: count on success, fewer when a byte did not come in time.
  int ReadEach(void* buffer, int count, int triesPerByte);
  // Sends text one character at a time, each awaited as its echo within tries polls.
  int SendEchoed(const char* text, int length, int tries);

  // Bytes waiting in the receive queue; 0 when closed or unknown.
  int QueuedBytes();

  bool IsOpen() const;
  LineCounts Counts() const;
  // What the last failed read, echo or write met, in words: what came and what ended it ("2 of 4
  // bytes came (00 04), then nothing more within 5.0 s"). Empty when nothing failed since Open.
  std::string LastFailure() const;
  OpenError LastOpenError() const;
  // Why the last Open failed, in words a user can act on (empty after a successful open).
  std::string LastOpenErrorText() const;

  // Length of one poll (at least 1 ns); 10 us until set.
  void SetPollLength(std::chrono::nanoseconds poll);
  std::chrono::nanoseconds PollLength() const;

  // Every byte written and read, as it crosses, called on the thread of the operation. The sink
  // must not call Close() or Reserve(). Null to stop tracing.
  void SetWireTrace(WireTraceSink sink);

  // From now until Close(), only the calling thread's operations reach the line; see above. Does
  // nothing on a closed port.
  void Reserve();

  // The device of a 1-based port number: /dev/ttyS<n-1> on Linux, "COM%d" on Windows ("\\.\COM%d"
  // above 9). Empty for numbers below 1.
  static std::string DeviceForPortNumber(int port);

 private:
  void NoteFailure(std::string what);

  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace stb
