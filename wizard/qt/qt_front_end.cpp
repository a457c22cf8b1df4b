#include "wizard/qt/qt_front_end.h"

namespace stb::wizard {

QFont DialogFont() {
  // The dialogs name a Windows font that Debian lacks. They were laid out for base units of 7 x 13
  // pixels (the artwork, 161 x 313 pixels on 92 x 193 dialog units, shows it); DejaVu Sans at 11
  // pixels has exactly these units, so every control keeps its place on the pictures.
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(11);
  return font;
}

CQtFrontEnd::CQtFrontEnd(const QFont& font) : m_Window(font), m_Loop(&m_Window), m_View(m_Window, m_Loop) {}

CQtFrontEnd::~CQtFrontEnd() { m_Window.SetSheet(nullptr); }

void CQtFrontEnd::SetApplicationTitle(std::string_view title) {
  m_Window.SetApplicationTitle(QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())));
}

void CQtFrontEnd::RunModal() { m_Window.exec(); }

}  // namespace stb::wizard
