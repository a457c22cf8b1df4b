// The wizard sheet as Win32 windows: a dialog holding the three page dialogs, one on view at a
// time, an etched line and the four wizard buttons (Back 12323, Next 12324, Finish 12325, Cancel
// 2). Every window comes from a template built in memory from the dialog data. It implements the
// pages' view on the user-interface thread; CMarshallingView brings the worker's calls here, and
// the wizard's messages 1072 to 1077 arrive at the sheet's and pages' window procedures. Every
// button state is set by the pages and the worker, one by one; nothing here derives it.
#pragma once

#include <windows.h>

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "wizard/logic/page_view.h"
#include "wizard/win32/dialog_font.h"
#include "wizard/win32/message_boxes.h"
#include "wizard/win32/picture.h"
#include "wizard/win32/win32_gui_loop.h"

namespace stb::wizard {

class CMyPropertySheet;
struct DialogTemplate;

class CSheetWindow final : public IPageView {
 public:
  // Creates the windows (hidden) on this thread; the loop delivers the wizard's messages to them.
  CSheetWindow(CWin32GuiLoop& loop, HINSTANCE instance, const DialogFont& font);
  ~CSheetWindow() override;
  CSheetWindow(const CSheetWindow&) = delete;
  CSheetWindow& operator=(const CSheetWindow&) = delete;

  // Where clicks go; null drops them.
  void SetSheet(CMyPropertySheet* sheet) { m_sheet = sheet; }
  void SetApplicationTitle(std::wstring title) { m_appTitle = std::move(title); }
  // Replaces the common file dialogs (the screenshot mode and the tests answer them).
  using FileDialogSeam = std::function<std::optional<std::string>(const FileDialogRequest&)>;
  void SetFileDialog(FileDialogSeam seam) { m_fileDialog = std::move(seam); }

  HWND Handle() const { return m_sheetWindow; }
  HWND PageHandle(int index) const;
  // A page control or wizard button by id; null for an unknown id.
  HWND Control(int id) const;
  // The id of a page control or wizard button; 0 for any other window.
  int IdOf(HWND window) const;
  int CurrentPage() const { return m_currentPage; }
  bool Frozen() const { return m_frozen; }
  // CloseWizard has been called: the modal run ends.
  bool Closed() const { return m_closed; }
  const CMessageBoxes& Boxes() const { return m_boxes; }
  // The dialog font as created, and the base units it gives (pixels per 4 x 8 dialog units).
  const DialogFont& Font() const { return m_font; }
  SIZE BaseUnits() const;
  // The size a page draws a picture at: its size in dialog units, at the page's base units.
  SIZE PictureSize(int pageIndex, int bitmapId);

  // IWizardView.
  void ShowControl(int id, bool show) override;
  void SetText(int id, std::string_view text) override;
  void SetProgressRange(int id, int lower, int upper) override;
  void SetProgressPos(int id, int pos) override;
  void EnableButton(int id, bool enable) override;
  int ShowMessageBox(BoxOwner owner, std::string_view text, std::string_view caption,
                     unsigned style) override;
  void Post(Window to, unsigned message) override;

  // IPageView.
  void SetWindowTitle(std::string_view title) override;
  void ShowPage(int index) override;
  void CloseWizard(WizardResult result) override;
  void ResetList(int id, const std::vector<std::string>& entries) override;
  void SetListSelection(int id, int index) override;
  int ListSelection(int id) const override;
  std::string ControlText(int id) const override;
  void SetCheck(int id, bool checked) override;
  bool IsChecked(int id) const override;
  std::optional<std::string> ChooseFile(const FileDialogRequest& request) override;
  void Freeze(std::chrono::milliseconds length) override;
  void Repeat(std::chrono::milliseconds every, std::function<bool()> tick) override;
  void DismissMessageBoxes() override;

 private:
  struct Page {
    CSheetWindow* owner = nullptr;
    int index = 0;
    Window window = Window::Page1;
    const DialogTemplate* dialog = nullptr;
    HWND handle = nullptr;
    HBITMAP background = nullptr;  // the page's colour with its pictures, at the page's size
    HBRUSH brush = nullptr;        // the same as a brush, behind the texts on the page
  };

  static INT_PTR CALLBACK SheetProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static INT_PTR CALLBACK PageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR OnSheetMessage(UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR OnPageMessage(Page& page, UINT message, WPARAM wParam, LPARAM lParam);
  // A timer of Repeat; false for a timer that is not one of them.
  bool OnTimer(UINT_PTR id);
  // A click on a button, also Enter and Escape: goes to the sheet only while the button is
  // enabled and the wizard is not pausing, as a click of the user would.
  void Click(int id);
  // The pages fill the area above the line; their pictures follow the monitor's DPI.
  void LayoutPages();
  void PaintBackgrounds();
  void FreeBackground(Page& page);
  // The picture for a bitmap id, loaded once.
  const Picture* PictureFor(int bitmapId);
  // After a control was hidden or disabled, the keyboard focus moves on to one that can take it.
  void KeepFocusUsable();
  void PlaceFocus();
  HWND WindowOf(Window window) const;
  INT_PTR Result(HWND window, LRESULT result);

  CWin32GuiLoop& m_loop;
  HINSTANCE m_instance;
  DialogFont m_font;
  HWND m_sheetWindow = nullptr;
  std::array<Page, 3> m_pages;
  std::map<int, HWND> m_controls;  // page controls with an id above 0, and the wizard buttons
  std::map<int, Picture> m_pictures;
  std::map<UINT_PTR, std::function<bool()>> m_timers;  // by the id of their sheet timer
  UINT_PTR m_nextTimer = 0x5710;
  HICON m_bigIcon = nullptr;
  HICON m_smallIcon = nullptr;
  CMyPropertySheet* m_sheet = nullptr;
  std::wstring m_appTitle;
  FileDialogSeam m_fileDialog;
  CMessageBoxes m_boxes;
  int m_currentPage = -1;
  bool m_boxesDismissed = false;
  bool m_frozen = false;
  bool m_closed = false;
};

}  // namespace stb::wizard
