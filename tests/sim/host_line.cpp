/*
 * Talks to a device as a host does, over a raw, nonblocking descriptor: Write pushes every byte
 * out, waiting on poll while the line is full, and Read gathers a count of bytes until a deadline.
 * The echo, command, handshake and frame senders build on these two, and the free helpers encode
 * big-endian words, CRC-32 trailers and joined byte strings.
 */
#include "host_line.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "image/crc32.h"

namespace stb::sim::test {

HostLine::HostLine(std::string device) : m_device(std::move(device)) { Reopen(); }

HostLine::~HostLine() { Close(); }

void HostLine::Close() {
  if (m_fd >= 0) {
    close(m_fd);
    m_fd = -1;
  }
}

// Closes any earlier descriptor first, and throws std::system_error when the open fails, so
// construction fails rather than leaving a closed line.
void HostLine::Reopen() {
  Close();
  m_fd = open(m_device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (m_fd < 0) {
    throw std::system_error(errno, std::generic_category(), "open " + m_device);
  }
  termios tio{};
  tcgetattr(m_fd, &tio);
  cfmakeraw(&tio);
  tcsetattr(m_fd, TCSANOW, &tio);
}

void HostLine::AskForMarks() {
  termios tio{};
  tcgetattr(m_fd, &tio);
  // Parity errors are then checked and marked in the input instead of arriving as plain bytes.
  tio.c_iflag |= INPCK | PARMRK;
  tcsetattr(m_fd, TCSANOW, &tio);
}

void HostLine::Write(std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(m_fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      throw std::system_error(errno, std::generic_category(), "write");
    } else {
      pollfd fd{m_fd, POLLOUT, 0};
      poll(&fd, 1, 100);
    }
  }
}

void HostLine::Write(const Bytes& bytes) {
  Write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

Bytes HostLine::Read(std::size_t count, std::chrono::milliseconds wait) {
  Bytes out;
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (out.size() < count) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() < 0) {
      break;
    }
    pollfd fd{m_fd, POLLIN, 0};
    // One millisecond more than is left, so a remainder under 1 ms, truncated to 0, still waits
    // instead of returning at once.
    if (poll(&fd, 1, static_cast<int>(left.count()) + 1) <= 0) {
      continue;
    }
    std::uint8_t buffer[4096];
    // Never more than the bytes still missing, so Read returns at most count bytes, and fewer when
    // the deadline passes.
    const std::size_t want = std::min(sizeof buffer, count - out.size());
    const ssize_t n = read(m_fd, buffer, want);
    if (n > 0) {
      out.insert(out.end(), buffer, buffer + n);
    }
  }
  return out;
}

std::string HostLine::ReadText(std::size_t count, std::chrono::milliseconds wait) {
  const Bytes bytes = Read(count, wait);
  return std::string(bytes.begin(), bytes.end());
}

// A byte that does arrive is consumed.
bool HostLine::Quiet(std::chrono::milliseconds wait) { return Read(1, wait).empty(); }

// Stops at the first character whose echo does not come, so a shorter result means the line went
// quiet.
std::string HostLine::SendEchoed(std::string_view text) {
  std::string echoes;
  for (const char c : text) {
    Write(std::string_view(&c, 1));
    const Bytes echo = Read(1);
    if (echo.empty()) {
      break;
    }
    echoes.push_back(static_cast<char>(echo[0]));
  }
  return echoes;
}

char HostLine::Command(std::string_view line) {
  const std::string text = std::string(line) + "\r";
  if (SendEchoed(text) != text) {
    return 0;
  }
  const Bytes reply = Read(1);
  return reply.empty() ? 0 : static_cast<char>(reply[0]);
}

bool HostLine::Handshake() {
  const std::string text = "comtest 10\rzun  DVB-S";
  return SendEchoed(text) == text;
}

char HostLine::SendFrame(const Bytes& data, bool corruptCrc) {
  Bytes crc = Crc32Bytes(data);
  if (corruptCrc) {
    // Flips the lowest bit of the CRC's last byte, so the frame carries a wrong checksum.
    crc[3] ^= 0x01;
  }
  Write(Concat({data, crc}));
  const Bytes reply = Read(1);
  return reply.empty() ? 0 : static_cast<char>(reply[0]);
}

std::string HostLine::SendFrames(const Bytes& data) {
  std::string replies;
  // 1024-byte frames, the last one shorter: 2500 bytes go as 1024, 1024 and 452, giving three
  // reply characters, 0 for each frame without a reply.
  for (std::size_t at = 0; at < data.size(); at += 1024) {
    const std::size_t n = std::min<std::size_t>(1024, data.size() - at);
    replies.push_back(SendFrame(Bytes(data.begin() + static_cast<std::ptrdiff_t>(at),
                                      data.begin() + static_cast<std::ptrdiff_t>(at + n))));
  }
  return replies;
}

Bytes Be32(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
          static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

std::uint32_t ReadBe32(const Bytes& bytes, std::size_t at) {
  // bytes.at throws std::out_of_range when fewer than four bytes follow at.
  return (std::uint32_t{bytes.at(at)} << 24) | (std::uint32_t{bytes.at(at + 1)} << 16) |
         (std::uint32_t{bytes.at(at + 2)} << 8) | std::uint32_t{bytes.at(at + 3)};
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) {
    out.insert(out.end(), part.begin(), part.end());
  }
  return out;
}

Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes Crc32Bytes(const Bytes& data) {
  return Be32(Crc32Of(data.data(), static_cast<std::int32_t>(data.size())));
}

Bytes DumpAck(char code, std::uint32_t address) {
  // Nine bytes: the code, the address big-endian, and the CRC-32 of those five.
  const Bytes head = Concat({{static_cast<std::uint8_t>(code)}, Be32(address)});
  return Concat({head, Crc32Bytes(head)});
}

}  // namespace stb::sim::test
