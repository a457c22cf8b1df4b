// The Win32 renderer on its own, under wine with a display: the windows made from the dialog data,
// the pictures, the message boxes, the pauses, the file dialog's filter, and the wizard's messages
// as real window messages.
#include <windows.h>

#include <commctrl.h>

#include <thread>

#include <gtest/gtest.h>

#include "base/texts.h"
#include "base/ui_ids.h"
#include "base/utf16_win32.h"
#include "tests/wizard/win32_message_log.h"
#include "tests/wizard/wizard_samples.h"
#include "wizard/logic/dialogs.h"
#include "wizard/logic/mnemonics.h"
#include "wizard/logic/port_catalog.h"
#include "wizard/logic/property_sheet.h"
#include "wizard/win32/dialog_template.h"
#include "wizard/win32/dpi.h"
#include "wizard/win32/event_wait.h"
#include "wizard/win32/file_dialog.h"
#include "wizard/win32/picture.h"
#include "wizard/win32/win32_front_end.h"
#include "wizard/win32/window_text.h"

namespace stb::wizard::test {
namespace {

namespace st = stb::text;

using namespace std::chrono_literals;

// A box as the user saw it: the window's own caption, text and owner, and what was asked for.
struct SeenBox {
  std::wstring caption;
  std::wstring text;
  HWND owner = nullptr;
  bool question = false;  // Yes and No buttons rather than OK
  BoxRequest request;
};

// A place in dialog units in pixels, as the dialog manager computes it: position and size each
// scaled on its own.
RECT DialogUnits(HWND dialog, const DialogRect& rect) {
  RECT scaled{rect.x, rect.y, rect.cx, rect.cy};
  ::MapDialogRect(dialog, &scaled);
  return {scaled.left, scaled.top, scaled.left + scaled.right, scaled.top + scaled.bottom};
}

// Where a control sits in its parent's client area.
RECT PlaceOf(HWND control) {
  RECT place{};
  ::GetWindowRect(control, &place);
  ::MapWindowPoints(nullptr, ::GetParent(control), reinterpret_cast<POINT*>(&place), 2);
  return place;
}

std::wstring ClassOf(HWND window) {
  wchar_t name[64] = {};
  ::GetClassNameW(window, name, 64);
  return name;
}

// The children of a window in creation order: the dialog manager puts each new control below the
// ones before it.
std::vector<HWND> Children(HWND parent) {
  std::vector<HWND> children;
  for (HWND child = ::GetWindow(parent, GW_CHILD); child != nullptr;
       child = ::GetWindow(child, GW_HWNDNEXT))
    children.push_back(child);
  return children;
}

TEST(Win32Renderer, EveryControlIsMadeFromTheDialogDataWhereItsDialogUnitsSay) {
  CWin32FrontEnd frontEnd;
  CSheetWindow& window = frontEnd.Window();
  ASSERT_NE(window.Handle(), nullptr);
  // The font the dialogs were laid out for: base units of 7 x 13 pixels at 96 DPI.
  const SIZE units = window.BaseUnits();
  RecordProperty("font", Utf8FromWide(window.Font().face));
  if (window.Font().face == L"DejaVu Sans" && WindowDpi(window.Handle()) == kStandardDpi) {
    EXPECT_EQ(units.cx, 7);
    EXPECT_EQ(units.cy, 13);
  }

  for (std::size_t index = 0; index < PageDialogs().size(); ++index) {
    const DialogTemplate& dialog = PageDialogs()[index];
    const HWND page = window.PageHandle(static_cast<int>(index));
    ASSERT_NE(page, nullptr);
    // Every page fills the area of the largest page, as the pages of a property sheet do.
    const RECT area = DialogUnits(window.Handle(), LargestPage());
    RECT client{};
    ::GetClientRect(page, &client);
    EXPECT_EQ(client.right, area.right);
    EXPECT_EQ(client.bottom, area.bottom);

    std::vector<const ControlTemplate*> controls;
    for (const ControlTemplate& control : dialog.controls)
      if (control.kind != ControlKind::Image) controls.push_back(&control);
    const std::vector<HWND> children = Children(page);
    ASSERT_EQ(children.size(), controls.size()) << "dialog " << dialog.id;
    for (std::size_t i = 0; i < controls.size(); ++i) {
      const ControlTemplate& control = *controls[i];
      const Win32Control expected = Win32ControlFor(control);
      const HWND child = children[i];
      SCOPED_TRACE("dialog " + std::to_string(dialog.id) + ", control " + std::to_string(i) +
                   " (id " + std::to_string(control.id) + ")");
      EXPECT_EQ(::GetDlgCtrlID(child), control.id);
      EXPECT_EQ(::lstrcmpiW(ClassOf(child).c_str(), expected.windowClass.c_str()), 0);
      const auto style = static_cast<DWORD>(::GetWindowLongPtrW(child, GWL_STYLE));
      const auto exStyle = static_cast<DWORD>(::GetWindowLongPtrW(child, GWL_EXSTYLE));
      EXPECT_EQ((style & WS_VISIBLE) != 0, control.visible);
      // Every style asked for is kept, but for the frame and the scroll bar, which a control
      // may draw as an edge or hand to a window of its own (a combo box's list).
      const DWORD movedOn = WS_BORDER | WS_VSCROLL;
      EXPECT_EQ(style & (expected.style & ~movedOn), expected.style & ~movedOn);
      EXPECT_EQ(exStyle & expected.exStyle, expected.exStyle);
      if (control.kind != ControlKind::Edit && control.kind != ControlKind::ComboBox &&
          control.kind != ControlKind::ProgressBar) {
        EXPECT_EQ(WindowText(child), expected.text);
        // The written text, with one of its letters underlined where it has one.
        EXPECT_EQ(WithoutMnemonic(Utf8FromWide(WindowText(child))), control.text);
      }

      const RECT place = PlaceOf(child);
      const RECT wanted = DialogUnits(page, control.rect);
      EXPECT_EQ(place.left, wanted.left);
      EXPECT_EQ(place.top, wanted.top);
      EXPECT_EQ(place.right, wanted.right);
      // A closed combo box is as high as its font needs; its height in the data is its list's.
      if (control.kind != ControlKind::ComboBox) {
        EXPECT_EQ(place.bottom, wanted.bottom);
      }
    }
  }

  // The four wizard buttons below the line, Next the default one.
  for (int id : {kBtnBack, kBtnNext, kBtnFinish, kBtnCancel}) {
    const HWND button = window.Control(id);
    ASSERT_NE(button, nullptr) << id;
    EXPECT_EQ(::GetParent(button), window.Handle());
    const RECT place = PlaceOf(button);
    const RECT wanted = DialogUnits(window.Handle(), WizardButtonRect(id, LargestPage()));
    EXPECT_EQ(place.left, wanted.left) << id;
    EXPECT_EQ(place.top, wanted.top) << id;
    EXPECT_EQ(place.right, wanted.right) << id;
    EXPECT_EQ(place.bottom, wanted.bottom) << id;
  }
  EXPECT_EQ(::GetWindowLongPtrW(window.Control(kBtnNext), GWL_STYLE) & BS_TYPEMASK,
            BS_DEFPUSHBUTTON);
}

TEST(Win32Renderer, TheSheetOpensOnPage1WithTheWrittenTitleButtonsAndPorts) {
  CWin32FrontEnd frontEnd;
  CNumberedPortCatalog ports;
  CMyPropertySheet sheet(frontEnd.View(), ports, FastTiming());
  frontEnd.Attach(&sheet);
  sheet.Open();
  CSheetWindow& window = frontEnd.Window();
  EXPECT_EQ(WindowText(window.Handle()), WideFromUtf8(st::kWindowTitle));
  const std::pair<int, std::string_view> buttons[] = {{kBtnBack, st::kBack},
                                                      {kBtnNext, st::kNext},
                                                      {kBtnFinish, st::kFinish},
                                                      {kBtnCancel, st::kCancel}};
  for (const auto& [id, text] : buttons) {
    EXPECT_EQ(WindowText(window.Control(id)), WideFromUtf8(WithMnemonic(text))) << id;
    EXPECT_TRUE(::GetWindowLongPtrW(window.Control(id), GWL_STYLE) & WS_VISIBLE) << id;
  }
  EXPECT_EQ(window.CurrentPage(), 0);
  EXPECT_TRUE(::GetWindowLongPtrW(window.PageHandle(0), GWL_STYLE) & WS_VISIBLE);
  EXPECT_FALSE(::GetWindowLongPtrW(window.PageHandle(1), GWL_STYLE) & WS_VISIBLE);
  EXPECT_FALSE(::IsWindowEnabled(window.Control(kBtnBack)));
  EXPECT_TRUE(::IsWindowEnabled(window.Control(kBtnNext)));
  EXPECT_FALSE(::IsWindowEnabled(window.Control(kBtnFinish)));
  EXPECT_TRUE(::IsWindowEnabled(window.Control(kBtnCancel)));
  // The written list, "COM1" chosen.
  const HWND list = window.Control(kIdcPortList);
  ASSERT_EQ(::SendMessageW(list, CB_GETCOUNT, 0, 0), 8);
  wchar_t first[16] = {};
  ::SendMessageW(list, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(first));
  EXPECT_STREQ(first, L"COM1");
  EXPECT_EQ(::SendMessageW(list, CB_GETCURSEL, 0, 0), 0);
  frontEnd.Attach(nullptr);
}

// A pixel of a window's client area as the screen shows it, as 0xRRGGBB.
std::uint32_t ScreenPixel(HWND window, int x, int y) {
  HDC dc = ::GetDC(window);
  const COLORREF colour = ::GetPixel(dc, x, y);
  ::ReleaseDC(window, dc);
  return (static_cast<std::uint32_t>(GetRValue(colour)) << 16) |
         (static_cast<std::uint32_t>(GetGValue(colour)) << 8) | GetBValue(colour);
}

std::uint32_t PicturePixel(const Picture& picture, int x, int y) {
  return picture.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) +
                        static_cast<std::size_t>(x)] &
         0xFFFFFFu;
}

