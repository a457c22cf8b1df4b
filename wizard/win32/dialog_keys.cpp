#include "wizard/win32/dialog_keys.h"

namespace stb::wizard {

bool HandleSheetKey(HWND sheet, MSG& msg) {
  return sheet != nullptr && ::IsDialogMessageW(sheet, &msg) != FALSE;
}

}  // namespace stb::wizard
