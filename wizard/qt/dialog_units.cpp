#include "wizard/qt/dialog_units.h"

#include <QFontMetrics>

namespace stb::wizard {

namespace {

// value * numerator / denominator, rounded half away from zero.
int ScaleRounded(int value, int numerator, int denominator) {
  const long long product = static_cast<long long>(value) * numerator;
  const long long half = denominator / 2;
  return static_cast<int>(product >= 0 ? (product + half) / denominator
                                       : -((-product + half) / denominator));
}

}  // namespace

BaseUnits MeasureBaseUnits(const QFont& font) {
  const QFontMetrics metrics(font);
  const int letters = metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  return {(letters / 26 + 1) / 2, metrics.height()};
}

int DialogXToPixels(int x, const BaseUnits& units) { return ScaleRounded(x, units.cx, 4); }
int DialogYToPixels(int y, const BaseUnits& units) { return ScaleRounded(y, units.cy, 8); }

QRect DialogRectToPixels(const DialogRect& rect, const BaseUnits& units) {
  return {DialogXToPixels(rect.x, units), DialogYToPixels(rect.y, units),
          DialogXToPixels(rect.cx, units), DialogYToPixels(rect.cy, units)};
}

}  // namespace stb::wizard
