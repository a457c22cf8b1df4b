// The application: builds the wizard sheet on a front end, runs it modally and ends the program
// when the wizard closes. Nothing is kept between program runs.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/run_control.h"
#include "wizard/logic/port_catalog.h"
#include "wizard/logic/sheet_view.h"

namespace stb::wizard {

class CMyPropertySheet;

// The window system's side of one wizard: the sheet window and its event loop.
class IWizardFrontEnd {
 public:
  virtual ~IWizardFrontEnd() = default;
  // The sheet window's view, safe to call from the worker thread.
  virtual ISheetView& View() = 0;
  // Caption of the message boxes the application shows without an owner window.
  virtual void SetApplicationTitle(std::string_view title) = 0;
  // Where the user's clicks go; null once the sheet is gone.
  virtual void Attach(CMyPropertySheet* sheet) = 0;
  // Shows the sheet window and serves it until the wizard closes.
  virtual void RunModal() = 0;
};

// The program file's name without its folder and extension.
std::string ApplicationTitle(std::string_view programPath);

class CWizardApp {
 public:
  explicit CWizardApp(std::string_view programPath);

  const std::string& Title() const { return m_title; }

  // Builds the sheet, runs it modally and destroys it; returns 0 (false): the program then ends.
  // onOpen, when set, is called once the sheet is open, before the modal run (the screenshot mode
  // drives the wizard from there).
  int InitInstance(IWizardFrontEnd& frontEnd, IPortCatalog& ports, Timing timing = {},
                   const std::function<void(CMyPropertySheet&)>& onOpen = {});

 private:
  std::string m_title;
};

}  // namespace stb::wizard
