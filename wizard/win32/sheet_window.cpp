#include "wizard/win32/sheet_window.h"

#include <windows.h>

#include <commctrl.h>
#include <dbt.h>

#include <algorithm>
#include <chrono>
#include <climits>

#include "base/ui_ids.h"
#include "base/utf16_win32.h"
#include "wizard/logic/dialogs.h"
#include "wizard/logic/mnemonics.h"
#include "wizard/logic/property_sheet.h"
#include "wizard/win32/dialog_template.h"
#include "wizard/win32/dpi.h"
#include "wizard/win32/file_dialog.h"
#include "wizard/win32/resource_ids.h"
#include "wizard/win32/window_text.h"

namespace stb::wizard {

namespace {

// The message-box styles of the wizard are those of MessageBoxW.
static_assert(kMbOk == MB_OK && kMbYesNo == MB_YESNO && kMbIconStop == MB_ICONHAND &&
              kMbIconExclamation == MB_ICONEXCLAMATION);
static_assert(kIdOk == IDOK && kIdCancel == IDCANCEL && kIdYes == IDYES && kIdNo == IDNO);

// Posted to the sheet once the dialog manager has rescaled it for another DPI.
constexpr UINT kRelayout = WM_APP + 2;

constexpr Window kPageWindows[] = {Window::Page1, Window::Page2, Window::Page3};

std::wstring Wide(std::string_view text) { return WideFromUtf8(text); }

bool HasClass(HWND window, std::wstring_view name) {
  wchar_t found[32] = {};
  return ::GetClassNameW(window, found, 32) > 0 &&
         ::lstrcmpiW(found, std::wstring(name).c_str()) == 0;
}

// Keyboard and mouse input; painting, timers and posted messages are not.
bool IsUserInput(const MSG& msg) {
  return (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST) ||
         (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) ||
         (msg.message >= WM_NCMOUSEMOVE && msg.message <= WM_NCXBUTTONDBLCLK);
}

// The opaque colour of a system colour, as a premultiplied pixel.
std::uint32_t SystemPixel(int index) {
  const COLORREF colour = ::GetSysColor(index);
  return 0xFF000000u | (static_cast<std::uint32_t>(GetRValue(colour)) << 16) |
         (static_cast<std::uint32_t>(GetGValue(colour)) << 8) | GetBValue(colour);
}

HICON LoadAppIcon(HINSTANCE instance, int metricX, int metricY) {
  return static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(STB_IDI_WIZARD), IMAGE_ICON,
                                         ::GetSystemMetrics(metricX), ::GetSystemMetrics(metricY),
                                         LR_DEFAULTCOLOR));
}

}  // namespace

CSheetWindow::CSheetWindow(CWin32GuiLoop& loop, HINSTANCE instance, const DialogFont& font)
    : m_loop(loop), m_instance(instance), m_font(font) {
  const DialogRect pageArea = LargestPage();
  const CDialogTemplate sheet = SheetTemplate(pageArea, m_font);
  m_sheetWindow = ::CreateDialogIndirectParamW(
      instance, sheet.Get(), nullptr, &CSheetWindow::SheetProc, reinterpret_cast<LPARAM>(this));
  if (m_sheetWindow == nullptr) return;
  for (int id : {kBtnBack, kBtnNext, kBtnFinish, kBtnCancel})
    m_controls[id] = ::GetDlgItem(m_sheetWindow, id);
  ::SendMessageW(m_sheetWindow, DM_SETDEFID, kBtnNext, 0);

  for (std::size_t i = 0; i < m_pages.size(); ++i) {
    Page& page = m_pages[i];
    page.owner = this;
    page.index = static_cast<int>(i);
    page.window = kPageWindows[i];
    page.dialog = &PageDialogs()[i];
    const CDialogTemplate pageTemplate = PageTemplate(*page.dialog, m_font);
    page.handle =
        ::CreateDialogIndirectParamW(instance, pageTemplate.Get(), m_sheetWindow,
                                     &CSheetWindow::PageProc, reinterpret_cast<LPARAM>(&page));
    if (page.handle == nullptr) continue;
    for (const ControlTemplate& control : page.dialog->controls)
      if (control.id > 0) m_controls[control.id] = ::GetDlgItem(page.handle, control.id);
  }
  LayoutPages();

  m_bigIcon = LoadAppIcon(instance, SM_CXICON, SM_CYICON);
  m_smallIcon = LoadAppIcon(instance, SM_CXSMICON, SM_CYSMICON);
  if (m_bigIcon != nullptr)
    ::SendMessageW(m_sheetWindow, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_bigIcon));
  if (m_smallIcon != nullptr)
    ::SendMessageW(m_sheetWindow, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_smallIcon));

  m_loop.SetWindows([this](Window window) { return WindowOf(window); });
}

