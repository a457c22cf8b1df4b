#include "wizard/win32/dialog_keys.h"

#include <commctrl.h>

#include <string>
#include <vector>

#include "base/ui_ids.h"
#include "wizard/win32/window_text.h"

namespace stb::wizard {

namespace {

bool InSheet(HWND sheet, HWND window) {
  return window != nullptr && (window == sheet || ::IsChild(sheet, window));
}

bool Usable(HWND window) {
  return ::IsWindowVisible(window) != FALSE && ::IsWindowEnabled(window) != FALSE;
}

bool HasClass(HWND window, const wchar_t* name) {
  wchar_t found[32] = {};
  return ::GetClassNameW(window, found, 32) > 0 && ::lstrcmpiW(found, name) == 0;
}

wchar_t Lower(wchar_t c) {
  wchar_t text[2] = {c, 0};
  ::CharLowerBuffW(text, 1);
  return text[0];
}

// The letter a text underlines ("<&Назад" -> 'н'); 0 for none. A static text that shows its
// ampersands as they are underlines nothing.
wchar_t MarkedLetter(HWND window) {
  if (HasClass(window, WC_STATICW) && (::GetWindowLongPtrW(window, GWL_STYLE) & SS_NOPREFIX) != 0)
    return 0;
  const std::wstring text = WindowText(window);
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != L'&') continue;
    if (text[i + 1] != L'&') return Lower(text[i + 1]);
    ++i;  // "&&" is an ampersand
  }
  return 0;
}

// The windows a letter may reach: the wizard buttons, then the controls of the page on view.
std::vector<HWND> LetterTargets(HWND sheet) {
  std::vector<HWND> targets;
  for (int id : {kBtnBack, kBtnNext, kBtnFinish, kBtnCancel})
    if (HWND button = ::GetDlgItem(sheet, id)) targets.push_back(button);
  for (HWND page = ::GetWindow(sheet, GW_CHILD); page != nullptr;
       page = ::GetWindow(page, GW_HWNDNEXT)) {
    if (!HasClass(page, L"#32770") || !::IsWindowVisible(page)) continue;
    for (HWND child = ::GetWindow(page, GW_CHILD); child != nullptr;
         child = ::GetWindow(child, GW_HWNDNEXT))
      targets.push_back(child);
  }
  return targets;
}

// The control a label names: the next one after it that takes the keyboard.
HWND NamedControl(HWND label) {
  for (HWND next = ::GetWindow(label, GW_HWNDNEXT); next != nullptr;
       next = ::GetWindow(next, GW_HWNDNEXT)) {
    if ((::GetWindowLongPtrW(next, GWL_STYLE) & WS_TABSTOP) != 0 && Usable(next)) return next;
  }
  return nullptr;
}

bool OnLetter(HWND sheet, wchar_t letter) {
  const wchar_t wanted = Lower(letter);
  for (HWND target : LetterTargets(sheet)) {
    if (MarkedLetter(target) != wanted || !::IsWindowVisible(target)) continue;
    if (HasClass(target, WC_STATICW)) {
      if (HWND control = NamedControl(target))
        ::SendMessageW(sheet, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
      return true;
    }
    if (!::IsWindowEnabled(target)) return true;  // the user's letter reaches nothing
    const auto kind = ::GetWindowLongPtrW(target, GWL_STYLE) & BS_TYPEMASK;
    if (kind == BS_AUTORADIOBUTTON || kind == BS_RADIOBUTTON)
      ::SendMessageW(sheet, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(target), TRUE);
    ::SendMessageW(target, BM_CLICK, 0, 0);
    return true;
  }
  return false;
}

// Enter, unless the control with the focus takes it itself (a dropped list closes with it).
bool OnEnter(HWND sheet, MSG& msg) {
  const LRESULT wants =
      ::SendMessageW(msg.hwnd, WM_GETDLGCODE, msg.wParam, reinterpret_cast<LPARAM>(&msg));
  if ((wants & (DLGC_WANTALLKEYS | DLGC_WANTMESSAGE)) != 0) return false;
  const HWND next = ::GetDlgItem(sheet, kBtnNext);
  if (next != nullptr && Usable(next))
    ::SendMessageW(sheet, WM_COMMAND, MAKEWPARAM(kBtnNext, BN_CLICKED),
                   reinterpret_cast<LPARAM>(next));
  return true;
}

}  // namespace

bool HandleSheetKey(HWND sheet, MSG& msg) {
  if (sheet == nullptr || !InSheet(sheet, msg.hwnd)) return false;
  if (msg.message == WM_KEYDOWN && msg.wParam == VK_RETURN && OnEnter(sheet, msg)) return true;
  if (msg.message == WM_SYSCHAR && OnLetter(sheet, static_cast<wchar_t>(msg.wParam))) return true;
  return ::IsDialogMessageW(sheet, &msg) != FALSE;
}

}  // namespace stb::wizard
