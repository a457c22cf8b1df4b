// The pages' pictures (bitmaps 129, 130, 131 and 135 of the program's resources) as premultiplied
// BGRA pixels: scaled with the monitor's DPI and laid one over another without any drawing API, so
// the result is the same on every Windows version and under wine.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace stb::wizard {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // rows top to bottom, 0xAARRGGBB premultiplied by alpha

  static Picture Filled(int width, int height, std::uint32_t pixel);
};

// A bitmap resource of 24 bits (opaque) or 32 bits (with straight alpha); nothing when missing.
std::optional<Picture> LoadPicture(HINSTANCE instance, int bitmapId);

// The picture at another size, every pixel interpolated from its four nearest neighbours.
Picture ScalePicture(const Picture& source, int width, int height);

// Lays picture over canvas with its top left corner at (x, y); parts outside the canvas are cut.
void Compose(Picture& canvas, const Picture& picture, int x, int y);

// A device-independent bitmap of the picture (alpha dropped), for drawing and brushes.
HBITMAP PictureBitmap(const Picture& picture);

}  // namespace stb::wizard
