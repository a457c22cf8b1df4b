// The flash of the simulated receiver kept in a file between runs of the program.
#pragma once

#include <cstdint>
#include <string>

#include "sim/sim_config.h"

namespace stb::sim {

// The file's bytes (shorter files leave the rest of the flash erased). A missing file is created
// erased (size bytes of 0xFF). Throws std::runtime_error when the file cannot be read or created,
// or is larger than the flash: saving would cut it, so it is refused before anything is served.
Bytes LoadFlashFile(const std::string& path, std::uint32_t size);

}  // namespace stb::sim
