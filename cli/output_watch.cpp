#include "cli/output_watch.h"

#include <cerrno>
#include <cstring>

namespace stb::cli {

void COutputWatch::SetWake(std::function<void()> wake) {
  std::lock_guard lock(m_mutex);
  m_wake = std::move(wake);
}

void COutputWatch::Check(std::FILE* stream) {
  errno = 0;
  if (std::fflush(stream) == 0 && std::ferror(stream) == 0) return;
  const int cause = errno;  // 0 when the write itself failed earlier and the flush had nothing
  std::function<void()> wake;
  {
    std::lock_guard lock(m_mutex);
    if (m_failure) return;
    m_failure = "the output stream could not be written" +
                (cause != 0 ? ": " + std::string(std::strerror(cause)) : std::string());
    wake = m_wake;
  }
  if (wake) wake();
}

std::optional<std::string> COutputWatch::Failure() const {
  std::lock_guard lock(m_mutex);
  return m_failure;
}

std::optional<std::string> COutputWatch::Report() {
  std::lock_guard lock(m_mutex);
  if (!m_failure || m_reported) return std::nullopt;
  m_reported = true;
  return m_failure;
}

}  // namespace stb::cli
