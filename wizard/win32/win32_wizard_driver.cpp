#include "wizard/win32/win32_wizard_driver.h"

#include <commctrl.h>

#include <algorithm>

#include "base/ui_ids.h"
#include "base/utf16_win32.h"
#include "wizard/logic/mnemonics.h"
#include "wizard/win32/screenshot.h"
#include "wizard/win32/window_text.h"

namespace stb::wizard {

namespace {

int ButtonOf(BoxAnswer answer) {
  switch (answer) {
    case BoxAnswer::Yes:
      return IDYES;
    case BoxAnswer::No:
      return IDNO;
    default:
      return IDOK;
  }
}

BoxIcon IconOf(UINT type) {
  switch (type & MB_ICONMASK) {
    case MB_ICONEXCLAMATION:
      return BoxIcon::Exclamation;
    case MB_ICONHAND:
      return BoxIcon::Stop;
    default:
      return BoxIcon::None;
  }
}

bool Visible(HWND window) {
  return window != nullptr && (::GetWindowLongPtrW(window, GWL_STYLE) & WS_VISIBLE) != 0;
}

class CWin32Watch final : public IWatch {
 public:
  CWin32Watch(std::function<bool()> condition, std::function<void()> action)
      : m_watch(std::move(condition), std::move(action)) {}
  bool Fired() const override { return m_watch.Fired(); }

 private:
  CStateWatch m_watch;
};

// The lParam of a key message: one press, the key's scan code, and for WM_SYSCHAR the flag that
// Alt is held.
LPARAM KeyFlags(WPARAM key, bool alt, bool up) {
  const UINT scan = ::MapVirtualKeyW(static_cast<UINT>(key), MAPVK_VK_TO_VSC);
  LPARAM flags = 1 | (static_cast<LPARAM>(scan & 0xFF) << 16);
  if (alt) flags |= LPARAM{1} << 29;
  if (up) flags |= (LPARAM{1} << 30) | (LPARAM{1} << 31);
  return flags;
}

}  // namespace

CWin32WizardDriver::CWin32WizardDriver(CSheetWindow& window) : m_window(window) {
  m_window.SetFileDialog([this](const FileDialogRequest& request) {
    m_fileDialogs.push_back(request);
    if (m_fileAnswers.empty()) return std::optional<std::string>{};
    auto answer = std::move(m_fileAnswers.front());
    m_fileAnswers.erase(m_fileAnswers.begin());
    return answer;
  });
  m_boxes = std::make_unique<CBoxWatcher>(m_window.Boxes(),
                                          [this](const OpenBox& box) { OnBoxShown(box); });
}

CWin32WizardDriver::~CWin32WizardDriver() = default;

bool CWin32WizardDriver::Reachable() const { return ::IsWindowEnabled(m_window.Handle()) != FALSE; }

bool CWin32WizardDriver::Click(int id) { return Reachable() && ClickButton(m_window.Control(id)); }

void CWin32WizardDriver::TypePath(std::string_view path) {
  const HWND edit = m_window.Control(kIdcPath);
  if (edit == nullptr || !::IsWindowEnabled(edit) || !Reachable()) return;
  ::SetWindowTextW(edit, WideFromUtf8(path).c_str());
}

bool CWin32WizardDriver::ChooseListEntry(int id, int index) {
  const HWND list = m_window.Control(id);
  if (list == nullptr || !::IsWindowEnabled(list) || !Reachable()) return false;
  if (::SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(index), 0) == CB_ERR) return false;
  // The list tells its page of the new choice, as it does for the user.
  ::SendMessageW(::GetParent(list), WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(list));
  return true;
}

void CWin32WizardDriver::Post(UINT down, UINT up, WPARAM key, LPARAM flags) {
  HWND target = ::GetFocus();
  if (target == nullptr) target = ::GetActiveWindow();
  if (target == nullptr) target = m_window.Handle();
  ::PostMessageW(target, down, key, flags);
  if (up != 0) ::PostMessageW(target, up, key, flags | (LPARAM{3} << 30));
  if (m_window.Boxes().Open().empty()) WaitUntil([] { return false; }, {}, m_window.Handle());
}

void CWin32WizardDriver::PressKey(Key key) {
  switch (key) {
    case Key::Enter:
      Post(WM_KEYDOWN, WM_KEYUP, VK_RETURN, KeyFlags(VK_RETURN, false, false));
      break;
    case Key::Escape:
      Post(WM_KEYDOWN, WM_KEYUP, VK_ESCAPE, KeyFlags(VK_ESCAPE, false, false));
      break;
    case Key::Tab:
      Post(WM_KEYDOWN, WM_KEYUP, VK_TAB, KeyFlags(VK_TAB, false, false));
      break;
    case Key::BackTab: {
      // The dialog manager asks the keyboard whether Shift is down.
      BYTE keys[256] = {};
      ::GetKeyboardState(keys);
      const BYTE shift = keys[VK_SHIFT];
      keys[VK_SHIFT] |= 0x80;
      ::SetKeyboardState(keys);
      Post(WM_KEYDOWN, WM_KEYUP, VK_TAB, KeyFlags(VK_TAB, false, false));
      keys[VK_SHIFT] = shift;
      ::SetKeyboardState(keys);
      break;
    }
    case Key::Space:
      Post(WM_KEYDOWN, WM_KEYUP, VK_SPACE, KeyFlags(VK_SPACE, false, false));
      break;
  }
}

