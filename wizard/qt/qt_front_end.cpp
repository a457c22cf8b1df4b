#include "wizard/qt/qt_front_end.h"

#include <QEventLoop>

#include "wizard/logic/property_sheet.h"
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

CQtFrontEnd::CQtFrontEnd(const QFont& font)
    : m_window(font), m_loop(&m_window), m_view(m_window, m_loop) {}

CQtFrontEnd::~CQtFrontEnd() { Attach(nullptr); }

void CQtFrontEnd::Attach(CMyPropertySheet* sheet) {
  m_portWatch.reset();  // no call of the watch comes after this
  m_sheet = sheet;
  m_window.SetSheet(sheet);
  if (sheet != nullptr)
    m_portWatch = std::make_unique<CPortWatch>([this] { PortsMayHaveChanged(); });
}

void CQtFrontEnd::PortsMayHaveChanged() {
  QMetaObject::invokeMethod(
      &m_window,
      [this] {
        if (m_sheet != nullptr) m_sheet->OnPortsChanged();
      },
      Qt::QueuedConnection);
}

void CQtFrontEnd::SetApplicationTitle(std::string_view title) {
  m_window.SetApplicationTitle(
      QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())));
}

void CQtFrontEnd::RunModal() {
  // The wizard is the program's only window, so "modal" means: serve it until it closes. It is not
  // made modal for Qt: a message box of the application has no owner window and must take input
  // beside the running wizard, as an ownerless box does.
  QEventLoop running;
  QObject::connect(&m_window, &QDialog::finished, &running, &QEventLoop::quit);
  m_window.show();
  running.exec();
}

}  // namespace stb::wizard
