// The Windows wizard's pictures as files for its resources, from the Qt wizard's drawings: bitmaps
// (BMP, bottom-up rows) and the icon (ICO).
#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>

namespace stb::wizard {

// 24 bits per pixel; with alpha, 32 bits with straight (not premultiplied) alpha.
QByteArray BmpFile(const QImage& image, bool alpha);

// An icon file of square images: up to 48 pixels as 32-bit bitmaps (every Windows reads them),
// larger ones as PNG.
QByteArray IcoFile(const QList<QImage>& sizes);

}  // namespace stb::wizard