CSheetWindow::~CSheetWindow() {
  m_loop.SetWindows(nullptr);
  if (m_sheetWindow != nullptr) ::DestroyWindow(m_sheetWindow);  // and the pages with it
  for (Page& page : m_pages) FreeBackground(page);
  if (m_bigIcon != nullptr) ::DestroyIcon(m_bigIcon);
  if (m_smallIcon != nullptr) ::DestroyIcon(m_smallIcon);
}

HWND CSheetWindow::PageHandle(int index) const {
  return index >= 0 && index < static_cast<int>(m_pages.size())
             ? m_pages[static_cast<std::size_t>(index)].handle
             : nullptr;
}

HWND CSheetWindow::Control(int id) const {
  const auto it = m_controls.find(id);
  return it == m_controls.end() ? nullptr : it->second;
}

int CSheetWindow::IdOf(HWND window) const {
  for (const auto& [id, control] : m_controls)
    if (control == window && window != nullptr) return id;
  return 0;
}

HWND CSheetWindow::WindowOf(Window window) const {
  switch (window) {
    case Window::Sheet:
      return m_sheetWindow;
    case Window::Page1:
      return m_pages[0].handle;
    case Window::Page2:
      return m_pages[1].handle;
    case Window::Page3:
      return m_pages[2].handle;
  }
  return nullptr;
}

SIZE CSheetWindow::PictureSize(int pageIndex, int bitmapId) {
  const HWND page = PageHandle(pageIndex);
  const Picture* picture = PictureFor(bitmapId);
  if (page == nullptr || picture == nullptr) return {0, 0};
  RECT units{0, 0, 4, 8};
  ::MapDialogRect(page, &units);
  return ScaleToBaseUnits({picture->width, picture->height}, {units.right, units.bottom});
}

SIZE CSheetWindow::BaseUnits() const {
  RECT units{0, 0, 4, 8};
  ::MapDialogRect(m_sheetWindow, &units);
  return {units.right, units.bottom};
}

INT_PTR CALLBACK CSheetWindow::SheetProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    ::SetWindowLongPtrW(window, DWLP_USER, lParam);
    return FALSE;  // the focus is set when the sheet is shown
  }
  auto* self = reinterpret_cast<CSheetWindow*>(::GetWindowLongPtrW(window, DWLP_USER));
  return self != nullptr ? self->OnSheetMessage(message, wParam, lParam) : FALSE;
}

INT_PTR CALLBACK CSheetWindow::PageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    ::SetWindowLongPtrW(window, DWLP_USER, lParam);
    return FALSE;
  }
  auto* page = reinterpret_cast<Page*>(::GetWindowLongPtrW(window, DWLP_USER));
  return page != nullptr ? page->owner->OnPageMessage(*page, message, wParam, lParam) : FALSE;
}

INT_PTR CSheetWindow::Result(HWND window, LRESULT result) {
  ::SetWindowLongPtrW(window, DWLP_MSGRESULT, result);
  return TRUE;
}

