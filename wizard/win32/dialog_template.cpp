#include "wizard/win32/dialog_template.h"

#include <commctrl.h>

#include <algorithm>

#include "base/texts.h"
#include "base/ui_ids.h"
#include "base/utf16_win32.h"
#include "wizard/logic/mnemonics.h"

namespace stb::wizard {

namespace {

// Wizard buttons: 50 x 14 dialog units, 7 units from the line above and from the edges; Back and
// Next side by side, Finish and Cancel 7 units apart.
constexpr int kButtonWidth = 50;
constexpr int kButtonHeight = 14;
constexpr int kMargin = 7;
constexpr int kLineId = -1;

std::wstring Wide(std::string_view text) { return WideFromUtf8(text); }

// The part of a value that fits a signed 16-bit field of the template.
WORD Short(int value) {
  return static_cast<WORD>(static_cast<short>(std::clamp(value, -32768, 32767)));
}

DWORD Flag(unsigned style, unsigned flag, DWORD win32) { return (style & flag) != 0 ? win32 : 0; }

}  // namespace

CDialogTemplate::CDialogTemplate(DWORD style, const DialogRect& size, const DialogFont& font,
                                 std::wstring_view caption) {
  Word(1);       // dlgVer
  Word(0xFFFF);  // signature: the extended template
  Dword(0);      // helpID
  Dword(0);      // exStyle
  Dword(style | DS_SETFONT);
  m_countAt = m_words.size();
  Word(0);  // cDlgItems, counted by Add
  Word(Short(size.x));
  Word(Short(size.y));
  Word(Short(size.cx));
  Word(Short(size.cy));
  Word(0);  // no menu
  Word(0);  // the dialog class
  Text(caption);
  Word(static_cast<WORD>(font.points));
  Word(FW_NORMAL);
  Word(0x0100);  // italic 0, charset DEFAULT_CHARSET (1)
  Text(font.face);
}

void CDialogTemplate::Add(const Win32Control& control) {
  AlignToDword();
  Dword(0);  // helpID
  Dword(control.exStyle);
  Dword(control.style | WS_CHILD);
  Word(Short(control.rect.x));
  Word(Short(control.rect.y));
  Word(Short(control.rect.cx));
  Word(Short(control.rect.cy));
  Dword(static_cast<DWORD>(control.id));
  Text(control.windowClass);
  Text(control.text);
  Word(0);  // no creation data
  ++m_words[m_countAt];
}

const DLGTEMPLATE* CDialogTemplate::Get() const {
  return reinterpret_cast<const DLGTEMPLATE*>(m_words.data());
}

void CDialogTemplate::Word(WORD value) { m_words.push_back(value); }

void CDialogTemplate::Dword(DWORD value) {
  Word(LOWORD(value));
  Word(HIWORD(value));
}

void CDialogTemplate::Text(std::wstring_view text) {
  for (wchar_t c : text) Word(static_cast<WORD>(c));
  Word(0);
}

void CDialogTemplate::AlignToDword() {
  if (m_words.size() % 2 != 0) Word(0);
}

Win32Control Win32ControlFor(const ControlTemplate& c) {
  Win32Control w;
  w.rect = c.rect;
  // Controls nobody addresses get the id dialogs give them (-1, or 0 for the project line).
  w.id = c.id;
  w.text = Wide(c.text);
  w.style = c.visible ? WS_VISIBLE : 0;
  switch (c.kind) {
    case ControlKind::Static:
    case ControlKind::Image:
      w.windowClass = WC_STATICW;
      // Word-wrapped text. A label that names a control shows its letter for Alt; in any other
      // text an ampersand is shown as it is.
      w.style |= SS_LEFT;
      if (MnemonicLetter(c.text))
        w.text = Wide(WithMnemonic(c.text));
      else
        w.style |= SS_NOPREFIX;
      w.exStyle |= Flag(c.style, kStyleTransparent, WS_EX_TRANSPARENT);
      break;
    case ControlKind::Edit:
      w.windowClass = WC_EDITW;
      w.style |= ES_LEFT | WS_TABSTOP | Flag(c.style, kStyleBorder, WS_BORDER) |
                 Flag(c.style, kStyleAutoHScroll, ES_AUTOHSCROLL);
      break;
    case ControlKind::PushButton:
      w.windowClass = WC_BUTTONW;
      w.text = Wide(WithMnemonic(c.text));
      w.style |= BS_PUSHBUTTON | WS_TABSTOP;
      break;
    case ControlKind::ComboBox:
      w.windowClass = WC_COMBOBOXW;
      // The height in the data covers the dropped list, as a combo box's template height does.
      w.style |= WS_TABSTOP | Flag(c.style, kStyleVScroll, WS_VSCROLL) |
                 ((c.style & kStyleDropDownList) != 0 ? CBS_DROPDOWNLIST : CBS_DROPDOWN);
      break;
    case ControlKind::GroupBox:
      w.windowClass = WC_BUTTONW;
      w.text = Wide(WithMnemonic(c.text));
      w.style |= BS_GROUPBOX;
      break;
    case ControlKind::RadioButton:
      w.windowClass = WC_BUTTONW;
      w.text = Wide(WithMnemonic(c.text));
      w.style |= ((c.style & kStyleAutoRadio) != 0 ? BS_AUTORADIOBUTTON : BS_RADIOBUTTON) |
                 Flag(c.style, kStyleGroup, WS_GROUP | WS_TABSTOP);
      break;
    case ControlKind::ProgressBar:
      w.windowClass = PROGRESS_CLASSW;
      w.style |= Flag(c.style, kStyleBorder, WS_BORDER) | Flag(c.style, kStyleSmooth, PBS_SMOOTH);
      break;
  }
  return w;
}

CDialogTemplate PageTemplate(const DialogTemplate& dialog, const DialogFont& font) {
  // A page is a control of the sheet: keyboard navigation runs through its controls.
  CDialogTemplate page(DS_CONTROL | WS_CHILD, {0, 0, dialog.cx, dialog.cy}, font, L"");
  for (const ControlTemplate& control : dialog.controls)
    if (control.kind != ControlKind::Image) page.Add(Win32ControlFor(control));
  return page;
}

DialogRect WizardButtonRect(int id, const DialogRect& pageArea) {
  const int y = pageArea.cy + kMargin + 1 + kMargin;
  const int cancel = pageArea.cx - kMargin - kButtonWidth;
  const int finish = cancel - kMargin - kButtonWidth;
  const int next = finish - kMargin - kButtonWidth;
  const int back = next - kButtonWidth;
  switch (id) {
    case kBtnBack:
      return {back, y, kButtonWidth, kButtonHeight};
    case kBtnNext:
      return {next, y, kButtonWidth, kButtonHeight};
    case kBtnFinish:
      return {finish, y, kButtonWidth, kButtonHeight};
    default:
      return {cancel, y, kButtonWidth, kButtonHeight};
  }
}

CDialogTemplate SheetTemplate(const DialogRect& pageArea, const DialogFont& font) {
  const int height = pageArea.cy + kMargin + 1 + kMargin + kButtonHeight + kMargin;
  CDialogTemplate sheet(
      DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
      {0, 0, pageArea.cx, height}, font, Wide(text::kSheetCaption));
  sheet.Add({WC_STATICW,
             WS_VISIBLE | SS_ETCHEDHORZ,
             0,
             {0, pageArea.cy + kMargin, pageArea.cx, 1},
             kLineId,
             L""});
  // The texts come from the sheet's initialisation; Next is the button Enter presses.
  for (int id : {kBtnBack, kBtnNext, kBtnFinish, kBtnCancel}) {
    const DWORD kind = id == kBtnNext ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
    sheet.Add(
        {WC_BUTTONW, WS_VISIBLE | WS_TABSTOP | kind, 0, WizardButtonRect(id, pageArea), id, L""});
  }
  return sheet;
}

DialogRect LargestPage() {
  DialogRect largest;
  for (const DialogTemplate& dialog : PageDialogs()) {
    largest.cx = std::max(largest.cx, dialog.cx);
    largest.cy = std::max(largest.cy, dialog.cy);
  }
  return largest;
}

}  // namespace stb::wizard
