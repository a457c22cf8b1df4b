#include "wizard/logic/property_sheet.h"

#include <array>

#include "base/texts.h"
#include "base/ui_ids.h"
#include "base/worker.h"

namespace stb::wizard {

namespace {

constexpr int kPageCount = 3;

// The message map: which handler a message to which window reaches. Anything else is ignored.
struct MessageRoute {
  Window to;
  unsigned message;
  int (*handler)(CMyPropertySheet&);
};

constexpr std::array kMessageMap{
    MessageRoute{Window::Sheet, WM_START_WORKER,
                 [](CMyPropertySheet& s) { return s.OnStartWorker(); }},
    MessageRoute{Window::Sheet, WM_ABORT_TRANSFER,
                 [](CMyPropertySheet& s) { return s.OnAbortTransfer(); }},
    MessageRoute{Window::Sheet, WM_CANCEL_DUMP,
                 [](CMyPropertySheet& s) { return s.OnCancelDump(); }},
    MessageRoute{Window::Page2, WM_TRANSFER_DONE,
                 [](CMyPropertySheet& s) { return s.m_ProgressPage.OnTransferDone(); }},
    MessageRoute{Window::Page3, WM_BURN_DONE,
                 [](CMyPropertySheet& s) { return s.m_FlashPage.OnBurnDone(); }},
};

}  // namespace

CMyPropertySheet::CMyPropertySheet(ISheetView& view, IPortCatalog& ports, Timing timing)
    : m_SourcePage(*this, ports),
      m_ProgressPage(*this),
      m_FlashPage(*this),
      m_RunView(view, *this),
      m_PortCheckWatch(view),
      m_Sequence(*this, m_RunView, &m_PortCheckWatch),
      m_View(view) {
  m_Run.SetTiming(timing);
  m_View.SetWindowTitle(text::kSheetCaption);
  m_View.SetMessageTarget([this](Window to, unsigned message) { OnPostedMessage(to, message); });
}

CMyPropertySheet::~CMyPropertySheet() {
  m_View.SetMessageTarget(nullptr);
  if (!m_Result) {
    m_View.ReleaseWorkerCalls();
    m_Sequence.EndWorker();
  }
}

void CMyPropertySheet::Every(std::chrono::milliseconds every, std::function<bool()> tick) {
  m_View.Repeat(every, [alive = std::weak_ptr<bool>(m_pAlive), tick = std::move(tick)] {
    return !alive.expired() && tick();
  });
}

void CMyPropertySheet::Open() {
  OnInitDialog();
  SetActivePage(0);
}

int CMyPropertySheet::OnInitDialog() {
  m_View.SetWindowTitle(text::kWindowTitle);
  m_View.SetText(kBtnBack, text::kBack);
  m_View.SetText(kBtnNext, text::kNext);
  m_View.SetText(kBtnFinish, text::kFinish);
  m_View.SetText(kBtnCancel, text::kCancel);
  return 1;
}

CPropertyPage& CMyPropertySheet::Page(int index) {
  switch (index) {
    case 0:
      return m_SourcePage;
    case 1:
      return m_ProgressPage;
    default:
      return m_FlashPage;
  }
}

void CMyPropertySheet::OnCommand(int id) {
  if (m_Result) return;
  switch (id) {
    case kBtnNext:
      OnWizardNext();
      break;
    case kBtnBack:
      OnWizardBack();
      break;
    case kBtnFinish:
      OnWizardFinish();
      break;
    case kBtnCancel:
      OnWizardCancel();
      break;
    default:
      if (m_nActive >= 0) Page(m_nActive).OnCommand(id);
      break;
  }
}

void CMyPropertySheet::OnPostedMessage(Window to, unsigned message) {
  // Messages still queued when the wizard closed reach nobody.
  if (m_Result) return;
  Route(to, message);
}

int CMyPropertySheet::SendMessage(Window to, unsigned message) {
  return m_View.SendWindowMessage(to, message, [this, to, message] { return Route(to, message); });
}

int CMyPropertySheet::Route(Window to, unsigned message) {
  for (const auto& route : kMessageMap)
    if (route.to == to && route.message == message) return route.handler(*this);
  return 0;
}

void CMyPropertySheet::SetActivePage(int index) {
  if (index < 0 || index >= kPageCount || m_Result) return;
  if (m_nActive >= 0 && !Page(m_nActive).OnKillActive()) return;
  CPropertyPage& page = Page(index);
  page.Create();
  const int previous = m_nActive;
  m_nActive = index;
  if (!page.OnSetActive()) {
    m_nActive = previous;
    return;
  }
  m_View.ShowPage(index);
}

void CMyPropertySheet::OnWizardNext() {
  if (m_nActive < 0) return;
  if (Page(m_nActive).OnWizardNext() == kStay) return;
  if (m_nActive + 1 < kPageCount) SetActivePage(m_nActive + 1);
}

void CMyPropertySheet::OnWizardBack() {
  if (m_nActive < 0) return;
  WaitForWorkerEnd();
  if (Page(m_nActive).OnWizardBack() == kStay) return;
  if (m_nActive > 0) SetActivePage(m_nActive - 1);
}

void CMyPropertySheet::OnWizardFinish() {
  if (m_nActive < 0) return;
  WaitForWorkerEnd();
  if (Page(m_nActive).OnWizardFinish()) EndWizard(WizardResult::Finished);
}

void CMyPropertySheet::OnWizardCancel() {
  if (m_nActive >= 0 && !Page(m_nActive).OnQueryCancel()) return;
  // Nothing may start while the wizard winds down: no button, no message box. Then every page
  // that has been shown hears of the cancel (page 2 lets a handshake finish, aborts a transfer in
  // progress and closes the port). Only after that is the worker let go of what it waits for on
  // this thread: a worker kept waiting here cannot close the port before the abort marker is out.
  for (int id : {kBtnBack, kBtnNext, kBtnFinish, kBtnCancel}) m_View.EnableButton(id, false);
  m_View.DismissMessageBoxes();
  for (int i = 0; i < kPageCount; ++i)
    if (Page(i).IsCreated()) Page(i).OnCancel();
  EndWizard(WizardResult::Cancelled);
}

void CMyPropertySheet::EndWizard(WizardResult result) {
  m_Result = result;
  m_View.ReleaseWorkerCalls();
  m_Port.Close();
  m_Sequence.EndWorker();
  m_View.CloseWizard(result);
}

void CMyPropertySheet::WaitForWorkerEnd() {
  m_View.ServeWorkerCallsUntil([this] { return !m_pWorker || !m_pWorker->Running(); });
}

void CMyPropertySheet::OnPortsChanged() {
  if (!m_Result && m_SourcePage.IsCreated()) m_SourcePage.OnPortsChanged();
}

int CMyPropertySheet::OnStartWorker() {
  // The run before has posted its last message; it may still be returning.
  WaitForWorkerEnd();
  return m_Sequence.OnStartWorker();
}

int CMyPropertySheet::OnAbortTransfer() { return m_Sequence.OnAbortTransfer(); }

int CMyPropertySheet::OnCancelDump() { return m_Sequence.OnCancelDump(); }

}  // namespace stb::wizard
