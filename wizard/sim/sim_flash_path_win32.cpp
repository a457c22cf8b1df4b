#include <cstdlib>
#include <filesystem>

#include "base/native_file.h"
#include "wizard/sim/simulated_port_catalog.h"

namespace stb::wizard {

std::string DefaultSimulatorFlashPath() {
  namespace fs = std::filesystem;
  // The user's local application data, read wide: a user's name may lie outside the code page.
  fs::path data;
  if (const wchar_t* local = ::_wgetenv(L"LOCALAPPDATA"); local != nullptr && *local != L'\0')
    data = local;
  else
    data = fs::temp_directory_path();
  return Utf8FromPath(data / "stbflash" / "simulated-receiver.bin");
}

}  // namespace stb::wizard
