// The wizard on Win32: the sheet's windows, the user-interface thread's queue as the worker sees
// it, and the view that carries the worker's calls to that thread.
#pragma once

#include <windows.h>

#include "wizard/logic/marshalling_view.h"
#include "wizard/logic/wizard_app.h"
#include "wizard/win32/dialog_font.h"
#include "wizard/win32/sheet_window.h"
#include "wizard/win32/win32_gui_loop.h"

namespace stb::wizard {

class CWin32FrontEnd final : public IWizardFrontEnd {
 public:
  explicit CWin32FrontEnd(HINSTANCE instance = ::GetModuleHandleW(nullptr),
                          const DialogFont& font = PickDialogFont());
  ~CWin32FrontEnd() override;

  ISheetView& View() override { return m_view; }
  void SetApplicationTitle(std::string_view title) override;
  void Attach(CMyPropertySheet* sheet) override { m_window.SetSheet(sheet); }
  // Shows the sheet and serves this thread's messages until the wizard closes.
  void RunModal() override;

  CSheetWindow& Window() { return m_window; }

 private:
  CWin32GuiLoop m_loop;
  CSheetWindow m_window;
  CMarshallingView m_view;
};

// Makes this thread's windows ready: the common controls, and COM for the file dialogs and the
// picture encoder. Once, before the first window.
bool InitWindowsUi();

}  // namespace stb::wizard
