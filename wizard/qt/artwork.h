// The pictures of the pages, painted by the program itself: a side picture for each page
// (161 x 313 pixels) and the panel behind page 1's controls (429 x 311 pixels).
#pragma once

#include <QImage>
#include <QPixmap>

namespace stb::wizard {

inline constexpr int kSideWidth = 161;
inline constexpr int kSideHeight = 313;
inline constexpr int kMainWidth = 429;
inline constexpr int kMainHeight = 311;

// The picture for a bitmap id of the dialogs (129, 130, 131, 135); a null pixmap for others.
QPixmap PaintArtwork(int bitmapId);

// The program's icon at size x size pixels: a dish on a night sky, the receiver's light below.
QImage PaintAppIcon(int size);

}  // namespace stb::wizard
