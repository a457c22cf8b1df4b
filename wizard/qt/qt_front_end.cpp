#include "wizard/qt/qt_front_end.h"

#include "wizard/logic/dialogs.h"

namespace stb::wizard {

QFont DialogFont() {
  const DialogTemplate& source = FindDialog(kDlgSource);
  // The dialogs name a Windows font; Debian's DejaVu Sans stands in for it, falling back to any
  // sans-serif the system has.
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setStyleHint(QFont::SansSerif);
  font.setPointSize(source.fontPoints);
  return font;
}

CQtFrontEnd::CQtFrontEnd(const QFont& font) : m_Window(font), m_Loop(&m_Window), m_View(m_Window, m_Loop) {}

CQtFrontEnd::~CQtFrontEnd() { m_Window.SetSheet(nullptr); }

void CQtFrontEnd::SetApplicationTitle(std::string_view title) {
  m_Window.SetApplicationTitle(QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())));
}

void CQtFrontEnd::RunModal() { m_Window.exec(); }

}  // namespace stb::wizard
