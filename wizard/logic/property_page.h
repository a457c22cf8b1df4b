// A wizard page as the sheet drives it: created on its first activation, told when it becomes
// active, when the user presses Next, Back, Finish or Cancel, and when one of its buttons is
// clicked. The defaults are those of a property page: activation refreshes the controls from the
// members (not on the first one, which creation has just done), leaving the page takes the controls
// into the members, Next and Back move one page, Finish closes.
#pragma once

#include "wizard/logic/page_view.h"

namespace stb::wizard {

class CMyPropertySheet;

// Results of OnWizardNext and OnWizardBack.
inline constexpr int kGoDefault = 0;  // the following (Next) or preceding (Back) page
inline constexpr int kStay = -1;      // no page change by the sheet

class CPropertyPage {
 public:
  CPropertyPage(CMyPropertySheet& sheet, int dialogId);
  virtual ~CPropertyPage() = default;
  CPropertyPage(const CPropertyPage&) = delete;
  CPropertyPage& operator=(const CPropertyPage&) = delete;

  int DialogId() const { return m_dialogId; }
  // True once the page has been shown in this program run.
  bool IsCreated() const { return m_created; }
  // The page's first activation: creation and OnInitDialog.
  void Create();

  virtual void OnInitDialog();
  virtual bool OnSetActive();
  virtual bool OnKillActive();
  virtual int OnWizardNext() { return kGoDefault; }
  virtual int OnWizardBack() { return kGoDefault; }
  virtual bool OnWizardFinish() { return true; }
  virtual bool OnQueryCancel() { return true; }
  virtual void OnCancel() {}
  // A click on one of the page's buttons; false when the page has no handler for it.
  virtual bool OnCommand(int) { return false; }

  // Data exchange between controls and members: save takes the controls into the members.
  virtual void DoDataExchange(bool) {}
  void UpdateData(bool save);

 protected:
  CMyPropertySheet& Sheet() { return m_sheet; }
  IPageView& View();

 private:
  CMyPropertySheet& m_sheet;
  int m_dialogId;
  bool m_created = false;
  bool m_firstSetActive = true;
};

}  // namespace stb::wizard
