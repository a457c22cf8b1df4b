// The bytes a port has received from its device and not yet handed to a read.
//
// One read from the device takes everything queued (up to a damaged byte, whose report the backend
// keeps for its next read), and the protocol's reads of a few bytes each (a header, a CRC, a reply,
// each byte of a block) are served from here without a system call each. The buffer is never
// filled past a damaged byte, so the damage is met by the read that needs the byte in its place,
// and by no other.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "serial/serial_backend.h"

namespace stb {

class CReceiveBuffer {
 public:
  // What Take handed over: a count of bytes, or kReadFailed / kReadDamaged when the device was
  // read for them and answered so.
  struct Taken {
    std::ptrdiff_t count = 0;
    bool fromDevice = false;  // the device was read (so nothing more is queued just now)
  };

  // Up to max bytes: from the buffer while it holds any, otherwise from one read of everything the
  // device has queued. arrived(bytes, count) sees what that read brought before any of it is
  // handed out (to trace and count it), under the buffer's lock, so it sees bytes in their order.
  template <typename Arrived>
  Taken Take(std::uint8_t* out, std::size_t max, ISerialBackend& device, Arrived&& arrived) {
    std::lock_guard lock(m_mutex);
    Taken taken;
    if (m_begin == m_end) {
      m_begin = m_end = 0;
      taken.fromDevice = true;
      const std::ptrdiff_t n = device.ReadQueued(m_bytes.data(), m_bytes.size());
      if (n <= 0) {
        taken.count = n;
        return taken;
      }
      arrived(m_bytes.data(), static_cast<std::size_t>(n));
      m_end = static_cast<std::size_t>(n);
    }
    const std::size_t count = std::min(max, m_end - m_begin);
    std::copy_n(m_bytes.begin() + static_cast<std::ptrdiff_t>(m_begin), count, out);
    m_begin += count;
    taken.count = static_cast<std::ptrdiff_t>(count);
    return taken;
  }

  // Forgets what is held: nothing received in one session reaches the next.
  void Clear();
  std::size_t Size();

 private:
  std::mutex m_mutex;
  std::array<std::uint8_t, 4096> m_bytes{};
  std::size_t m_begin = 0;
  std::size_t m_end = 0;
};

}  // namespace stb