TEST(Win32Renderer, ThePagesShowTheQtWizardsPicturesUnderTheirControls) {
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  const std::pair<int, SIZE> sizes[] = {{kBmpFlashSide, {161, 313}},
                                        {kBmpProgressSide, {161, 313}},
                                        {kBmpSourceSide, {161, 313}},
                                        {kBmpSourceMain, {429, 311}}};
  for (const auto& [id, size] : sizes) {
    const auto picture = LoadPicture(instance, id);
    ASSERT_TRUE(picture) << "bitmap " << id << " is missing from the resources";
    EXPECT_EQ(picture->width, size.cx) << id;
    EXPECT_EQ(picture->height, size.cy) << id;
  }

  CWin32FrontEnd frontEnd;
  CSheetWindow& window = frontEnd.Window();
  ::ShowWindow(window.Handle(), SW_SHOW);
  if (WindowDpi(window.Handle()) != kStandardDpi) GTEST_SKIP() << "the pictures are scaled";
  // Page 2: its side picture at the top left, at its own size.
  window.ShowPage(1);
  ::UpdateWindow(window.Handle());
  const Picture side = *LoadPicture(instance, kBmpProgressSide);
  for (POINT at : {POINT{10, 10}, POINT{80, 200}, POINT{150, 250}})
    EXPECT_EQ(ScreenPixel(window.PageHandle(1), at.x, at.y), PicturePixel(side, at.x, at.y))
        << at.x << "," << at.y;
  // Page 1: the panel at its place in dialog units; its transparent corners show the page.
  window.ShowPage(0);
  ::UpdateWindow(window.Handle());
  const HWND page = window.PageHandle(0);
  const Picture panel = *LoadPicture(instance, kBmpSourceMain);
  RECT origin{78, -4, 78, -4};
  ::MapDialogRect(page, &origin);
  EXPECT_EQ(ScreenPixel(page, origin.left + 300, origin.top + 30), PicturePixel(panel, 300, 30));
  ASSERT_EQ(panel.pixels[100 * 429 + 428] >> 24, 0u) << "the panel's right edge is transparent";
  const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
  EXPECT_EQ(ScreenPixel(page, origin.left + 428, origin.top + 100),
            (static_cast<std::uint32_t>(GetRValue(face)) << 16) |
                (static_cast<std::uint32_t>(GetGValue(face)) << 8) | GetBValue(face));
}

