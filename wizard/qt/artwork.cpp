#include "wizard/qt/artwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include "wizard/logic/dialogs.h"

namespace stb::wizard {

namespace {

const QColor kNight(14, 36, 74);
const QColor kSea(22, 104, 140);
const QColor kGlow(120, 210, 235);
const QColor kPaper(238, 244, 249);

// Night-blue background with a few stars, shared by the side pictures.
void PaintSky(QPainter& p, const QSize& size) {
  QLinearGradient sky(0, 0, 0, size.height());
  sky.setColorAt(0.0, kNight);
  sky.setColorAt(1.0, kSea);
  p.fillRect(QRect(QPoint(0, 0), size), sky);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 150));
  // Fixed star positions, so every run paints the same picture.
  const QPoint stars[] = {{18, 22}, {47, 9}, {131, 17}, {143, 58}, {29, 71}, {98, 36}, {77, 95}};
  for (const QPoint& star : stars) p.drawEllipse(star, 1, 1);
}

// A satellite high up with its solar wings.
void PaintSatellite(QPainter& p, QPointF at) {
  p.save();
  p.translate(at);
  p.rotate(-18);
  p.setPen(QPen(QColor(190, 205, 225), 1));
  p.setBrush(QColor(60, 90, 150));
  p.drawRect(QRectF(-26, -5, 18, 10));
  p.drawRect(QRectF(8, -5, 18, 10));
  p.setBrush(QColor(215, 220, 230));
  p.drawRect(QRectF(-7, -7, 14, 14));
  p.restore();
}

// Radio waves from the satellite down to the dish.
void PaintWaves(QPainter& p, QPointF from, int count) {
  p.setBrush(Qt::NoBrush);
  for (int i = 1; i <= count; ++i) {
    QColor c = kGlow;
    c.setAlpha(200 - i * 35);
    p.setPen(QPen(c, 2));
    const qreal r = 12.0 * i;
    p.drawArc(QRectF(from.x() - r, from.y() - r, 2 * r, 2 * r), -60 * 16, -60 * 16);
  }
}

// A dish on a mast, opening up and to the left.
void PaintDish(QPainter& p, QPointF foot) {
  p.setPen(QPen(QColor(200, 210, 220), 3));
  p.drawLine(foot, foot + QPointF(0, -40));
  p.save();
  p.translate(foot + QPointF(0, -46));
  p.rotate(-35);
  QLinearGradient metal(-24, 0, 24, 0);
  metal.setColorAt(0, QColor(235, 240, 245));
  metal.setColorAt(1, QColor(150, 165, 180));
  p.setPen(QPen(QColor(90, 100, 115), 1));
  p.setBrush(metal);
  p.drawChord(QRectF(-26, -14, 52, 28), 0, 180 * 16);
  p.setPen(QPen(QColor(200, 210, 220), 2));
  p.drawLine(QPointF(0, 0), QPointF(0, -22));
  p.setBrush(QColor(230, 90, 60));
  p.drawEllipse(QPointF(0, -24), 3, 3);
  p.restore();
}

// The receiver: a flat box with a display and a light.
void PaintReceiver(QPainter& p, QRectF box, const QString& display) {
  QLinearGradient body(box.topLeft(), box.bottomLeft());
  body.setColorAt(0, QColor(70, 78, 92));
  body.setColorAt(1, QColor(28, 32, 40));
  p.setPen(QPen(QColor(150, 160, 175), 1));
  p.setBrush(body);
  p.drawRoundedRect(box, 4, 4);
  const QRectF screen(box.left() + 10, box.top() + 8, 54, box.height() - 16);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(10, 30, 20));
  p.drawRect(screen);
  QFont font("DejaVu Sans Mono");
  font.setPixelSize(int(screen.height()) - 4);
  font.setBold(true);
  p.setFont(font);
  p.setPen(QColor(90, 240, 140));
  p.drawText(screen, Qt::AlignCenter, display);
  p.setBrush(QColor(90, 240, 140));
  p.drawEllipse(QPointF(box.right() - 14, box.center().y()), 3, 3);
}

