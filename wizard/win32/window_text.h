// The text of a window: a control's text, a dialog's caption.
#pragma once

#include <windows.h>

#include <string>

namespace stb::wizard {

inline std::wstring WindowText(HWND window) {
  const int length = ::GetWindowTextLengthW(window);
  if (length <= 0) return {};
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  text.resize(static_cast<std::size_t>(::GetWindowTextW(window, text.data(), length + 1)));
  return text;
}

}  // namespace stb::wizard
