#include "wizard/qt/file_dialog.h"

#include <QFileDialog>

namespace stb::wizard {

namespace {

QString CaseFreePattern(const QString& pattern) {
  if (pattern == QLatin1String("*.*")) return QStringLiteral("*");
  QString free;
  for (const QChar c : pattern) {
    if (c.isLetter() && c.toLower() != c.toUpper())
      free += QLatin1Char('[') + c.toUpper() + c.toLower() + QLatin1Char(']');
    else
      free += c;
  }
  return free;
}

}  // namespace

QStringList QtNameFilters(std::string_view filter) {
  const QStringList parts = QString::fromUtf8(filter.data(), static_cast<qsizetype>(filter.size()))
                                .split(QLatin1Char('|'));
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].isEmpty()) break;  // "||" ends the list
    QStringList patterns;
    for (const QString& pattern : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts))
      patterns << CaseFreePattern(pattern.trimmed());
    filters << parts[i] + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
  }
  return filters;
}

void ConfigureFileDialog(QFileDialog& dialog, const FileDialogRequest& request) {
  const bool open = request.kind == FileDialogKind::Open;
  dialog.setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  dialog.setFileMode(open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  dialog.setNameFilters(QtNameFilters(request.filter));
  // Shows "Binary Files(*.BiN)" as it stands, not the case-free patterns behind it.
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.overwritePrompt);
  // The default extension "*.txt" is not appended: a flash dump is no text file, and the value
  // is a pattern rather than an extension. A name without extension gets the one asked for.
  if (!request.appendedExtension.empty())
    dialog.setDefaultSuffix(
        QString::fromUtf8(request.appendedExtension.data(),
                          static_cast<qsizetype>(request.appendedExtension.size())));
}

std::optional<std::string> RunFileDialog(QWidget* parent, const FileDialogRequest& request) {
  QFileDialog dialog(parent);
  ConfigureFileDialog(dialog, request);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().constFirst().toStdString();
}

}  // namespace stb::wizard
