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
                 [](CMyPropertySheet& s) { return s.m_progressPage.OnTransferDone(); }},
    MessageRoute{Window::Page3, WM_BURN_DONE,
                 [](CMyPropertySheet& s) { return s.m_flashPage.OnBurnDone(); }},
};

}  // namespace

CMyPropertySheet::CMyPropertySheet(ISheetView& view, IPortCatalog& ports, Timing timing)
    : m_sourcePage(*this, ports),
      m_progressPage(*this),
      m_flashPage(*this),
      m_runView(view, *this),
      m_portCheckWatch(view),
      m_sequence(*this, m_runView, &m_portCheckWatch),
      m_view(view) {
  m_Run.SetTiming(timing);
  m_view.SetWindowTitle(text::kSheetCaption);
  m_view.SetMessageTarget([this](Window to, unsigned message) { OnPostedMessage(to, message); });
}

CMyPropertySheet::~CMyPropertySheet() {
  m_view.SetMessageTarget(nullptr);
  if (!m_result) {
    m_view.ReleaseWorkerCalls();
    m_sequence.EndWorker();
  }
}

void CMyPropertySheet::Every(std::chrono::milliseconds every, std::function<bool()> tick) {
  m_view.Repeat(every, [alive = std::weak_ptr<bool>(m_alive), tick = std::move(tick)] {
    return !alive.expired() && tick();
  });
}

void CMyPropertySheet::Open() {
  OnInitDialog();
  SetActivePage(0);
}

int CMyPropertySheet::OnInitDialog() {
  m_view.SetWindowTitle(text::kWindowTitle);
  m_view.SetText(kBtnBack, text::kBack);
  m_view.SetText(kBtnNext, text::kNext);
  m_view.SetText(kBtnFinish, text::kFinish);
  m_view.SetText(kBtnCancel, text::kCancel);
  return 1;
}

CPropertyPage& CMyPropertySheet::Page(int index) {
  switch (index) {
    case 0:
      return m_sourcePage;
    case 1:
      return m_progressPage;
    default:
      return m_flashPage;
  }
}

void CMyPropertySheet::OnCommand(int id) {
  if (m_result) return;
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
      if (m_active >= 0) Page(m_active).OnCommand(id);
      break;
  }
}

void CMyPropertySheet::OnPostedMessage(Window to, unsigned message) {
  // Messages still queued when the wizard closed reach nobody.
  if (m_result) return;
  Route(to, message);
}

int CMyPropertySheet::SendMessage(Window to, unsigned message) {
  return m_view.SendWindowMessage(to, message, [this, to, message] { return Route(to, message); });
}

int CMyPropertySheet::Route(Window to, unsigned message) {
  for (const auto& route : kMessageMap)
    if (route.to == to && route.message == message) return route.handler(*this);
  return 0;
}

void CMyPropertySheet::SetActivePage(int index) {
  if (index < 0 || index >= kPageCount || m_result) return;
  if (m_active >= 0 && !Page(m_active).OnKillActive()) return;
  CPropertyPage& page = Page(index);
  page.Create();
  const int previous = m_active;
  m_active = index;
  if (!page.OnSetActive()) {
    m_active = previous;
    return;
  }
  m_view.ShowPage(index);
}

void CMyPropertySheet::OnWizardNext() {
  if (m_active < 0) return;
  if (Page(m_active).OnWizardNext() == kStay) return;
  if (m_active + 1 < kPageCount) SetActivePage(m_active + 1);
}

void CMyPropertySheet::OnWizardBack() {
  if (m_active < 0) return;
  WaitForWorkerEnd();
  if (Page(m_active).OnWizardBack() == kStay) return;
  if (m_active > 0) SetActivePage(m_active - 1);
}

void CMyPropertySheet::OnWizardFinish() {
  if (m_active < 0) return;
  WaitForWorkerEnd();
  if (Page(m_active).OnWizardFinish()) EndWizard(WizardResult::Finished);
}

void CMyPropertySheet::OnWizardCancel() {
  if (m_active >= 0 && !Page(m_active).OnQueryCancel()) return;
  // Nothing may start while the wizard winds down: no button, no message box. Then every page
  // that has been shown hears of the cancel (page 2 lets a handshake finish, aborts a transfer in
  // progress and closes the port). Only after that is the worker let go of what it waits for on
  // this thread: a worker kept waiting here cannot close the port before the abort marker is out.
  for (int id : {kBtnBack, kBtnNext, kBtnFinish, kBtnCancel}) m_view.EnableButton(id, false);
  m_view.DismissMessageBoxes();
  for (int i = 0; i < kPageCount; ++i)
    if (Page(i).IsCreated()) Page(i).OnCancel();
  EndWizard(WizardResult::Cancelled);
}

void CMyPropertySheet::EndWizard(WizardResult result) {
  m_result = result;
  m_view.ReleaseWorkerCalls();
  m_Port.Close();
  m_sequence.EndWorker();
  m_view.CloseWizard(result);
}

void CMyPropertySheet::WaitForWorkerEnd() {
  m_view.ServeWorkerCallsUntil([this] { return !m_pWorker || !m_pWorker->Running(); });
}

void CMyPropertySheet::OnPortsChanged() {
  if (!m_result && m_sourcePage.IsCreated()) m_sourcePage.OnPortsChanged();
}

int CMyPropertySheet::OnStartWorker() {
  // The run before has posted its last message; it may still be returning.
  WaitForWorkerEnd();
  return m_sequence.OnStartWorker();
}

int CMyPropertySheet::OnAbortTransfer() { return m_sequence.OnAbortTransfer(); }

int CMyPropertySheet::OnCancelDump() { return m_sequence.OnCancelDump(); }

}  // namespace stb::wizard
