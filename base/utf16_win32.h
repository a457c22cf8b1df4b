// Text at the Windows boundary: the system speaks UTF-16, the program UTF-8 throughout.
#pragma once

#include <string>
#include <string_view>

namespace stb {

// Invalid sequences become U+FFFD on the way in either direction; nothing is dropped silently.
std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);

}  // namespace stb
