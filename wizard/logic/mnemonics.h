// The letters Alt reaches the wizard's buttons and fields by: one letter of a control's text,
// underlined, the text otherwise as it is. Every window system marks the letter with '&' in the
// text it shows, the way dialogs always have.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace stb::wizard {

// The letter of a text (as lower case), or nothing for a text that has none.
std::optional<char32_t> MnemonicLetter(std::string_view text);

// The text with '&' before its letter; any '&' of its own doubled, so it shows as it is.
std::string WithMnemonic(std::string_view text);

// The text as the user reads it: the marker taken out, "&&" shown as '&'.
std::string WithoutMnemonic(std::string_view marked);

}  // namespace stb::wizard
