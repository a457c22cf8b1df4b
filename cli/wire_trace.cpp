#include "cli/wire_trace.h"

#include "base/native_file.h"

namespace stb::cli {
namespace {

constexpr std::size_t kBytesPerLine = 16;
constexpr auto kGatherGap = std::chrono::milliseconds(2);

}  // namespace

CWireTraceFile::~CWireTraceFile() { Close(); }

bool CWireTraceFile::Open(const std::string& path) {
  std::lock_guard lock(m_mutex);
  m_file = OpenFile(path, FileMode::WriteText);
  if (m_file == nullptr) return false;
  m_start = Clock::now();
  m_failed = std::fputs(
                 "# stbflash wire trace\n# seconds  port  direction (> to the receiver, < from it) "
                 " bytes (hex)\n",
                 m_file) < 0;
  return true;
}

void CWireTraceFile::Record(const std::string& port, WireDirection direction,
                            const std::uint8_t* data, std::size_t count) {
  const Clock::time_point now = Clock::now();
  std::lock_guard lock(m_mutex);
  if (m_file == nullptr) return;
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
  if (std::fwrite(text.data(), 1, text.size(), m_file) != text.size()) m_failed = true;
  m_pending.bytes.clear();
}

bool CWireTraceFile::Close() {
  std::lock_guard lock(m_mutex);
  if (m_file == nullptr) return !m_failed;
  FlushPending();
  if (std::fclose(m_file) != 0) m_failed = true;
  m_file = nullptr;
  return !m_failed;
}

}  // namespace stb::cli
