// File dialogs of page 1 in Qt.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <QFileDialog>
#include <QStringList>
#include <QWidget>

#include "wizard/logic/page_view.h"

namespace stb::wizard {

// "Text|pattern|Text|pattern||" as Qt name filters. The texts are shown as they stand; the
// patterns match regardless of case ("*.BiN" finds image.bin) and "*.*" matches every file.
QStringList QtNameFilters(std::string_view filter);

// A Qt file dialog set up as the request asks.
void ConfigureFileDialog(QFileDialog& dialog, const FileDialogRequest& request);

// The Qt file dialog for a request; nothing unless the user answered OK.
std::optional<std::string> RunFileDialog(QWidget* parent, const FileDialogRequest& request);

}  // namespace stb::wizard