// A document with a folded corner (the image or dump file).
void PaintDocument(QPainter& p, QRectF r) {
  QPainterPath page;
  page.moveTo(r.topLeft());
  page.lineTo(r.right() - 10, r.top());
  page.lineTo(r.right(), r.top() + 10);
  page.lineTo(r.bottomRight());
  page.lineTo(r.bottomLeft());
  page.closeSubpath();
  p.setPen(QPen(QColor(60, 80, 110), 1));
  p.setBrush(kPaper);
  p.drawPath(page);
  p.setPen(QPen(QColor(120, 150, 190), 2));
  for (qreal y = r.top() + 16; y < r.bottom() - 6; y += 7)
    p.drawLine(QPointF(r.left() + 6, y), QPointF(r.right() - 6, y));
}

// A flash chip with its pins.
void PaintChip(QPainter& p, QRectF r) {
  p.setPen(QPen(QColor(200, 205, 215), 2));
  for (qreal x = r.left() + 6; x < r.right() - 2; x += 8) {
    p.drawLine(QPointF(x, r.top() - 6), QPointF(x, r.top()));
    p.drawLine(QPointF(x, r.bottom()), QPointF(x, r.bottom() + 6));
  }
  p.setPen(QPen(QColor(110, 120, 135), 1));
  p.setBrush(QColor(35, 38, 46));
  p.drawRoundedRect(r, 3, 3);
  p.setBrush(QColor(255, 200, 60));
  p.setPen(Qt::NoPen);
  QPainterPath bolt;
  const QPointF c = r.center();
  bolt.moveTo(c + QPointF(3, -12));
  bolt.lineTo(c + QPointF(-6, 2));
  bolt.lineTo(c + QPointF(0, 2));
  bolt.lineTo(c + QPointF(-3, 12));
  bolt.lineTo(c + QPointF(6, -2));
  bolt.lineTo(c + QPointF(0, -2));
  bolt.closeSubpath();
  p.drawPath(bolt);
}

// A dashed cable with arrows, from one point down to another.
void PaintLink(QPainter& p, QPointF from, QPointF to) {
  QPen cable(kGlow, 2, Qt::DashLine);
  p.setPen(cable);
  p.drawLine(from, to);
  p.setPen(Qt::NoPen);
  p.setBrush(kGlow);
  const QPointF tip = to;
  QPolygonF arrow;
  arrow << tip << tip + QPointF(-5, -8) << tip + QPointF(5, -8);
  p.drawPolygon(arrow);
}

QPixmap Side(int page) {
  QPixmap pixmap(kSideWidth, kSideHeight);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  PaintSky(p, pixmap.size());
  PaintSatellite(p, QPointF(118, 40));
  PaintWaves(p, QPointF(118, 40), 4);
  PaintDish(p, QPointF(58, 150));
  switch (page) {
    case 0:  // choose: the file goes into the receiver
      PaintDocument(p, QRectF(96, 150, 40, 50));
      PaintLink(p, QPointF(116, 206), QPointF(116, 238));
      PaintReceiver(p, QRectF(14, 246, 133, 34), QStringLiteral("BIN"));
      break;
    case 1:  // transfer: data on the way
      PaintLink(p, QPointF(58, 160), QPointF(58, 238));
      PaintLink(p, QPointF(104, 160), QPointF(104, 238));
      PaintReceiver(p, QRectF(14, 246, 133, 34), QStringLiteral("LOAD"));
      break;
    default:  // flash writing
      PaintChip(p, QRectF(86, 166, 46, 40));
      PaintReceiver(p, QRectF(14, 246, 133, 34), QStringLiteral("FLASH"));
      break;
  }
  // A light rim on the right where the picture meets the page.
  p.setPen(QPen(QColor(255, 255, 255, 90), 2));
  p.drawLine(kSideWidth - 1, 0, kSideWidth - 1, kSideHeight);
  return pixmap;
}

