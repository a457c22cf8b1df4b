#include "wizard/logic/property_page.h"

#include "wizard/logic/property_sheet.h"

namespace stb::wizard {

CPropertyPage::CPropertyPage(CMyPropertySheet& sheet, int dialogId)
    : m_sheet(sheet), m_dialogId(dialogId) {}

IPageView& CPropertyPage::View() { return m_sheet.PageView(); }

void CPropertyPage::Create() {
  if (m_created) return;
  m_created = true;
  OnInitDialog();
}

void CPropertyPage::OnInitDialog() { UpdateData(false); }

bool CPropertyPage::OnSetActive() {
  if (m_firstSetActive)
    m_firstSetActive = false;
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
