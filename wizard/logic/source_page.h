// Page 1: the mode, the file, the serial port and, for an upgrade, the upgrade type. Its settings
// live in the upgrade state (m_Page1) because the worker reads them.
#pragma once

#include "state/upgrade_state.h"
#include "wizard/logic/port_catalog.h"
#include "wizard/logic/property_page.h"

namespace stb::wizard {

class CMyPropertyPage1 final : public CPropertyPage {
 public:
  CMyPropertyPage1(CMyPropertySheet& sheet, IPortCatalog& ports);

  void OnInitDialog() override;
  bool OnSetActive() override;
  int OnWizardNext() override;
  bool OnCommand(int id) override;
  // Port list 1004, type list 1003, path 1000, dump radio 1040, upgrade radio 1039, in this order.
  void DoDataExchange(bool save) override;

  void OnBrowse();
  void OnUpgradeMode();
  void OnDumpMode();
  void ShowTypeControls(int show);
  // The machine's ports may have changed: the list is made again, and the port chosen stays
  // chosen while it is still there (by its port, not its place: entries before it come and go).
  // A port that went leaves no choice rather than another port's.
  void OnPortsChanged();
  // The port list's entry the last run was started with, as the list showed it.
  const std::string& ChosenPortName() const { return m_chosenPort; }

 private:
  CSourceSettings& Settings();
  // The type list shows the upgrade types of the image last chosen.
  void FillTypeList();
  // Refreshes the controls from the settings after a file choice or a mode click, keeping the port
  // the user has picked: on a bench of several adapters a port that jumped back to the first entry
  // would send the run to another receiver.
  void Refresh();
  // The port list entry chosen becomes the device the connect phase opens.
  void TakePortChoice();

  IPortCatalog& m_ports;
  std::vector<std::string> m_portNames;  // the port list's entries as shown
  std::string m_chosenPort;
};

}  // namespace stb::wizard
