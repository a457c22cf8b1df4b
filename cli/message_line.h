// The one form of every message stbflash writes to the error stream: "CAPTION: TEXT". A message
// box of the system shows its own caption ("Error", "Warning"); the application's boxes, whose
// caption is the program's name, and the command line's own messages show "stbflash".
#pragma once

#include <string>
#include <string_view>

#include "base/wizard_view.h"

namespace stb::cli {

inline constexpr std::string_view kProgramName = "stbflash";

// A message box as a line (without its line end).
std::string MessageBoxLine(BoxOwner owner, std::string_view caption, std::string_view text);

// A message of the command line itself, "stbflash: TEXT".
std::string ProgramMessageLine(std::string_view text);

}  // namespace stb::cli
