// The names of Windows serial ports as people type them: "COM7", "com7", "\\.\COM12". Plain text
// handling, the same on every platform, so that it is tested everywhere.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace stb {

// The number of a COM port name ("COM7", "com7", "\\.\COM12" -> 7, 7, 12); nothing for any other
// text, for COM0 and for numbers beyond 255.
std::optional<int> ComPortNumber(std::string_view name);

// The name Windows lists a port by: "COM7".
std::string ComPortName(int number);

}  // namespace stb