// The panel behind page 1's controls: light, so the controls stay readable, with a band of sky.
QPixmap Main() {
  QPixmap pixmap(kMainWidth, kMainHeight);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF panel(2, 8, kMainWidth - 4, kMainHeight - 12);
  QLinearGradient paper(panel.topLeft(), panel.bottomLeft());
  paper.setColorAt(0, QColor(250, 252, 254));
  paper.setColorAt(1, QColor(226, 236, 245));
  p.setPen(QPen(QColor(150, 170, 195), 1));
  p.setBrush(paper);
  p.drawRoundedRect(panel, 10, 10);
  QPainterPath band;
  band.addRoundedRect(QRectF(panel.left(), panel.top(), panel.width(), 44), 10, 10);
  QLinearGradient sky(0, 0, kMainWidth, 0);
  sky.setColorAt(0, kNight);
  sky.setColorAt(1, kSea);
  p.setPen(Qt::NoPen);
  p.setBrush(sky);
  p.drawPath(band);
  p.fillRect(QRectF(panel.left(), panel.top() + 30, panel.width(), 14), sky);
  PaintSatellite(p, QPointF(panel.right() - 40, panel.top() + 20));
  // A faint wave pattern across the lower part of the panel.
  p.setBrush(Qt::NoBrush);
  for (int i = 0; i < 5; ++i) {
    QColor c(120, 160, 200, 40 - i * 6);
    p.setPen(QPen(c, 2));
    QPainterPath wave;
    const qreal y = panel.bottom() - 20 - i * 9;
    wave.moveTo(panel.left() + 10, y);
    for (qreal x = panel.left() + 10; x < panel.right() - 10; x += 40) {
      wave.quadTo(x + 10, y - 8, x + 20, y);
      wave.quadTo(x + 30, y + 8, x + 40, y);
    }
    p.drawPath(wave);
  }
  return pixmap;
}

}  // namespace

QImage PaintAppIcon(int size) {
  QImage icon(size, size, QImage::Format_ARGB32_Premultiplied);
  icon.fill(Qt::transparent);
  QPainter p(&icon);
  p.setRenderHint(QPainter::Antialiasing);
  // Drawn on a 64 x 64 grid.
  p.scale(size / 64.0, size / 64.0);
  QLinearGradient sky(0, 0, 0, 64);
  sky.setColorAt(0.0, kNight);
  sky.setColorAt(1.0, kSea);
  p.setPen(Qt::NoPen);
  p.setBrush(sky);
  p.drawRoundedRect(QRectF(1, 1, 62, 62), 12, 12);
  p.setBrush(QColor(255, 255, 255, 170));
  p.drawEllipse(QPointF(50, 12), 2, 2);
  p.drawEllipse(QPointF(13, 18), 1.5, 1.5);
  PaintWaves(p, QPointF(50, 12), 2);
  // The dish, large: a chord opening up and to the right, on a short mast.
  p.save();
  p.translate(26, 36);
  p.rotate(35);
  QLinearGradient metal(-22, 0, 22, 0);
  metal.setColorAt(0, QColor(245, 248, 250));
  metal.setColorAt(1, QColor(160, 175, 190));
  p.setPen(QPen(QColor(60, 70, 85), 1.5));
  p.setBrush(metal);
  p.drawChord(QRectF(-22, -12, 44, 24), 0, 180 * 16);
  p.setPen(QPen(QColor(225, 232, 240), 3));
  p.drawLine(QPointF(0, 0), QPointF(0, -18));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(230, 90, 60));
  p.drawEllipse(QPointF(0, -20), 4, 4);
  p.restore();
  p.setPen(QPen(QColor(225, 232, 240), 4));
  p.drawLine(QPointF(26, 40), QPointF(26, 50));
  // The receiver with its light.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(30, 34, 42));
  p.drawRoundedRect(QRectF(8, 48, 48, 10), 3, 3);
  p.setBrush(QColor(90, 240, 140));
  p.drawEllipse(QPointF(48, 53), 2.5, 2.5);
  return icon;
}

QPixmap PaintArtwork(int bitmapId) {
  switch (bitmapId) {
    case kBmpSourceSide:
      return Side(0);
    case kBmpProgressSide:
      return Side(1);
    case kBmpFlashSide:
      return Side(2);
    case kBmpSourceMain:
      return Main();
    default:
      return {};
  }
}

}  // namespace stb::wizard
