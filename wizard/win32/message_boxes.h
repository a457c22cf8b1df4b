// The wizard's message boxes: MessageBoxW with the owner, caption, icon and buttons asked for,
// centred on the owner's window (MessageBoxW centres on the screen), and watched by a hook on this
// thread while it is open, so that it can be closed when the wizard is cancelled, and read and
// answered by the screenshot mode and the tests.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace stb::wizard {

struct BoxRequest {
  HWND owner = nullptr;  // null: the application's own box, owned by no window
  std::wstring text;
  std::wstring caption;
  UINT type = 0;  // MB_OK or MB_YESNO with an icon
};

struct OpenBox {
  HWND window = nullptr;  // the box, once it exists
  BoxRequest request;
  bool placed = false;  // centred on its owner
};

class CMessageBoxes {
 public:
  CMessageBoxes() = default;
  CMessageBoxes(const CMessageBoxes&) = delete;
  CMessageBoxes& operator=(const CMessageBoxes&) = delete;

  // Shows the box and returns MessageBoxW's answer (IDOK, IDYES, IDNO; IDCANCEL when closed).
  int Show(const BoxRequest& request);
  // Closes every open box, as cancelled.
  void CloseAll();
  // The boxes open now, the innermost last.
  std::vector<OpenBox> Open() const { return m_open; }

 private:
  static LRESULT CALLBACK WatchCreation(int code, WPARAM wParam, LPARAM lParam);

  std::vector<OpenBox> m_open;
};

}  // namespace stb::wizard