TEST(Win32Renderer, PicturesScaleAndLieOverOneAnother) {
  // Two pixels, black and white: twice as wide, the outer pixels keep their colour and the inner
  // ones lie between.
  Picture line = Picture::Filled(2, 1, 0xFF000000u);
  line.pixels[1] = 0xFFFFFFFFu;
  const Picture wide = ScalePicture(line, 4, 1);
  EXPECT_EQ(wide.pixels[0], 0xFF000000u);
  EXPECT_EQ(wide.pixels[3], 0xFFFFFFFFu);
  EXPECT_EQ(wide.pixels[1] & 0xFF, 0x40u);
  EXPECT_EQ(wide.pixels[2] & 0xFF, 0xBFu);

  // Half-transparent white over blue, cut at the canvas's edge.
  Picture canvas = Picture::Filled(3, 3, 0xFF0000FFu);
  const Picture veil = Picture::Filled(2, 2, 0x80808080u);  // premultiplied
  Compose(canvas, veil, 2, -1);
  EXPECT_EQ(canvas.pixels[0 * 3 + 2], 0xFF8080FFu);
  EXPECT_EQ(canvas.pixels[1 * 3 + 2], 0xFF0000FFu);
  EXPECT_EQ(canvas.pixels[0 * 3 + 1], 0xFF0000FFu);
}

