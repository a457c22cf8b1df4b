// The host's end of the simulated line for tests: the pseudo-terminal opened with plain POSIX calls
// as a raw serial port, with the few exchanges the receiver's protocol is made of.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace stb::sim::test {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

inline constexpr std::chrono::milliseconds kReplyWait = 3s;  // generous: sanitizer builds are slow
inline constexpr std::chrono::milliseconds kQuietWait = 150ms;

class HostLine {
 public:
  explicit HostLine(std::string device);  // throws std::system_error when it cannot be opened
  ~HostLine();
  HostLine(const HostLine&) = delete;
  HostLine& operator=(const HostLine&) = delete;

  void Close();
  void Reopen();
  // Asks for damaged bytes to be marked, as the real port does (INPCK, PARMRK): a byte with a
  // parity error is then read as 0xFF 0x00 and the byte, a good 0xFF as 0xFF 0xFF.
  void AskForMarks();

  void Write(std::string_view bytes);
  void Write(const Bytes& bytes);
  // Up to count bytes: returns early only when the wait runs out.
  Bytes Read(std::size_t count, std::chrono::milliseconds wait = kReplyWait);
  std::string ReadText(std::size_t count, std::chrono::milliseconds wait = kReplyWait);
  // True when nothing arrives within the wait.
  bool Quiet(std::chrono::milliseconds wait = kQuietWait);

  // Each character is sent only once the echo of the one before has come; returns the echoes
  // (shorter than text when one did not come).
  std::string SendEchoed(std::string_view text);
  // A command line ("address 0" without "\r"): sent echoed, then one reply byte, or 0 when the
  // echo differs or no reply comes.
  char Command(std::string_view line);
  // The handshake the host opens every run with; true when all 21 characters came back.
  bool Handshake();
  // One frame: the data, then its CRC-32 big-endian (or a wrong one); returns the reply byte or 0.
  char SendFrame(const Bytes& data, bool corruptCrc = false);
  // Every frame of data once, 1024 bytes at most each; returns the replies.
  std::string SendFrames(const Bytes& data);

 private:
  std::string m_device;
  int m_fd = -1;
};

Bytes Be32(std::uint32_t value);
std::uint32_t ReadBe32(const Bytes& bytes, std::size_t at);
Bytes Concat(std::initializer_list<Bytes> parts);
Bytes Text(std::string_view text);
Bytes Crc32Bytes(const Bytes& data);
// The acknowledgement the host sends for a dump block: code, address, CRC-32 of those five bytes.
Bytes DumpAck(char code, std::uint32_t address);

}  // namespace stb::sim::test
