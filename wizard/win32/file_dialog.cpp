#include "wizard/win32/file_dialog.h"

#include <commdlg.h>

#include <vector>

#include "base/utf16_win32.h"

namespace stb::wizard {

namespace {

// Room for a path of the longest length Windows allows.
constexpr DWORD kPathCapacity = 32768;

}  // namespace

std::wstring Win32Filter(std::string_view filter) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t bar = filter.find('|');
    parts.push_back(filter.substr(0, bar));
    if (bar == std::string_view::npos) break;
    filter.remove_prefix(bar + 1);
  }
  std::wstring result;
  // Text and pattern in pairs, up to the empty text of "||"; a text without a pattern ends it too.
  for (std::size_t i = 0; i + 1 < parts.size() && !parts[i].empty() && !parts[i + 1].empty();
       i += 2) {
    result += WideFromUtf8(parts[i]);
    result.push_back(L'\0');
    result += WideFromUtf8(parts[i + 1]);
    result.push_back(L'\0');
  }
  if (result.empty()) result.push_back(L'\0');
  result.push_back(L'\0');
  return result;
}

std::optional<std::string> RunFileDialog(HWND owner, const FileDialogRequest& request) {
  const std::wstring filter = Win32Filter(request.filter);
  std::vector<wchar_t> path(kPathCapacity, L'\0');
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = filter.c_str();
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = path.data();
  dialog.nMaxFile = kPathCapacity;
  // The written default extension "*.txt" is a pattern, not an extension: appended it would turn
  // "flash" into "flash.*.t". A name without extension gets the one asked for, else none.
  const std::wstring extension = WideFromUtf8(request.appendedExtension);
  dialog.lpstrDefExt = extension.empty() ? nullptr : extension.c_str();
  dialog.Flags = OFN_EXPLORER | OFN_ENABLESIZING | OFN_HIDEREADONLY | OFN_NOCHANGEDIR |
                 (request.overwritePrompt ? OFN_OVERWRITEPROMPT : 0);
  const bool open = request.kind == FileDialogKind::Open;
  if (!(open ? ::GetOpenFileNameW(&dialog) : ::GetSaveFileNameW(&dialog))) return std::nullopt;
  return Utf8FromWide(path.data());
}

}  // namespace stb::wizard
