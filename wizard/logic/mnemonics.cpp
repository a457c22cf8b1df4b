#include "wizard/logic/mnemonics.h"

#include <array>

#include "base/texts.h"
#include "wizard/logic/wizard_texts.h"

namespace stb::wizard {

namespace {

namespace t = stb::text;
namespace wt = stb::wizard::text;

struct Mnemonic {
  std::string_view text;
  std::string_view letter;  // the first occurrence of it in the text is underlined (UTF-8)
};

// Each letter once among the texts on view together: the four wizard buttons and page 1's fields
// and modes. "Вивантаження" takes its "а": its "В" is Cancel's.
constexpr std::array kMnemonics{
    Mnemonic{t::kBack, "Н"},           Mnemonic{t::kNext, "Д"},
    Mnemonic{t::kFinish, "З"},         Mnemonic{t::kCancel, "В"},
    Mnemonic{t::kFileLabel, "Ф"},      Mnemonic{t::kPortLabel, "С"},
    Mnemonic{t::kTypeLabel, "Т"},      Mnemonic{wt::kUpgradeModeLabel, "О"},
    Mnemonic{wt::kDumpModeLabel, "а"},
};

const Mnemonic* Find(std::string_view text) {
  for (const Mnemonic& m : kMnemonics)
    if (m.text == text) return &m;
  return nullptr;
}

// The code point of the UTF-8 sequence at the start of text.
char32_t FirstCodePoint(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  if (text.empty()) return 0;
  if (byte(0) < 0x80) return byte(0);
  if ((byte(0) & 0xE0) == 0xC0 && text.size() >= 2)
    return ((byte(0) & 0x1Fu) << 6) | (byte(1) & 0x3Fu);
  if ((byte(0) & 0xF0) == 0xE0 && text.size() >= 3)
    return ((byte(0) & 0x0Fu) << 12) | ((byte(1) & 0x3Fu) << 6) | (byte(2) & 0x3Fu);
  return 0;
}

// Lower case of the letters the table uses: Latin and Cyrillic.
char32_t Lower(char32_t c) {
  if (c >= U'A' && c <= U'Z') return c + 32;
  if (c >= U'А' && c <= U'Я') return c + 32;
  if (c >= U'Ѐ' && c <= U'Џ') return c + 80;
  if (c == U'Ґ') return U'ґ';
  return c;
}

}  // namespace

std::optional<char32_t> MnemonicLetter(std::string_view text) {
  const Mnemonic* m = Find(text);
  if (m == nullptr) return std::nullopt;
  return Lower(FirstCodePoint(m->letter));
}

std::string WithMnemonic(std::string_view text) {
  std::string marked;
  const Mnemonic* m = Find(text);
  const std::size_t at = m != nullptr ? text.find(m->letter) : std::string_view::npos;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i == at) marked += '&';
    if (text[i] == '&') marked += '&';
    marked += text[i];
  }
  return marked;
}

std::string WithoutMnemonic(std::string_view marked) {
  std::string shown;
  for (std::size_t i = 0; i < marked.size(); ++i) {
    if (marked[i] == '&' && i + 1 < marked.size()) ++i;
    shown += marked[i];
  }
  return shown;
}

}  // namespace stb::wizard
