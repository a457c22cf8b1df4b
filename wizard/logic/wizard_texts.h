// Texts only the wizard shows, beside the system's own texts in state/texts.h.
#pragma once

#include <string_view>

namespace stb::wizard::text {

// The line at the top of the progress pages.
inline constexpr std::string_view kProjectLine = "stbflash: receiver flash tool";

// Captions of page 1's controls: real labels, so the page reads the same without its pictures and a
// screen reader can name each control.
inline constexpr std::string_view kUpgradeModeLabel = "Оновлення";
inline constexpr std::string_view kDumpModeLabel = "Вивантаження";
inline constexpr std::string_view kBrowseLabel = "...";

// Page 2 after the user declined to go on (the block list question answered No): nothing was
// sent, so the run did not fail.
inline constexpr std::string_view kRunDeclined =
    "Оновлення не розпочато: нічого не передано.\n\nКлацніть \"Назад\", щоб змінити вибір.";
// Page 2 after a finished dump: the file and its size (+ path, size in bytes, size in KiB).
inline constexpr std::string_view kDumpSavedTo = "Збережено у файл:\n";
inline constexpr std::string_view kDumpSize = "Розмір: ";
inline constexpr std::string_view kDumpBytes = " байт";
inline constexpr std::string_view kDumpKiB = " КіБ";

// The last entry of the port list on Linux: a receiver simulated inside the program.
inline constexpr std::string_view kSimulatedReceiver = "Simulated receiver";

}  // namespace stb::wizard::text
