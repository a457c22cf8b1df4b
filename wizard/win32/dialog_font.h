// The font of the wizard's dialogs.
//
// The dialogs were laid out for base units of 7 x 13 pixels at 96 DPI (the side pictures, 161 x 313
// pixels on 92 x 193 dialog units, show it). The font the dialogs name, "MS Sans Serif" 10 point,
// is a bitmap font: blurred or coarse when scaled, and without Cyrillic letters on most Windows
// installations. Verdana at 8 points has those base units and every letter of the texts, and is
// on every Windows since 98; DejaVu Sans, drawn on its metrics, stands in where it is missing
// (wine on Linux, where the Qt wizard uses it too).
#pragma once

#include <string>

namespace stb::wizard {

// The base units the dialogs and their pictures were made for, at 96 DPI.
inline constexpr int kDesignUnitX = 7;
inline constexpr int kDesignUnitY = 13;

struct DialogFont {
  std::wstring face;
  int points = 8;
};

// The first of the fonts above that is installed, else the system's dialog font.
DialogFont PickDialogFont();

}  // namespace stb::wizard
