#include "wizard/win32/picture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace stb::wizard {

namespace {

std::uint32_t Pixel(unsigned a, unsigned r, unsigned g, unsigned b) {
  return (a << 24) | (r << 16) | (g << 8) | b;
}

unsigned Channel(std::uint32_t pixel, int shift) { return (pixel >> shift) & 0xFFu; }

// Straight alpha to premultiplied, rounded.
unsigned Premultiply(unsigned value, unsigned alpha) { return (value * alpha + 127) / 255; }

}  // namespace

Picture Picture::Filled(int width, int height, std::uint32_t pixel) {
  Picture picture;
  picture.width = std::max(width, 0);
  picture.height = std::max(height, 0);
  picture.pixels.assign(
      static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height), pixel);
  return picture;
}

std::optional<Picture> LoadPicture(HINSTANCE instance, int bitmapId) {
  auto* bitmap = static_cast<HBITMAP>(
      ::LoadImageW(instance, MAKEINTRESOURCEW(bitmapId), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  if (bitmap == nullptr) return std::nullopt;
  DIBSECTION dib{};
  std::optional<Picture> result;
  if (::GetObjectW(bitmap, sizeof dib, &dib) == sizeof dib && dib.dsBm.bmBits != nullptr &&
      (dib.dsBm.bmBitsPixel == 24 || dib.dsBm.bmBitsPixel == 32) && dib.dsBm.bmWidth > 0 &&
      dib.dsBm.bmHeight > 0) {
    const int width = dib.dsBm.bmWidth;
    const int height = dib.dsBm.bmHeight;
    const bool alpha = dib.dsBm.bmBitsPixel == 32;
    const bool bottomUp = dib.dsBmih.biHeight > 0;
    const auto* bits = static_cast<const std::uint8_t*>(dib.dsBm.bmBits);
    Picture picture = Picture::Filled(width, height, 0);
    for (int y = 0; y < height; ++y) {
      const std::uint8_t* row = bits + static_cast<std::size_t>(bottomUp ? height - 1 - y : y) *
                                           static_cast<std::size_t>(dib.dsBm.bmWidthBytes);
      for (int x = 0; x < width; ++x) {
        const std::uint8_t* p = row + x * (alpha ? 4 : 3);
        const unsigned a = alpha ? p[3] : 255u;
        picture.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                       static_cast<std::size_t>(x)] =
            Pixel(a, Premultiply(p[2], a), Premultiply(p[1], a), Premultiply(p[0], a));
      }
    }
    result = std::move(picture);
  }
  ::DeleteObject(bitmap);
  return result;
}

Picture ScalePicture(const Picture& source, int width, int height) {
  if (width == source.width && height == source.height) return source;
  Picture scaled = Picture::Filled(width, height, 0);
  if (source.width == 0 || source.height == 0) return scaled;
  const double fx = static_cast<double>(source.width) / std::max(width, 1);
  const double fy = static_cast<double>(source.height) / std::max(height, 1);
  auto at = [&](int x, int y) {
    x = std::clamp(x, 0, source.width - 1);
    y = std::clamp(y, 0, source.height - 1);
    return source.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(source.width) +
                         static_cast<std::size_t>(x)];
  };
  for (int y = 0; y < height; ++y) {
    // Pixel centres of the scaled picture, in the source's pixels.
    const double sy = (y + 0.5) * fy - 0.5;
    const int y0 = static_cast<int>(std::floor(sy));
    const double wy = sy - y0;
    for (int x = 0; x < width; ++x) {
      const double sx = (x + 0.5) * fx - 0.5;
      const int x0 = static_cast<int>(std::floor(sx));
      const double wx = sx - x0;
      const std::uint32_t p00 = at(x0, y0), p10 = at(x0 + 1, y0), p01 = at(x0, y0 + 1),
                          p11 = at(x0 + 1, y0 + 1);
      std::uint32_t out = 0;
      for (int shift = 0; shift < 32; shift += 8) {
        const double top = Channel(p00, shift) * (1 - wx) + Channel(p10, shift) * wx;
        const double bottom = Channel(p01, shift) * (1 - wx) + Channel(p11, shift) * wx;
        const auto value = static_cast<std::uint32_t>(std::lround(top * (1 - wy) + bottom * wy));
        out |= std::min(value, 255u) << shift;
      }
      scaled.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                    static_cast<std::size_t>(x)] = out;
    }
  }
  return scaled;
}

void Compose(Picture& canvas, const Picture& picture, int x, int y) {
  const int left = std::max(x, 0);
  const int top = std::max(y, 0);
  const int right = std::min(canvas.width, x + picture.width);
  const int bottom = std::min(canvas.height, y + picture.height);
  for (int cy = top; cy < bottom; ++cy) {
    for (int cx = left; cx < right; ++cx) {
      const std::uint32_t src =
          picture
              .pixels[static_cast<std::size_t>(cy - y) * static_cast<std::size_t>(picture.width) +
                      static_cast<std::size_t>(cx - x)];
      std::uint32_t& dst =
          canvas.pixels[static_cast<std::size_t>(cy) * static_cast<std::size_t>(canvas.width) +
                        static_cast<std::size_t>(cx)];
      const unsigned keep = 255 - Channel(src, 24);
      std::uint32_t out = 0;
      for (int shift = 0; shift < 32; shift += 8)
        out |= std::min(Channel(src, shift) + (Channel(dst, shift) * keep + 127) / 255, 255u)
               << shift;
      dst = out;
    }
  }
}

HBITMAP PictureBitmap(const Picture& picture) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = picture.width;
  info.bmiHeader.biHeight = -picture.height;  // top-down rows, as the picture keeps them
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap != nullptr && bits != nullptr)
    std::memcpy(bits, picture.pixels.data(), picture.pixels.size() * sizeof(std::uint32_t));
  return bitmap;
}

}  // namespace stb::wizard
