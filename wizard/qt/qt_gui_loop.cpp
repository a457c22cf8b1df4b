#include "wizard/qt/qt_gui_loop.h"

#include <QMetaObject>
#include <QThread>

namespace stb::wizard {

void CQtGuiLoop::Queue(std::function<void()> task) {
  QMetaObject::invokeMethod(m_context, std::move(task), Qt::QueuedConnection);
}

bool CQtGuiLoop::OnGuiThread() const { return QThread::currentThread() == m_context->thread(); }

}  // namespace stb::wizard
