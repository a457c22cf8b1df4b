#include "base/worker.h"

#include <utility>

namespace stb {

CWorker::CWorker(std::function<int()> body)
    : m_thread([this, body = std::move(body)] {
        m_result.store(body(), std::memory_order_release);
        m_running.store(false, std::memory_order_release);
      }) {}

CWorker::~CWorker() { Join(); }

void CWorker::Join() {
  if (m_thread.joinable() && !IsCurrentThread()) m_thread.join();
}

}  // namespace stb
