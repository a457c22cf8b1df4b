#include "cli/wire_trace.h"

#include <cstdio>
#include <string_view>

namespace stb::cli {
namespace {

constexpr std::size_t kBytesPerLine = 16;
constexpr auto kGatherGap = std::chrono::milliseconds(2);

}  // namespace

CWireTraceFile::~CWireTraceFile() { Close(); }

bool CWireTraceFile::Open(const std::string& path) {
  std::lock_guard lock(m_mutex);
  if (!m_file.OpenReplace(path)) return false;
  m_start = Clock::now();
  static constexpr std::string_view kHeading =
      "# stbflash wire trace\n# seconds  port  direction (> to the receiver, < from it)  bytes "
      "(hex)\n";
  m_failed = m_file.Write(kHeading.data(), kHeading.size()) != kHeading.size();
  return true;
}

bool CWireTraceFile::IsOpen() {
  std::lock_guard lock(m_mutex);
  return m_file.IsOpen();
}

void CWireTraceFile::Record(const std::string& port, WireDirection direction,
                            const std::uint8_t* data, std::size_t count) {
  const Clock::time_point now = Clock::now();
  std::lock_guard lock(m_mutex);
  if (!m_file.IsOpen()) return;
  for (std::size_t i = 0; i < count; ++i) {
    const bool continues = !m_pending.bytes.empty() && m_pending.direction == direction &&
                           m_pending.port == port && m_pending.bytes.size() < kBytesPerLine &&
                           now - m_pending.last <= kGatherGap;
    if (!continues) {
      FlushPending();
      m_pending.port = port;
      m_pending.direction = direction;
      m_pending.first = now;
    }
    m_pending.last = now;
    m_pending.bytes.push_back(data[i]);
  }
}

void CWireTraceFile::FlushPending() {
  if (m_pending.bytes.empty()) return;
  const double seconds = std::chrono::duration<double>(m_pending.first - m_start).count();
  char line[32 + kBytesPerLine * 3];
  int used = std::snprintf(line, sizeof line, "%12.6f ", seconds);
  std::string text(line, static_cast<std::size_t>(used));
  text += m_pending.port;
  text += m_pending.direction == WireDirection::ToReceiver ? " >" : " <";
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (std::uint8_t b : m_pending.bytes) {
    text += ' ';
    text += kHex[b >> 4];
    text += kHex[b & 0x0F];
  }
  text += '\n';
  if (m_file.Write(text.data(), text.size()) != text.size()) m_failed = true;
  m_pending.bytes.clear();
}

bool CWireTraceFile::Close() {
  std::lock_guard lock(m_mutex);
  if (!m_file.IsOpen()) return !m_failed;
  FlushPending();
  if (m_failed) {
    m_file.Close();  // the trace is not whole: the earlier file stays
    return false;
  }
  if (!m_file.Commit()) m_failed = true;
  return !m_failed;
}

void CWireTraceFile::Discard() {
  std::lock_guard lock(m_mutex);
  m_pending.bytes.clear();
  m_file.Close();
}

}  // namespace stb::cli
