#include "wizard/qt/bitmap_files.h"

#include <QBuffer>
#include <QtEndian>

namespace stb::wizard {

namespace {

constexpr int kBitmapInfoHeaderSize = 40;
constexpr int kFileHeaderSize = 14;
constexpr int kIconDirSize = 6;
constexpr int kIconEntrySize = 16;
constexpr int kLargestBitmapIcon = 48;

void Le16(QByteArray& out, quint16 value) {
  char bytes[2];
  qToLittleEndian(value, bytes);
  out.append(bytes, 2);
}

void Le32(QByteArray& out, quint32 value) {
  char bytes[4];
  qToLittleEndian(value, bytes);
  out.append(bytes, 4);
}

void BitmapInfoHeader(QByteArray& out, int width, int height, int bits, quint32 imageSize) {
  Le32(out, kBitmapInfoHeaderSize);
  Le32(out, static_cast<quint32>(width));
  Le32(out, static_cast<quint32>(height));
  Le16(out, 1);
  Le16(out, static_cast<quint16>(bits));
  Le32(out, 0);  // BI_RGB
  Le32(out, imageSize);
  Le32(out, 3780);  // 96 DPI in pixels per metre
  Le32(out, 3780);
  Le32(out, 0);
  Le32(out, 0);
}

// Rows bottom-up, each padded to 4 bytes: BGR, or BGRA with straight alpha.
QByteArray PixelRows(const QImage& image, bool alpha) {
  const QImage straight = image.convertToFormat(QImage::Format_ARGB32);
  const int bytesPerPixel = alpha ? 4 : 3;
  const int stride = (image.width() * bytesPerPixel + 3) / 4 * 4;
  QByteArray rows;
  rows.reserve(stride * image.height());
  for (int y = image.height() - 1; y >= 0; --y) {
    const auto* line = reinterpret_cast<const QRgb*>(straight.constScanLine(y));
    const qsizetype start = rows.size();
    for (int x = 0; x < image.width(); ++x) {
      rows.append(static_cast<char>(qBlue(line[x])));
      rows.append(static_cast<char>(qGreen(line[x])));
      rows.append(static_cast<char>(qRed(line[x])));
      if (alpha) rows.append(static_cast<char>(qAlpha(line[x])));
    }
    rows.append(QByteArray(stride - (rows.size() - start), '\0'));
  }
  return rows;
}

// An icon image as a bitmap: the colour rows with alpha, then a mask of one bit per pixel (all
// clear: the alpha says what shows), the height counted twice for the two.
QByteArray IconBitmap(const QImage& image) {
  const QByteArray colour = PixelRows(image, true);
  const int maskStride = (image.width() + 31) / 32 * 4;
  QByteArray out;
  BitmapInfoHeader(out, image.width(), image.height() * 2, 32,
                   static_cast<quint32>(colour.size() + maskStride * image.height()));
  out.append(colour);
  out.append(QByteArray(maskStride * image.height(), '\0'));
  return out;
}

QByteArray Png(const QImage& image) {
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return png;
}

}  // namespace

QByteArray BmpFile(const QImage& image, bool alpha) {
  const QByteArray rows = PixelRows(image, alpha);
  const int offset = kFileHeaderSize + kBitmapInfoHeaderSize;
  QByteArray file;
  file.append("BM", 2);
  Le32(file, static_cast<quint32>(offset + rows.size()));
  Le32(file, 0);
  Le32(file, offset);
  BitmapInfoHeader(file, image.width(), image.height(), alpha ? 32 : 24,
                   static_cast<quint32>(rows.size()));
  file.append(rows);
  return file;
}

QByteArray IcoFile(const QList<QImage>& sizes) {
  QList<QByteArray> payloads;
  for (const QImage& image : sizes)
    payloads.append(image.width() <= kLargestBitmapIcon ? IconBitmap(image) : Png(image));
  QByteArray file;
  Le16(file, 0);
  Le16(file, 1);  // an icon
  Le16(file, static_cast<quint16>(sizes.size()));
  quint32 offset = kIconDirSize + kIconEntrySize * static_cast<quint32>(sizes.size());
  for (qsizetype i = 0; i < sizes.size(); ++i) {
    const QImage& image = sizes[i];
    file.append(static_cast<char>(image.width() >= 256 ? 0 : image.width()));  // 0 means 256
    file.append(static_cast<char>(image.height() >= 256 ? 0 : image.height()));
    file.append('\0');  // no palette
    file.append('\0');
    Le16(file, 1);   // planes
    Le16(file, 32);  // bits per pixel
    Le32(file, static_cast<quint32>(payloads[i].size()));
    Le32(file, offset);
    offset += static_cast<quint32>(payloads[i].size());
  }
  for (const QByteArray& payload : payloads) file.append(payload);
  return file;
}

}  // namespace stb::wizard
