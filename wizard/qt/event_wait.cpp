#include "wizard/qt/event_wait.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>

namespace stb::wizard {

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() >= timeout.count()) return false;
    QEventLoop nap;
    QTimer::singleShot(5, &nap, &QEventLoop::quit);
    nap.exec();
  }
  return true;
}

CBoxWatcher::CBoxWatcher(Handler handler) : m_Handler(std::move(handler)) {
  m_Timer.setInterval(10);
  connect(&m_Timer, &QTimer::timeout, this, &CBoxWatcher::Look);
  m_Timer.start();
}

void CBoxWatcher::Look() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(widget);
    if (box == nullptr || !box->isVisible() || m_Seen.contains(box)) continue;
    m_Seen.append(box);
    // A box is deleted once answered; forget it then, so a new box at the same address counts.
    connect(box, &QObject::destroyed, this, [this, box] { m_Seen.removeAll(box); });
    m_Handler(*box);
  }
}

CStateWatch::CStateWatch(std::function<bool()> condition, std::function<void()> handler)
    : m_Condition(std::move(condition)), m_Handler(std::move(handler)) {
  m_Timer.setInterval(5);
  connect(&m_Timer, &QTimer::timeout, this, [this] {
    if (m_bFired || !m_Condition()) return;
    m_bFired = true;
    m_Timer.stop();
    m_Handler();
  });
  m_Timer.start();
}

}  // namespace stb::wizard
