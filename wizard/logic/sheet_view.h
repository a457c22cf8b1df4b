// The view the wizard sheet and its pages hold: a renderer's operations (page_view.h), callable
// from the worker thread where IWizardView says so, plus the hand-over between the worker and the
// user-interface thread. Only the marshalling view implements it; renderers never see the worker.
#pragma once

#include <functional>

#include "wizard/logic/page_view.h"

namespace stb::wizard {

class ISheetView : public IPageView {
 public:
  // Makes every waiting and later worker call return without running (the worker is let go).
  virtual void ReleaseWorkerCalls() = 0;
  // Runs the worker's calls on this thread until done() holds.
  virtual void ServeWorkerCallsUntil(const std::function<bool()>& done) = 0;

  // Where posted messages are delivered (on the user-interface thread); null stops delivery.
  virtual void SetMessageTarget(std::function<void(Window, unsigned)> target) = 0;
  // A message sent to a window of the wizard on the user-interface thread: handle runs at once,
  // as that window's handler, and its result is returned.
  virtual int SendWindowMessage(Window to, unsigned message,
                                const std::function<int()>& handle) = 0;
};

}  // namespace stb::wizard
