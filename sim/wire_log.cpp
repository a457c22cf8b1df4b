#include "sim/wire_log.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace stb::sim {
namespace {

constexpr std::size_t kBytesPerLine = 16;

}  // namespace

WireLog::WireLog(bool keepInMemory, const std::string& path)
    : m_keepInMemory(keepInMemory), m_origin(MonotonicNow()) {
  if (path.empty()) {
    return;
  }
  m_file.open(path, std::ios::out | std::ios::trunc);
  if (!m_file) {
    throw std::runtime_error("cannot create the wire log " + path);
  }
  m_file << "# seconds    way    bytes (hex)                                       text\n"
            "# host> the host sent it, <recv the receiver sent it, event: what the receiver did\n";
}

WireLog::~WireLog() { Flush(); }

void WireLog::Received(Nanos time, std::uint8_t byte) { Byte(time, Direction::FromHost, byte); }
void WireLog::Sent(Nanos time, std::uint8_t byte) { Byte(time, Direction::ToHost, byte); }

void WireLog::Byte(Nanos time, Direction direction, std::uint8_t byte) {
  const std::lock_guard lock(m_mutex);
  if (m_keepInMemory) {
    m_bytes.push_back({time, direction, byte});
  }
  if (!m_file.is_open()) {
    return;
  }
  if (!m_lineBytes.empty() &&
      (m_lineDirection != direction || m_lineBytes.size() == kBytesPerLine)) {
    FlushTextLine();
  }
  if (m_lineBytes.empty()) {
    m_lineDirection = direction;
    m_lineTime = time;
  }
  m_lineBytes.push_back(byte);
}

void WireLog::Event(Nanos time, std::string text) {
  {
    const std::lock_guard lock(m_mutex);
    if (m_file.is_open()) {
      FlushTextLine();
      WriteStamp(time);
      m_file << "event  " << text << '\n';
      // Written through at every event, so a test in another process (a program under wine)
      // can follow the receiver event by event.
      m_file.flush();
    }
    if (m_keepInMemory) {
      m_events.push_back(std::move(text));
    }
  }
  m_eventAdded.notify_all();
}

void WireLog::Flush() {
  const std::lock_guard lock(m_mutex);
  if (m_file.is_open()) {
    FlushTextLine();
    m_file.flush();
  }
}

void WireLog::FlushTextLine() {
  if (m_lineBytes.empty()) {
    return;
  }
  WriteStamp(m_lineTime);
  m_file << (m_lineDirection == Direction::FromHost ? "host>  " : "<recv  ");
  std::string hex;
  std::string text;
  for (const std::uint8_t b : m_lineBytes) {
    char digits[4];
    std::snprintf(digits, sizeof digits, "%02X ", b);
    hex += digits;
    text += (b >= 0x20 && b < 0x7F) ? static_cast<char>(b) : '.';
  }
  hex.resize(kBytesPerLine * 3, ' ');
  m_file << hex << ' ' << text << '\n';
  m_lineBytes.clear();
}

void WireLog::WriteStamp(Nanos time) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%12.6f ", static_cast<double>(time - m_origin) / 1e9);
  m_file << stamp;
}

std::vector<WireByte> WireLog::Traffic() const {
  const std::lock_guard lock(m_mutex);
  return m_bytes;
}

Bytes WireLog::ReceivedBytes() const {
  const std::lock_guard lock(m_mutex);
  Bytes out;
  for (const WireByte& b : m_bytes) {
    if (b.direction == Direction::FromHost) out.push_back(b.byte);
  }
  return out;
}

Bytes WireLog::SentBytes() const {
  const std::lock_guard lock(m_mutex);
  Bytes out;
  for (const WireByte& b : m_bytes) {
    if (b.direction == Direction::ToHost) out.push_back(b.byte);
  }
  return out;
}

std::vector<std::string> WireLog::Events() const {
  const std::lock_guard lock(m_mutex);
  return m_events;
}

bool WireLog::WaitForEvent(std::string_view text, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(m_mutex);
  return m_eventAdded.wait_for(lock, timeout, [&] {
    return std::find(m_events.begin(), m_events.end(), text) != m_events.end();
  });
}

}  // namespace stb::sim
