// artwork_export FOLDER: writes the Qt wizard's pictures as the Windows wizard's resources: the
// side pictures of pages 1 to 3 and page 1's panel as bitmaps (the panel with its transparency, so
// its rounded corners show the page behind), and the program's icon. scripts/win32-artwork.sh runs
// it into wizard/win32/res/.
#include <cstdio>

#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include "wizard/logic/dialogs.h"
#include "wizard/qt/artwork.h"
#include "wizard/qt/bitmap_files.h"

namespace {

bool Write(const QDir& folder, const QString& name, const QByteArray& bytes) {
  QFile file(folder.filePath(name));
  if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size()) return true;
  std::fprintf(stderr, "artwork_export: cannot write %s\n", qPrintable(file.fileName()));
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace stb::wizard;
  QGuiApplication application(argc, argv);  // fonts for the receiver's display
  if (argc != 2) {
    std::fprintf(stderr, "usage: artwork_export FOLDER\n");
    return 2;
  }
  const QDir folder(QString::fromLocal8Bit(argv[1]));
  QList<QImage> icon;
  for (int size : {16, 24, 32, 48, 256}) icon.append(PaintAppIcon(size));
  const bool written =
      Write(folder, "page1-side.bmp", BmpFile(PaintArtwork(kBmpSourceSide).toImage(), false)) &&
      Write(folder, "page2-side.bmp", BmpFile(PaintArtwork(kBmpProgressSide).toImage(), false)) &&
      Write(folder, "page3-side.bmp", BmpFile(PaintArtwork(kBmpFlashSide).toImage(), false)) &&
      Write(folder, "page1-panel.bmp", BmpFile(PaintArtwork(kBmpSourceMain).toImage(), true)) &&
      Write(folder, "stbflash-wizard.ico", IcoFile(icon));
  return written ? 0 : 1;
}
