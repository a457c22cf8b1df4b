// Waiting on the user-interface thread for something the event loop brings about, serving events
// meanwhile (the screenshot mode and the tests drive the wizard this way).
#pragma once

#include <chrono>
#include <functional>

#include <QMessageBox>
#include <QObject>
#include <QTimer>

namespace stb::wizard {

// Serves events until done() holds (true) or timeout passed (false). Sleeps between checks.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

// Calls a handler once for each message box that appears, also while the box runs its own event
// loop (a script waiting further down the stack could not see it then).
class CBoxWatcher final : public QObject {
 public:
  using Handler = std::function<void(QMessageBox&)>;
  explicit CBoxWatcher(Handler handler);

 private:
  void Look();
  Handler m_handler;
  QTimer m_timer;
  QList<QMessageBox*> m_seen;
};

// Calls a handler once, as soon as a condition holds, checked every few milliseconds from a timer,
// so also while a handler further up runs an event loop of its own (a message box, a pause).
class CStateWatch final : public QObject {
 public:
  CStateWatch(std::function<bool()> condition, std::function<void()> handler);
  bool Fired() const { return m_fired; }

 private:
  std::function<bool()> m_condition;
  std::function<void()> m_handler;
  QTimer m_timer;
  bool m_fired = false;
};

}  // namespace stb::wizard
