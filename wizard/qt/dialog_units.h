// Dialog units to pixels, as dialogs have always been laid out: x and widths in quarters of the
// dialog font's average character width, y and heights in eighths of its height.
#pragma once

#include <QFont>
#include <QRect>

#include "wizard/logic/dialogs.h"

namespace stb::wizard {

struct BaseUnits {
  int cx = 0;  // average character width, pixels
  int cy = 0;  // character height, pixels
};

// The average width of the 52 Latin letters, rounded, and the font's line height.
BaseUnits MeasureBaseUnits(const QFont& font);

int DialogXToPixels(int x, const BaseUnits& units);
int DialogYToPixels(int y, const BaseUnits& units);
QRect DialogRectToPixels(const DialogRect& rect, const BaseUnits& units);

}  // namespace stb::wizard