void CWin32WizardDriver::PressAlt(char32_t letter) {
  // What Windows puts in the queue for Alt and a letter key: the letter as a system character.
  Post(WM_SYSCHAR, 0, static_cast<WPARAM>(letter), KeyFlags(0, true, false));
}

void CWin32WizardDriver::CloseWindow() {
  if (Reachable()) ::SendMessageW(m_window.Handle(), WM_CLOSE, 0, 0);
}

void CWin32WizardDriver::AnswerFileDialog(std::optional<std::string> path) {
  m_fileAnswers.push_back(std::move(path));
}

void CWin32WizardDriver::OnBox(std::function<BoxAnswer(const BoxSeen&)> handler) {
  m_boxHandler = std::move(handler);
}

void CWin32WizardDriver::OnBoxShown(const OpenBox& box) {
  if (!m_boxHandler) return;
  BoxSeen seen;
  seen.caption = Utf8FromWide(WindowText(box.window));
  seen.text = Utf8FromWide(BoxText(box.window));
  seen.icon = IconOf(box.request.type);
  seen.question = ::GetDlgItem(box.window, IDYES) != nullptr;
  seen.modal = ::IsWindowEnabled(m_window.Handle()) == FALSE;
  const BoxAnswer answer = m_boxHandler(seen);
  if (answer != BoxAnswer::Leave) ClickButton(::GetDlgItem(box.window, ButtonOf(answer)));
}

bool CWin32WizardDriver::AnswerBox(BoxAnswer answer) {
  const std::vector<OpenBox> open = m_window.Boxes().Open();
  if (open.empty() || open.back().window == nullptr || answer == BoxAnswer::Leave) return false;
  return ClickButton(::GetDlgItem(open.back().window, ButtonOf(answer)));
}

int CWin32WizardDriver::OpenBoxes() const {
  return static_cast<int>(m_window.Boxes().Open().size());
}

int CWin32WizardDriver::Page() const { return m_window.CurrentPage(); }

bool CWin32WizardDriver::Shown(int id) const { return Visible(m_window.Control(id)); }

bool CWin32WizardDriver::Enabled(int id) const {
  const HWND control = m_window.Control(id);
  return control != nullptr && ::IsWindowEnabled(control) != FALSE;
}

std::string CWin32WizardDriver::Text(int id) const {
  const HWND control = m_window.Control(id);
  if (control == nullptr) return {};
  const std::string text = Utf8FromWide(WindowText(control));
  // A static text shows '&' as it is unless it carries a letter.
  const bool marks = (::GetWindowLongPtrW(control, GWL_STYLE) & SS_NOPREFIX) == 0;
  wchar_t name[16] = {};
  ::GetClassNameW(control, name, 16);
  const bool edit = ::lstrcmpiW(name, WC_EDITW) == 0;
  const bool plainStatic = ::lstrcmpiW(name, WC_STATICW) == 0 && !marks;
  return edit || plainStatic ? text : WithoutMnemonic(text);
}

int CWin32WizardDriver::Progress(int id) const {
  return static_cast<int>(::SendMessageW(m_window.Control(id), PBM_GETPOS, 0, 0));
}

std::vector<std::string> CWin32WizardDriver::ListEntries(int id) const {
  const HWND list = m_window.Control(id);
  std::vector<std::string> entries;
  const auto count = static_cast<int>(::SendMessageW(list, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    const auto length = std::max(
        0, static_cast<int>(::SendMessageW(list, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0)));
    std::wstring entry(static_cast<std::size_t>(length) + 1, L'\0');
    ::SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(i),
                   reinterpret_cast<LPARAM>(entry.data()));
    entry.resize(static_cast<std::size_t>(length));
    entries.push_back(Utf8FromWide(entry));
  }
  return entries;
}

int CWin32WizardDriver::ListSelection(int id) const {
  return static_cast<int>(::SendMessageW(m_window.Control(id), CB_GETCURSEL, 0, 0));
}

bool CWin32WizardDriver::Checked(int id) const {
  return ::SendMessageW(m_window.Control(id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

int CWin32WizardDriver::Focused() const { return m_window.IdOf(::GetFocus()); }

std::string CWin32WizardDriver::WindowTitle() const {
  return Utf8FromWide(WindowText(m_window.Handle()));
}

bool CWin32WizardDriver::WindowShown() const {
  return ::IsWindowVisible(m_window.Handle()) != FALSE;
}

bool CWin32WizardDriver::Frozen() const { return m_window.Frozen(); }

bool CWin32WizardDriver::WaitFor(const std::function<bool()>& done,
                                 std::chrono::milliseconds timeout) {
  return WaitUntil(done, timeout, m_window.Handle());
}

std::unique_ptr<IWatch> CWin32WizardDriver::Watch(std::function<bool()> condition,
                                                  std::function<void()> action) {
  return std::make_unique<CWin32Watch>(std::move(condition), std::move(action));
}

bool CWin32WizardDriver::SavePicture(const std::string& path) {
  return SaveWindowPicture(m_window.Handle(), WideFromUtf8(path));
}

bool CWin32WizardDriver::SaveBoxPicture(const std::string& path) {
  const std::vector<OpenBox> open = m_window.Boxes().Open();
  return !open.empty() && open.back().window != nullptr &&
         SaveWindowPicture(open.back().window, WideFromUtf8(path));
}

}  // namespace stb::wizard
