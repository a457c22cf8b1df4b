#include "wizard/logic/wizard_app.h"

#include "wizard/logic/property_sheet.h"

namespace stb::wizard {

std::string ApplicationTitle(std::string_view programPath) {
  const auto slash = programPath.find_last_of("/\\");
  std::string_view name =
      slash == std::string_view::npos ? programPath : programPath.substr(slash + 1);
  const auto dot = name.find_last_of('.');
  if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  return std::string(name);
}

CWizardApp::CWizardApp(std::string_view programPath) : m_title(ApplicationTitle(programPath)) {}

int CWizardApp::InitInstance(IWizardFrontEnd& frontEnd, IPortCatalog& ports, Timing timing,
                             const std::function<void(CMyPropertySheet&)>& onOpen) {
  frontEnd.SetApplicationTitle(m_title);
  {
    CMyPropertySheet sheet(frontEnd.View(), ports, timing);
    frontEnd.Attach(&sheet);
    sheet.Open();
    if (onOpen) onOpen(sheet);
    frontEnd.RunModal();
    frontEnd.Attach(nullptr);
  }
  return 0;
}

}  // namespace stb::wizard