INT_PTR CSheetWindow::OnSheetMessage(UINT message, WPARAM wParam, LPARAM) {
  if (CWin32GuiLoop::IsWizardMessage(message))
    return Result(m_sheetWindow, m_loop.Deliver(Window::Sheet, message));
  switch (message) {
    case WM_COMMAND:
      // The wizard buttons; Escape arrives as a click on Cancel (id 2).
      if (HIWORD(wParam) == BN_CLICKED) Click(LOWORD(wParam));
      return TRUE;
    case WM_CLOSE:  // the window's close button acts as Cancel
      Click(kBtnCancel);
      return TRUE;
    case WM_SETCURSOR:
      if (!m_frozen) return FALSE;
      ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
      return Result(m_sheetWindow, TRUE);
    case WM_DEVICECHANGE:
      // Windows tells every top-level window of ports that come and go (and of device changes
      // in general): the port list follows.
      if ((wParam == DBT_DEVICEARRIVAL || wParam == DBT_DEVICEREMOVECOMPLETE ||
           wParam == DBT_DEVNODES_CHANGED) &&
          m_sheet != nullptr && !m_closed)
        m_sheet->OnPortsChanged();
      return Result(m_sheetWindow, TRUE);
    case WM_TIMER:
      return OnTimer(wParam) ? TRUE : FALSE;
    case WM_DPICHANGED:
      // The dialog manager rescales the dialogs and their font; the pages follow afterwards.
      ::PostMessageW(m_sheetWindow, kRelayout, 0, 0);
      return FALSE;
    case kRelayout:
      LayoutPages();
      return TRUE;
    case WM_SYSCOLORCHANGE:
    case WM_THEMECHANGED:
      PaintBackgrounds();
      return FALSE;
    default:
      return FALSE;
  }
}

INT_PTR CSheetWindow::OnPageMessage(Page& page, UINT message, WPARAM wParam, LPARAM lParam) {
  if (CWin32GuiLoop::IsWizardMessage(message))
    return Result(page.handle, m_loop.Deliver(page.window, message));
  switch (message) {
    case WM_COMMAND:
      if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) != IDCANCEL) Click(LOWORD(wParam));
      return TRUE;
    case WM_ERASEBKGND:
    case WM_PRINTCLIENT: {
      // The page's colour and pictures, under every control of the page.
      if (page.background == nullptr) return FALSE;
      HDC target = reinterpret_cast<HDC>(wParam);
      HDC source = ::CreateCompatibleDC(target);
      HGDIOBJ previous = ::SelectObject(source, page.background);
      BITMAP size{};
      ::GetObjectW(page.background, sizeof size, &size);
      ::BitBlt(target, 0, 0, size.bmWidth, size.bmHeight, source, 0, 0, SRCCOPY);
      ::SelectObject(source, previous);
      ::DeleteDC(source);
      return Result(page.handle, TRUE);
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
      // Texts, the group box and the radios show the page beneath them: they fill their
      // background with the page's own picture, lined up with where they sit.
      const auto control = reinterpret_cast<HWND>(lParam);
      if (page.brush == nullptr ||
          !(HasClass(control, WC_STATICW) || HasClass(control, WC_BUTTONW)))
        return FALSE;
      HDC dc = reinterpret_cast<HDC>(wParam);
      POINT origin{0, 0};
      ::MapWindowPoints(control, page.handle, &origin, 1);
      ::SetBrushOrgEx(dc, -origin.x, -origin.y, nullptr);
      ::SetBkMode(dc, TRANSPARENT);
      return reinterpret_cast<INT_PTR>(page.brush);
    }
    case WM_SETCURSOR:
      if (!m_frozen) return FALSE;
      ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
      return Result(page.handle, TRUE);
    default:
      return FALSE;
  }
}

