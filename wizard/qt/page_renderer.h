// Turns a page dialog into Qt widgets: each control at its place in pixels, with its text, style
// and visibility at creation. Later controls lie above earlier ones, as in the dialog.
#pragma once

#include <map>

#include <QWidget>

#include "wizard/logic/dialogs.h"
#include "wizard/qt/dialog_units.h"

namespace stb::wizard {

struct RenderedPage {
  QWidget* page = nullptr;
  std::map<int, QWidget*> controls;  // the controls with an id above 0
};

RenderedPage RenderPage(const DialogTemplate& dialog, const BaseUnits& units, QWidget* parent);

// The page's size in pixels.
QSize PageSize(const DialogTemplate& dialog, const BaseUnits& units);

}  // namespace stb::wizard
