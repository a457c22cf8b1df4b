#include "image/byte_source.h"

#include <algorithm>
#include <cstring>

namespace stb {

std::size_t CFileSource::ReadAt(std::uint64_t offset, void* buffer, std::size_t count) {
  if (m_pos != offset) {
    m_pos.reset();
    if (!m_file.Seek(offset)) return 0;
  }
  const std::size_t n = m_file.Read(buffer, count);
  // After a short read the stream's end-of-file state is set; seek afresh next time.
  if (n == count)
    m_pos = offset + n;
  else
    m_pos.reset();
  return n;
}

std::size_t CMemorySource::ReadAt(std::uint64_t offset, void* buffer, std::size_t count) {
  if (offset >= m_bytes.size()) return 0;
  const std::size_t n = std::min<std::uint64_t>(count, m_bytes.size() - offset);
  if (n > 0) std::memcpy(buffer, m_bytes.data() + offset, n);
  return n;
}

}  // namespace stb