void CSheetWindow::Click(int id) {
  const HWND control = Control(id);
  if (m_sheet == nullptr || m_frozen || m_closed || control == nullptr ||
      !::IsWindowEnabled(control))
    return;
  m_sheet->OnCommand(id);
}

void CSheetWindow::LayoutPages() {
  RECT area{0, 0, LargestPage().cx, LargestPage().cy};
  ::MapDialogRect(m_sheetWindow, &area);
  for (Page& page : m_pages)
    if (page.handle != nullptr)
      ::SetWindowPos(page.handle, HWND_TOP, 0, 0, area.right, area.bottom,
                     SWP_NOACTIVATE | SWP_NOOWNERZORDER);
  PaintBackgrounds();
}

const Picture* CSheetWindow::PictureFor(int bitmapId) {
  auto it = m_pictures.find(bitmapId);
  if (it == m_pictures.end()) {
    std::optional<Picture> loaded = LoadPicture(m_instance, bitmapId);
    if (!loaded) return nullptr;
    it = m_pictures.emplace(bitmapId, std::move(*loaded)).first;
  }
  return &it->second;
}

void CSheetWindow::PaintBackgrounds() {
  for (Page& page : m_pages) {
    if (page.handle == nullptr) continue;
    FreeBackground(page);
    RECT client{};
    ::GetClientRect(page.handle, &client);
    Picture canvas = Picture::Filled(client.right, client.bottom, SystemPixel(COLOR_BTNFACE));
    // In the order of the dialog, at their size in dialog units: later ones lie above.
    for (const ControlTemplate& control : page.dialog->controls) {
      if (control.kind != ControlKind::Image) continue;
      const Picture* picture = PictureFor(control.bitmap);
      if (picture == nullptr) continue;
      RECT at{control.rect.x, control.rect.y, control.rect.x, control.rect.y};
      ::MapDialogRect(page.handle, &at);
      const SIZE size = PictureSize(page.index, control.bitmap);
      Compose(canvas, ScalePicture(*picture, size.cx, size.cy), at.left, at.top);
    }
    page.background = PictureBitmap(canvas);
    if (page.background != nullptr) page.brush = ::CreatePatternBrush(page.background);
    ::InvalidateRect(page.handle, nullptr, TRUE);
  }
}

void CSheetWindow::FreeBackground(Page& page) {
  if (page.brush != nullptr) ::DeleteObject(page.brush);
  if (page.background != nullptr) ::DeleteObject(page.background);
  page.brush = nullptr;
  page.background = nullptr;
}

void CSheetWindow::KeepFocusUsable() {
  const HWND focus = ::GetFocus();
  if (focus != nullptr && focus != m_sheetWindow && ::IsWindowVisible(focus) &&
      ::IsWindowEnabled(focus))
    return;
  PlaceFocus();
}

void CSheetWindow::PlaceFocus() {
  if (::GetActiveWindow() != m_sheetWindow) return;  // another window (a box) has the keyboard
  // The keyboard's place when its control went away: Next where the wizard can go on, else the
  // first control of the page, else the page itself, which takes no key of its own. Never Back,
  // Finish or Cancel: a key meant for the page must not leave it or end the run. (The sheet
  // itself can not keep it: a dialog hands its focus on to its first control, here Cancel.)
  const HWND page = PageHandle(m_currentPage);
  HWND target = nullptr;
  const HWND next = Control(kBtnNext);
  if (next != nullptr && ::IsWindowEnabled(next)) {
    target = next;
  } else if (page != nullptr) {
    for (HWND child = ::GetWindow(page, GW_CHILD); child != nullptr && target == nullptr;
         child = ::GetWindow(child, GW_HWNDNEXT)) {
      const auto style = ::GetWindowLongPtrW(child, GWL_STYLE);
      if ((style & WS_TABSTOP) && (style & WS_VISIBLE) && !(style & WS_DISABLED)) target = child;
    }
    if (target == nullptr) target = page;
  }
  if (target != nullptr)
    ::SendMessageW(m_sheetWindow, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(target), TRUE);
  // Next stays the default button, the one framed, whatever had the focus before.
  ::SendMessageW(m_sheetWindow, DM_SETDEFID, kBtnNext, 0);
}

