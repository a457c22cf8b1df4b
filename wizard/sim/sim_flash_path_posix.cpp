#include <cstdlib>
#include <filesystem>

#include "wizard/sim/simulated_port_catalog.h"

namespace stb::wizard {

std::string DefaultSimulatorFlashPath() {
  namespace fs = std::filesystem;
  fs::path cache;
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg != nullptr && *xdg != '\0')
    cache = xdg;
  else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
    cache = fs::path(home) / ".cache";
  else
    cache = fs::temp_directory_path();
  return (cache / "stbflash" / "simulated-receiver.bin").string();
}

}  // namespace stb::wizard
