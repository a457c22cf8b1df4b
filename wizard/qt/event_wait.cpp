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

CBoxWatcher::CBoxWatcher(Handler handler) : m_handler(std::move(handler)) {
  m_timer.setInterval(10);
  connect(&m_timer, &QTimer::timeout, this, &CBoxWatcher::Look);
  m_timer.start();
}

void CBoxWatcher::Look() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(widget);
    if (box == nullptr || !box->isVisible() || m_seen.contains(box)) continue;
    m_seen.append(box);
    // A box is deleted once answered; forget it then, so a new box at the same address counts.
    connect(box, &QObject::destroyed, this, [this, box] { m_seen.removeAll(box); });
    m_handler(*box);
  }
}

CStateWatch::CStateWatch(std::function<bool()> condition, std::function<void()> handler)
    : m_condition(std::move(condition)), m_handler(std::move(handler)) {
  m_timer.setInterval(5);
  connect(&m_timer, &QTimer::timeout, this, [this] {
    if (m_fired || !m_condition()) return;
    m_fired = true;
    m_timer.stop();
    m_handler();
  });
  m_timer.start();
}

}  // namespace stb::wizard