void CSheetWindow::ShowControl(int id, bool show) {
  if (HWND control = Control(id)) {
    ::ShowWindow(control, show ? SW_SHOWNA : SW_HIDE);
    if (!show) KeepFocusUsable();
  }
}

void CSheetWindow::SetText(int id, std::string_view text) {
  HWND control = Control(id);
  if (control == nullptr) return;
  // Buttons and the labels that name a control show their letter for Alt; other texts as they are.
  const bool marks = HasClass(control, WC_BUTTONW) ||
                     (HasClass(control, WC_STATICW) &&
                      (::GetWindowLongPtrW(control, GWL_STYLE) & SS_NOPREFIX) == 0);
  ::SetWindowTextW(control, Wide(marks ? WithMnemonic(text) : std::string(text)).c_str());
}

void CSheetWindow::SetProgressRange(int id, int lower, int upper) {
  HWND bar = Control(id);
  if (bar == nullptr) return;
  if (lower >= 0 && upper <= 0xFFFF && lower <= upper)
    ::SendMessageW(bar, PBM_SETRANGE, 0, MAKELPARAM(lower, upper));
  else
    ::SendMessageW(bar, PBM_SETRANGE32, static_cast<WPARAM>(lower), static_cast<LPARAM>(upper));
}

void CSheetWindow::SetProgressPos(int id, int pos) {
  if (HWND bar = Control(id)) ::SendMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(pos), 0);
}

void CSheetWindow::EnableButton(int id, bool enable) {
  if (HWND control = Control(id)) {
    ::EnableWindow(control, enable ? TRUE : FALSE);
    if (!enable) KeepFocusUsable();
  }
}

int CSheetWindow::ShowMessageBox(BoxOwner owner, std::string_view text, std::string_view caption,
                                 unsigned style) {
  if (m_boxesDismissed) return kIdCancel;
  BoxRequest request;
  switch (owner) {
    case BoxOwner::Sheet:
      request.owner = m_sheetWindow;
      break;
    case BoxOwner::Page1:
      request.owner = m_pages[0].handle;
      break;
    case BoxOwner::Application:
      // The application's box belongs to the wizard too (with the application's title): owned,
      // it keeps the wizard waiting and never hides behind it.
      request.owner = m_sheetWindow;
      break;
  }
  request.text = Wide(text);
  request.caption = owner == BoxOwner::Application ? m_appTitle : Wide(caption);
  request.type = style;
  const int answer = m_boxes.Show(request);
  if (m_boxesDismissed) return kIdCancel;
  switch (answer) {
    case IDOK:
    case IDYES:
    case IDNO:
      return answer;
    default:
      return kIdCancel;
  }
}

void CSheetWindow::Post(Window, unsigned) {
  // The wizard's messages travel through CMarshallingView and the loop, as window messages.
}

void CSheetWindow::SetWindowTitle(std::string_view title) {
  ::SetWindowTextW(m_sheetWindow, Wide(title).c_str());
}

void CSheetWindow::ShowPage(int index) {
  if (index < 0 || index >= static_cast<int>(m_pages.size())) return;
  // The keyboard, if it was on the page going, moves to the page coming before the other goes:
  // a page hidden with the focus in it would hand it to the sheet, and the sheet to Cancel.
  const HWND focus = ::GetFocus();
  const HWND old = PageHandle(m_currentPage);
  const bool onOldPage = focus == nullptr || focus == m_sheetWindow ||
                         (old != nullptr && (focus == old || ::IsChild(old, focus)));
  ::ShowWindow(m_pages[static_cast<std::size_t>(index)].handle, SW_SHOWNA);
  m_currentPage = index;
  if (onOldPage) PlaceFocus();
  for (const Page& page : m_pages)
    if (page.index != index && page.handle != nullptr) ::ShowWindow(page.handle, SW_HIDE);
  KeepFocusUsable();
}