TEST(Win32Renderer, TheFileDialogFilterIsTheWrittenOne) {
  using namespace std::string_literals;
  EXPECT_EQ(Win32Filter(st::kFileFilter), L"Binary Files(*.BiN)\0*.BiN\0All Files (*.*)\0*.*\0\0"s);
  EXPECT_EQ(Win32Filter("Text|*.txt"), L"Text\0*.txt\0\0"s);
  EXPECT_EQ(Win32Filter("Text|*.txt|Lonely||"), L"Text\0*.txt\0\0"s);
  EXPECT_EQ(Win32Filter(""), L"\0\0"s);
}

struct BoxCase {
  BoxOwner owner;
  const char* caption;
  unsigned style;
  int press;   // the button the user presses
  int answer;  // what the wizard hears
};

TEST(Win32Renderer, MessageBoxesHaveTheWrittenOwnerCaptionIconAndButtons) {
  CWin32FrontEnd frontEnd;
  frontEnd.SetApplicationTitle("stbflash-wizard");
  CSheetWindow& window = frontEnd.Window();
  ::ShowWindow(window.Handle(), SW_SHOW);
  const BoxCase cases[] = {
      {BoxOwner::Sheet, "Error", kMbOk, IDOK, kIdOk},
      {BoxOwner::Page1, "Warning", kMbOk | kMbIconExclamation, IDOK, kIdOk},
      {BoxOwner::Sheet, "Error", kMbOk | kMbIconStop, IDOK, kIdOk},
      {BoxOwner::Application, "", kMbYesNo | kMbIconExclamation, IDYES, kIdYes},
      {BoxOwner::Application, "", kMbYesNo | kMbIconExclamation, IDNO, kIdNo},
  };
  for (const BoxCase& c : cases) {
    SCOPED_TRACE(std::string(c.caption) + " " + std::to_string(c.style));
    std::optional<SeenBox> seen;
    bool sheetEnabled = false;
    CBoxWatcher watcher(window.Boxes(), [&](const OpenBox& box) {
      seen = SeenBox{WindowText(box.window), BoxText(box.window), ::GetWindow(box.window, GW_OWNER),
                     ::GetDlgItem(box.window, IDYES) != nullptr, box.request};
      sheetEnabled = ::IsWindowEnabled(window.Handle()) != FALSE;
      ClickButton(::GetDlgItem(box.window, c.press));
    });
    EXPECT_EQ(window.ShowMessageBox(c.owner, "Can not open file!", c.caption, c.style), c.answer);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->text, L"Can not open file!");
    EXPECT_EQ(seen->request.type, c.style);
    EXPECT_EQ(seen->question, (c.style & 0x0F) == kMbYesNo);
    if (c.owner == BoxOwner::Application) {
      // No owner: the wizard stays usable beside the box; the caption is the application's title.
      EXPECT_EQ(seen->caption, L"stbflash-wizard");
      EXPECT_EQ(seen->owner, nullptr);
      EXPECT_TRUE(sheetEnabled);
    } else {
      EXPECT_EQ(seen->caption, WideFromUtf8(c.caption));
      EXPECT_EQ(seen->request.owner,
                c.owner == BoxOwner::Page1 ? window.PageHandle(0) : window.Handle());
      EXPECT_EQ(seen->owner, window.Handle());
      EXPECT_FALSE(sheetEnabled) << "a box of the sheet or a page keeps the wizard waiting";
    }
  }
}

