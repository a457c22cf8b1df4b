// Dialog templates built in memory, in the extended layout the dialog manager reads
// (DLGTEMPLATEEX), from the page dialogs' data: every control gets its window class, styles, id
// and place in dialog units, so the dialog manager lays it out where the dialog units say, in the
// template's font, and scales it with the monitor's DPI.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "wizard/logic/dialogs.h"
#include "wizard/win32/dialog_font.h"

namespace stb::wizard {

// One control as the dialog manager creates it.
struct Win32Control {
  std::wstring windowClass;
  DWORD style = 0;  // WS_CHILD is added
  DWORD exStyle = 0;
  DialogRect rect;
  int id = 0;
  std::wstring text;
};

class CDialogTemplate {
 public:
  CDialogTemplate(DWORD style, const DialogRect& size, const DialogFont& font,
                  std::wstring_view caption);
  void Add(const Win32Control& control);
  // The template, valid while this object lives and nothing is added.
  const DLGTEMPLATE* Get() const;

 private:
  void Word(WORD value);
  void Dword(DWORD value);
  void Text(std::wstring_view text);
  void AlignToDword();

  std::vector<WORD> m_words;
  std::size_t m_countAt = 0;  // where the number of controls is kept
};

// The Win32 control for a control of a page dialog. Pictures are no controls of their own: the
// page paints them as its background (page_background.h), so every control lies above them.
Win32Control Win32ControlFor(const ControlTemplate& control);

// A page: a child dialog without a caption, for the sheet to hold.
CDialogTemplate PageTemplate(const DialogTemplate& dialog, const DialogFont& font);

// The sheet: the area for the pages, an etched line and the four wizard buttons below it.
// pageArea is the size of the largest page.
CDialogTemplate SheetTemplate(const DialogRect& pageArea, const DialogFont& font);
// Where the sheet puts a wizard button, in dialog units, below a page area of that size.
DialogRect WizardButtonRect(int id, const DialogRect& pageArea);

// The largest page of the three, in dialog units.
DialogRect LargestPage();

}  // namespace stb::wizard
