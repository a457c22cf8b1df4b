#include "wizard/qt/page_renderer.h"

#include <algorithm>

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

#include "wizard/logic/mnemonics.h"
#include "wizard/qt/artwork.h"

namespace stb::wizard {

namespace {

QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QWidget* MakeStatic(const ControlTemplate& c, QWidget* parent) {
  auto* label = new QLabel(ToQString(c.text), parent);
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setWordWrap(true);  // static texts break at words within their box
  return label;
}

QWidget* MakeImage(const ControlTemplate& c, QWidget* parent) {
  auto* image = new QLabel(parent);
  image->setPixmap(PaintArtwork(c.bitmap));
  image->setAccessibleName(QString());  // decoration: nothing for a screen reader to read
  return image;
}

QWidget* MakeControl(const ControlTemplate& c, QWidget* parent) {
  switch (c.kind) {
    case ControlKind::Static:
      return MakeStatic(c, parent);
    case ControlKind::Image:
      return MakeImage(c, parent);
    case ControlKind::Edit: {
      auto* edit = new QLineEdit(parent);
      edit->setFrame((c.style & kStyleBorder) != 0);
      return edit;
    }
    case ControlKind::PushButton: {
      auto* button = new QPushButton(ToQString(WithMnemonic(c.text)), parent);
      button->setAutoDefault(false);  // Enter is Next's, whatever has the focus
      return button;
    }
    case ControlKind::ComboBox: {
      auto* combo = new QComboBox(parent);
      combo->setEditable((c.style & kStyleDropDownList) == 0);
      return combo;
    }
    case ControlKind::GroupBox:
      return new QGroupBox(ToQString(c.text), parent);
    case ControlKind::RadioButton: {
      auto* radio = new QRadioButton(ToQString(WithMnemonic(c.text)), parent);
      // Radios of one page form one group: checking one clears the other.
      radio->setAutoExclusive((c.style & kStyleAutoRadio) != 0);
      return radio;
    }
    case ControlKind::ProgressBar: {
      auto* bar = new QProgressBar(parent);
      bar->setRange(0, 100);
      bar->setValue(0);
      bar->setTextVisible(false);  // the percent has a label of its own
      return bar;
    }
  }
  return new QWidget(parent);
}

// A combo box's rectangle covers its dropped list too; the closed box is as high as its font needs.
void PlaceCombo(QComboBox* combo, const QRect& area) {
  const int closed = combo->sizeHint().height();
  combo->setGeometry(area.x(), area.y(), area.width(), closed);
  const int row = combo->fontMetrics().height() + 2;
  combo->setMaxVisibleItems(std::max(1, (area.height() - closed) / row));
}

}  // namespace

QSize PageSize(const DialogTemplate& dialog, const BaseUnits& units) {
  return {DialogXToPixels(dialog.cx, units), DialogYToPixels(dialog.cy, units)};
}

RenderedPage RenderPage(const DialogTemplate& dialog, const BaseUnits& units, QWidget* parent) {
  RenderedPage rendered;
  rendered.page = new QWidget(parent);
  rendered.page->resize(PageSize(dialog, units));
  QLabel* caption = nullptr;  // a text label waiting for the control it names
  for (const ControlTemplate& c : dialog.controls) {
    QWidget* widget = MakeControl(c, rendered.page);
    // A label names the control that follows it, as dialogs do, for the keyboard (its letter
    // with Alt) and for a screen reader.
    const bool takesCaption = c.kind == ControlKind::Edit || c.kind == ControlKind::ComboBox;
    if (caption != nullptr && takesCaption) {
      widget->setAccessibleName(caption->text());
      caption->setText(ToQString(WithMnemonic(caption->text().toStdString())));
      caption->setBuddy(widget);
    }
    if (c.kind == ControlKind::Static)
      caption = static_cast<QLabel*>(widget);
    else if (c.kind != ControlKind::Image)
      caption = nullptr;
    const QRect area = DialogRectToPixels(c.rect, units);
    if (c.kind == ControlKind::Image) {
      widget->setGeometry(QRect(area.topLeft(), widget->sizeHint()));  // pictures keep their size
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
      PlaceCombo(combo, area);
    } else {
      widget->setGeometry(area);
    }
    widget->setVisible(c.visible);
    if (c.id > 0) {
      widget->setObjectName(QStringLiteral("idc%1").arg(c.id));
      rendered.controls[c.id] = widget;
    }
  }
  return rendered;
}

}  // namespace stb::wizard