TEST(Win32Renderer, DismissedBoxesCloseAndLaterOnesAnswerAtOnce) {
  CWin32FrontEnd frontEnd;
  CSheetWindow& window = frontEnd.Window();
  ::ShowWindow(window.Handle(), SW_SHOW);
  int boxes = 0;
  // The user cancels the wizard while the box is open.
  CBoxWatcher watcher(window.Boxes(), [&](const OpenBox&) {
    ++boxes;
    window.DismissMessageBoxes();
  });
  EXPECT_EQ(window.ShowMessageBox(BoxOwner::Application, "question", "", kMbYesNo), kIdCancel);
  EXPECT_EQ(boxes, 1);
  EXPECT_TRUE(window.Boxes().Open().empty());
  EXPECT_EQ(window.ShowMessageBox(BoxOwner::Sheet, "later", "Error", kMbOk), kIdCancel);
  WaitUntil([] { return false; }, 50ms);
  EXPECT_EQ(boxes, 1) << "a box asked for after the dismissal never opens";
}

TEST(Win32Renderer, APauseTakesNoClicksButKeepsPainting) {
  CWin32FrontEnd frontEnd;
  CNumberedPortCatalog ports;
  CMyPropertySheet sheet(frontEnd.View(), ports, FastTiming());
  frontEnd.Attach(&sheet);
  sheet.Open();
  CSheetWindow& window = frontEnd.Window();
  ::ShowWindow(window.Handle(), SW_SHOW);
  int dialogs = 0;
  window.SetFileDialog([&](const FileDialogRequest&) {
    ++dialogs;
    return std::optional<std::string>{};
  });
  int ticks = 0;
  CStateWatch clickDuringPause([&] { return window.Frozen(); },
                               [&] { ClickButton(window.Control(kIdcBrowse)); });
  CTimerWatch clock([&] { ++ticks; });
  window.Freeze(300ms);
  EXPECT_TRUE(clickDuringPause.Fired());
  EXPECT_EQ(dialogs, 0);
  EXPECT_GT(ticks, 5) << "the pause served the thread's messages";
  ClickButton(window.Control(kIdcBrowse));
  EXPECT_EQ(dialogs, 1);
  frontEnd.Attach(nullptr);
}

TEST(Win32Renderer, TheWizardsMessagesAreWindowMessagesInOrderWithTheWorkersCalls) {
  CWin32FrontEnd frontEnd;
  CSheetWindow& window = frontEnd.Window();
  ISheetView& view = frontEnd.View();
  WindowMessageLog log;
  std::vector<std::pair<Window, std::string>> delivered;  // with the percent shown at the time
  view.SetMessageTarget([&](Window to, unsigned) {
    delivered.emplace_back(to, Utf8FromWide(WindowText(window.Control(kIdcLoadPercent))));
  });
  bool done = false;
  std::thread worker([&] {
    view.Post(Window::Page2, WM_TRANSFER_DONE);
    view.SetText(kIdcLoadPercent, "7%");  // waits until the user-interface thread ran it
    view.Post(Window::Page3, WM_BURN_DONE);
    done = true;
  });
  ASSERT_TRUE(WaitUntil([&] { return delivered.size() == 2; }, 10s));
  worker.join();
  EXPECT_TRUE(done);
  EXPECT_EQ(delivered, (std::vector<std::pair<Window, std::string>>{{Window::Page2, "0%"},
                                                                    {Window::Page3, "7%"}}));
  // Sent: handled at once by the window's procedure, its result returned.
  EXPECT_EQ(view.SendWindowMessage(Window::Sheet, WM_CANCEL_DUMP, [] { return 42; }), 42);
  // Another program's message reaches no handler.
  ::PostMessageW(window.Handle(), WM_START_WORKER, 0, 0);
  WaitUntil([] { return false; }, 50ms);
  EXPECT_EQ(delivered.size(), 2u);

  const std::vector<WindowMessageLog::Entry> expected = {
      {window.PageHandle(1), WM_TRANSFER_DONE, 0, 0, false},
      {window.PageHandle(2), WM_BURN_DONE, 0, 0, false},
      {window.Handle(), WM_CANCEL_DUMP, 0, 0, true},
      {window.Handle(), WM_START_WORKER, 0, 0, false}};
  ASSERT_EQ(log.Entries().size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(log.Entries()[i].window, expected[i].window) << i;
    EXPECT_EQ(log.Entries()[i].message, expected[i].message) << i;
    EXPECT_EQ(log.Entries()[i].wParam, 0u) << i;
    EXPECT_EQ(log.Entries()[i].lParam, 0) << i;
    EXPECT_EQ(log.Entries()[i].sent, expected[i].sent) << i;
  }
  view.SetMessageTarget(nullptr);
}

}  // namespace
}  // namespace stb::wizard::test
