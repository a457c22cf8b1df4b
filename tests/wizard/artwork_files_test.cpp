// The Windows wizard's pictures (wizard/win32/res/) are the Qt wizard's drawings: when a drawing
// changes, scripts/win32-artwork.sh makes them again, and this test says so until it has run.
#include <QFile>
#include <QImage>
#include <QtEndian>

#include <gtest/gtest.h>

#include "wizard/logic/dialogs.h"
#include "wizard/qt/artwork.h"
#include "wizard/qt/bitmap_files.h"

namespace stb::wizard {
namespace {

QByteArray Committed(const char* name) {
  QFile file(QStringLiteral(STB_SOURCE_DIR "/wizard/win32/res/") + QLatin1String(name));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The share of bytes that differ by more than a shade: the text on the receiver's display may be
// rasterised a pixel otherwise by another version of the font library, a changed drawing differs
// in far more.
double ShareChanged(const QByteArray& a, const QByteArray& b) {
  if (a.size() != b.size() || a.isEmpty()) return 1.0;
  qsizetype changed = 0;
  for (qsizetype i = 0; i < a.size(); ++i)
    if (std::abs(static_cast<int>(static_cast<quint8>(a[i])) - static_cast<quint8>(b[i])) > 16)
      ++changed;
  return static_cast<double>(changed) / static_cast<double>(a.size());
}

constexpr double kShade = 0.01;
constexpr qsizetype kBmpHeaders = 54;

TEST(Win32Artwork, TheCommittedBitmapsAreTheQtWizardsDrawings) {
  struct Picture {
    const char* file;
    int bitmap;
    bool alpha;
  };
  const Picture pictures[] = {{"page1-side.bmp", kBmpSourceSide, false},
                              {"page2-side.bmp", kBmpProgressSide, false},
                              {"page3-side.bmp", kBmpFlashSide, false},
                              {"page1-panel.bmp", kBmpSourceMain, true}};
  for (const Picture& picture : pictures) {
    const QByteArray committed = Committed(picture.file);
    const QByteArray drawn = BmpFile(PaintArtwork(picture.bitmap).toImage(), picture.alpha);
    ASSERT_EQ(committed.size(), drawn.size()) << picture.file << ": run scripts/win32-artwork.sh";
    EXPECT_EQ(committed.left(kBmpHeaders), drawn.left(kBmpHeaders)) << picture.file;
    EXPECT_LT(ShareChanged(committed, drawn), kShade)
        << picture.file << " is no longer the drawing: run scripts/win32-artwork.sh";
  }
}

TEST(Win32Artwork, TheCommittedIconIsTheQtWizardsDrawing) {
  const QByteArray committed = Committed("stbflash-wizard.ico");
  const int sizes[] = {16, 24, 32, 48, 256};
  ASSERT_GE(committed.size(), 6 + 16 * 5);
  ASSERT_EQ(qFromLittleEndian<quint16>(committed.constData() + 4), 5) << "images in the icon";
  for (int i = 0; i < 5; ++i) {
    const char* entry = committed.constData() + 6 + 16 * i;
    const int size = static_cast<quint8>(entry[0]) == 0 ? 256 : static_cast<quint8>(entry[0]);
    ASSERT_EQ(size, sizes[i]);
    const auto length = static_cast<qsizetype>(qFromLittleEndian<quint32>(entry + 8));
    const auto offset = static_cast<qsizetype>(qFromLittleEndian<quint32>(entry + 12));
    ASSERT_LE(offset + length, committed.size());
    const QByteArray payload = committed.mid(offset, length);
    const QImage drawn = PaintAppIcon(size);
    if (size <= 48) {
      // A bitmap: the same bytes as the icon made from the drawing now.
      const QByteArray fresh = IcoFile({drawn});
      EXPECT_LT(ShareChanged(payload, fresh.mid(6 + 16)), kShade) << size;
    } else {
      // PNG: the same pixels.
      const QImage image = QImage::fromData(payload, "PNG").convertToFormat(QImage::Format_ARGB32);
      const QImage fresh = drawn.convertToFormat(QImage::Format_ARGB32);
      ASSERT_EQ(image.size(), fresh.size());
      EXPECT_LT(
          ShareChanged(
              QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()),
              QByteArray(reinterpret_cast<const char*>(fresh.constBits()), fresh.sizeInBytes())),
          kShade);
    }
  }
}

}  // namespace
}  // namespace stb::wizard
