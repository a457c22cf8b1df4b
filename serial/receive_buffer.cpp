#include "serial/receive_buffer.h"

namespace stb {

void CReceiveBuffer::Clear() {
  std::lock_guard lock(m_mutex);
  m_begin = m_end = 0;
}

std::size_t CReceiveBuffer::Size() {
  std::lock_guard lock(m_mutex);
  return m_end - m_begin;
}

}  // namespace stb