void CSheetWindow::CloseWizard(WizardResult) {
  m_closed = true;
  ::ShowWindow(m_sheetWindow, SW_HIDE);
  ::PostMessageW(m_sheetWindow, WM_NULL, 0, 0);  // wakes the modal run, which then ends
}

void CSheetWindow::ResetList(int id, const std::vector<std::string>& entries) {
  HWND list = Control(id);
  if (list == nullptr) return;
  ::SendMessageW(list, CB_RESETCONTENT, 0, 0);
  for (const std::string& entry : entries)
    ::SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(entry).c_str()));
  ::SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
}

void CSheetWindow::SetListSelection(int id, int index) {
  HWND list = Control(id);
  if (list == nullptr) return;
  // A position outside the list clears the selection.
  const auto count = static_cast<int>(::SendMessageW(list, CB_GETCOUNT, 0, 0));
  ::SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(index >= 0 && index < count ? index : -1),
                 0);
}

int CSheetWindow::ListSelection(int id) const {
  HWND list = Control(id);
  return list == nullptr ? -1 : static_cast<int>(::SendMessageW(list, CB_GETCURSEL, 0, 0));
}

std::string CSheetWindow::ControlText(int id) const {
  HWND control = Control(id);
  return control == nullptr ? std::string() : Utf8FromWide(WindowText(control));
}

void CSheetWindow::SetCheck(int id, bool checked) {
  // Touches this radio alone, as the data exchange expects.
  if (HWND radio = Control(id))
    ::SendMessageW(radio, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool CSheetWindow::IsChecked(int id) const {
  HWND radio = Control(id);
  return radio != nullptr && ::SendMessageW(radio, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

std::optional<std::string> CSheetWindow::ChooseFile(const FileDialogRequest& request) {
  return m_fileDialog ? m_fileDialog(request) : RunFileDialog(m_sheetWindow, request);
}

void CSheetWindow::Freeze(std::chrono::milliseconds length) {
  // The wizard takes no input meanwhile, but its windows keep painting and the messages posted
  // to it are served, as in any wait of the user-interface thread.
  m_frozen = true;
  ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
  const auto end = std::chrono::steady_clock::now() + length;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    ::MsgWaitForMultipleObjectsEx(0, nullptr,
                                  static_cast<DWORD>(std::min<long long>(left.count(), INT_MAX)),
                                  QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    MSG msg;
    bool quit = false;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        ::PostQuitMessage(static_cast<int>(msg.wParam));  // for the loop further out
        quit = true;
        break;
      }
      const bool ours = msg.hwnd == m_sheetWindow || ::IsChild(m_sheetWindow, msg.hwnd);
      if (ours && IsUserInput(msg)) continue;
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    if (quit) break;
  }
  m_frozen = false;
  ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
}

void CSheetWindow::Repeat(std::chrono::milliseconds every, std::function<bool()> tick) {
  const UINT_PTR id = m_nextTimer++;
  const auto ms = std::clamp<long long>(every.count(), USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
  if (::SetTimer(m_sheetWindow, id, static_cast<UINT>(ms), nullptr) != 0)
    m_timers[id] = std::move(tick);
}

bool CSheetWindow::OnTimer(UINT_PTR id) {
  const auto it = m_timers.find(id);
  if (it == m_timers.end()) return false;
  const std::function<bool()> tick = it->second;  // a copy: the tick may start timers of its own
  if (!tick()) {
    ::KillTimer(m_sheetWindow, id);
    m_timers.erase(id);
  }
  return true;
}

void CSheetWindow::DismissMessageBoxes() {
  m_boxesDismissed = true;
  m_boxes.CloseAll();
}

}  // namespace stb::wizard
