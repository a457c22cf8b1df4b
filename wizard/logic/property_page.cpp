#include "wizard/logic/property_page.h"

#include "wizard/logic/property_sheet.h"

namespace stb::wizard {

CPropertyPage::CPropertyPage(CMyPropertySheet& sheet, int dialogId)
    : m_Sheet(sheet), m_nDialogId(dialogId) {}

IPageView& CPropertyPage::View() { return m_Sheet.PageView(); }

void CPropertyPage::Create() {
  if (m_bCreated) return;
  m_bCreated = true;
  OnInitDialog();
}

void CPropertyPage::OnInitDialog() { UpdateData(false); }

bool CPropertyPage::OnSetActive() {
  if (m_bFirstSetActive)
    m_bFirstSetActive = false;
  else
    UpdateData(false);
  return true;
}

bool CPropertyPage::OnKillActive() {
  UpdateData(true);
  return true;
}

void CPropertyPage::UpdateData(bool save) { DoDataExchange(save); }

}  // namespace stb::wizard
