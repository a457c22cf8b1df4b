// The wizard on Qt: the sheet window, its event loop as the worker sees it, and the view that
// carries the worker's calls to the user-interface thread.
#pragma once

#include <memory>

#include <QFont>

#include "serial/port_watch.h"
#include "wizard/logic/marshalling_view.h"
#include "wizard/logic/wizard_app.h"
#include "wizard/qt/qt_gui_loop.h"
#include "wizard/qt/sheet_window.h"

namespace stb::wizard {

// The dialogs' font on this system: a sans-serif of the dialogs' point size.
QFont DialogFont();

class CQtFrontEnd final : public IWizardFrontEnd {
 public:
  explicit CQtFrontEnd(const QFont& font = DialogFont());
  ~CQtFrontEnd() override;

  ISheetView& View() override { return m_view; }
  void SetApplicationTitle(std::string_view title) override;
  void Attach(CMyPropertySheet* sheet) override;
  void RunModal() override;

  CSheetWindow& Window() { return m_window; }
  // From any thread: the machine's ports may have changed; the sheet hears of it on the
  // user-interface thread. The watch of the device folder calls this.
  void PortsMayHaveChanged();

 private:
  CSheetWindow m_window;
  CQtGuiLoop m_loop;
  CMarshallingView m_view;
  CMyPropertySheet* m_sheet = nullptr;
  std::unique_ptr<CPortWatch> m_portWatch;  // while a sheet is attached
};

}  // namespace stb::wizard
