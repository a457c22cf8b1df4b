// The Qt event loop as the gate and the posted messages see it.
#pragma once

#include <QObject>

#include "wizard/logic/gui_call_gate.h"

namespace stb::wizard {

class CQtGuiLoop final : public IGuiLoop {
 public:
  // Tasks run on context's thread and are dropped if context is destroyed first.
  explicit CQtGuiLoop(QObject* context) : m_context(context) {}
  void Queue(std::function<void()> task) override;
  bool OnGuiThread() const override;

 private:
  QObject* m_context;
};

}  // namespace stb::wizard
