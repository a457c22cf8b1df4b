#include "wizard/logic/source_page.h"

#include "base/texts.h"
#include "base/ui_ids.h"
#include "protocol/dump.h"
#include "protocol/file_choice.h"
#include "protocol/upgrade_plan.h"
#include "wizard/logic/dialogs.h"
#include "wizard/logic/property_sheet.h"

namespace stb::wizard {

namespace {

// The extension of a dump file named without one in the save dialog.
constexpr std::string_view kDumpExtension = "bin";

}  // namespace

CMyPropertyPage1::CMyPropertyPage1(CMyPropertySheet& sheet, IPortCatalog& ports)
    : CPropertyPage(sheet, kDlgSource), m_ports(ports) {}

CSourceSettings& CMyPropertyPage1::Settings() { return Sheet().m_Page1; }

void CMyPropertyPage1::OnInitDialog() {
  m_portNames = m_ports.Names();
  View().ResetList(kIdcPortList, m_portNames);
  FillTypeList();
  CPropertyPage::OnInitDialog();
}

bool CMyPropertyPage1::OnSetActive() {
  // Back on page 1, the reason of the run before explains nothing that comes next.
  Sheet().m_failure.Clear();
  IPageView& view = View();
  view.EnableButton(kBtnBack, false);
  view.EnableButton(kBtnNext, true);
  view.EnableButton(kBtnFinish, false);
  view.EnableButton(kBtnCancel, true);
  return CPropertyPage::OnSetActive();
}

int CMyPropertyPage1::OnWizardNext() {
  CSourceSettings& s = Settings();
  if (s.m_bUpgradeMode) {
    UpdateData(true);
    // A path typed or edited by hand is not the image the type list came from: it goes through the
    // checks and messages of a file chosen with the browse button, and the user then picks a type
    // from the new image's own list before going on.
    if (!s.m_strPath.empty() && !PathIsChosenImage(Sheet())) {
      if (ChooseImageFile(Sheet(), s.m_strPath) == FileChoice::Loaded) {
        FillTypeList();
        UpdateData(false);
      }
      return kStay;
    }
    if (ApplyUpgradeType(Sheet()) == 0) return kStay;
  } else if (s.m_bDumpMode) {
    UpdateData(true);
    // Creates the dump file beside the chosen one; it replaces the chosen file only once the
    // dump is complete. Shows its own warnings and empties the path when it can't.
    if (PrepareDumpFile(Sheet()) == 0) return kStay;
  }
  TakePortChoice();
  return kGoDefault;
}

bool CMyPropertyPage1::OnCommand(int id) {
  switch (id) {
    case kIdcBrowse:
      OnBrowse();
      return true;
    case kIdcUpgradeMode:
      OnUpgradeMode();
      return true;
    case kIdcDumpMode:
      OnDumpMode();
      return true;
    default:
      return false;
  }
}

void CMyPropertyPage1::DoDataExchange(bool save) {
  CSourceSettings& s = Settings();
  IPageView& view = View();
  if (save) {
    s.m_nPort = view.ListSelection(kIdcPortList);
    s.m_nType = view.ListSelection(kIdcTypeList);
    s.m_strPath = view.ControlText(kIdcPath);
    s.m_bDumpMode = view.IsChecked(kIdcDumpMode) ? 1 : 0;
    s.m_bUpgradeMode = view.IsChecked(kIdcUpgradeMode) ? 1 : 0;
  } else {
    view.SetListSelection(kIdcPortList, s.m_nPort);
    view.SetListSelection(kIdcTypeList, s.m_nType);
    view.SetText(kIdcPath, s.m_strPath);
    view.SetCheck(kIdcDumpMode, s.m_bDumpMode != 0);
    view.SetCheck(kIdcUpgradeMode, s.m_bUpgradeMode != 0);
  }
}

void CMyPropertyPage1::OnBrowse() {
  CSourceSettings& s = Settings();
  FileDialogRequest request;
  request.kind = s.m_bUpgradeMode ? FileDialogKind::Open : FileDialogKind::Save;
  request.filter = text::kFileFilter;
  request.defaultExtension = text::kDefaultExtension;
  request.overwritePrompt = true;
  // A dump saved as "flash" would be hidden later by the open dialog's "*.BiN" filter.
  if (request.kind == FileDialogKind::Save) request.appendedExtension = kDumpExtension;
  const std::optional<std::string> path = View().ChooseFile(request);
  if (!path) return;

  if (s.m_bUpgradeMode == 1) {
    // Opens, validates and loads the image, refills the type list and reports failures itself.
    if (ChooseImageFile(Sheet(), *path) == FileChoice::Loaded) {
      FillTypeList();
      Refresh();
    }
  } else if (s.m_bDumpMode == 1) {
    s.m_nBaud = 115200;
    s.m_strPath = *path;
    Refresh();
  }
}

void CMyPropertyPage1::OnUpgradeMode() {
  CSourceSettings& s = Settings();
  if (s.m_bUpgradeMode == 0) {
    s.m_bDumpMode = 0;
    s.m_bUpgradeMode = 1;
    ShowTypeControls(1);
  }
  Refresh();
}

void CMyPropertyPage1::OnDumpMode() {
  CSourceSettings& s = Settings();
  if (s.m_bDumpMode == 0) {
    s.m_bUpgradeMode = 0;
    s.m_bDumpMode = 1;
    ShowTypeControls(0);
  }
  Refresh();
}

void CMyPropertyPage1::ShowTypeControls(int show) {
  View().ShowControl(kIdcTypeLabel, show != 0);
  View().ShowControl(kIdcTypeList, show != 0);
}

void CMyPropertyPage1::FillTypeList() {
  std::vector<std::string> names;
  for (const auto& entry : Sheet().m_typeList) names.push_back(entry.name);
  View().ResetList(kIdcTypeList, names);
}

void CMyPropertyPage1::Refresh() {
  Settings().m_nPort = View().ListSelection(kIdcPortList);
  UpdateData(false);
}

void CMyPropertyPage1::OnPortsChanged() {
  const std::string chosen = m_ports.PortOf(View().ListSelection(kIdcPortList));
  m_portNames = m_ports.Names();
  View().ResetList(kIdcPortList, m_portNames);
  int keep = -1;
  for (int i = 0; !chosen.empty() && i < static_cast<int>(m_portNames.size()); ++i)
    if (m_ports.PortOf(i) == chosen) keep = i;
  View().SetListSelection(kIdcPortList, keep);
  Settings().m_nPort = keep;
}

void CMyPropertyPage1::TakePortChoice() {
  CSourceSettings& s = Settings();
  s.m_strPortDevice = m_ports.DeviceFor(s.m_nPort);
  m_chosenPort = s.m_nPort >= 0 && s.m_nPort < static_cast<int>(m_portNames.size())
                     ? m_portNames[static_cast<std::size_t>(s.m_nPort)]
                     : std::string{};
}

}  // namespace stb::wizard
