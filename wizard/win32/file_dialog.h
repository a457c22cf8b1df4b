// The common open and save dialogs of page 1.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "wizard/logic/page_view.h"

namespace stb::wizard {

// "Text|pattern|Text|pattern||" as the dialogs take a filter: each text and pattern ended by a
// NUL, the list by a second one.
std::wstring Win32Filter(std::string_view filter);

// The dialog for a request, owned by owner; the chosen path in UTF-8, nothing unless OK.
std::optional<std::string> RunFileDialog(HWND owner, const FileDialogRequest& request);

}  // namespace stb::wizard
