#include "wizard/win32/screenshot.h"

#include <wincodec.h>

#include <cstdint>
#include <vector>

namespace stb::wizard {

namespace {

// Releases a COM interface when it goes out of scope.
template <typename T>
class CComRef {
 public:
  CComRef() = default;
  ~CComRef() {
    if (m_p != nullptr) m_p->Release();
  }
  CComRef(const CComRef&) = delete;
  CComRef& operator=(const CComRef&) = delete;
  T** Out() { return &m_p; }
  T* operator->() const { return m_p; }
  T* Get() const { return m_p; }

 private:
  T* m_p = nullptr;
};

// The window's client area as 32-bit BGRX rows, top to bottom.
bool CopyClientArea(HWND window, int& width, int& height, std::vector<std::uint8_t>& pixels) {
  RECT client{};
  if (!::GetClientRect(window, &client) || client.right <= 0 || client.bottom <= 0) return false;
  width = client.right;
  height = client.bottom;
  HDC screen = ::GetDC(window);
  if (screen == nullptr) return false;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC memory = ::CreateCompatibleDC(screen);
  bool copied = false;
  if (bitmap != nullptr && memory != nullptr) {
    HGDIOBJ previous = ::SelectObject(memory, bitmap);
    copied = ::BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY) != FALSE;
    ::GdiFlush();
    const auto* first = static_cast<const std::uint8_t*>(bits);
    pixels.assign(first,
                  first + static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    ::SelectObject(memory, previous);
  }
  if (memory != nullptr) ::DeleteDC(memory);
  if (bitmap != nullptr) ::DeleteObject(bitmap);
  ::ReleaseDC(window, screen);
  return copied;
}

bool WritePng(const std::wstring& path, int width, int height, std::vector<std::uint8_t>& pixels) {
  CComRef<IWICImagingFactory> factory;
  if (FAILED(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(factory.Out()))))
    return false;
  CComRef<IWICBitmap> source;
  const UINT stride = static_cast<UINT>(width) * 4;
  if (FAILED(factory->CreateBitmapFromMemory(
          static_cast<UINT>(width), static_cast<UINT>(height), GUID_WICPixelFormat32bppBGR, stride,
          static_cast<UINT>(pixels.size()), pixels.data(), source.Out())))
    return false;
  CComRef<IWICStream> stream;
  CComRef<IWICBitmapEncoder> encoder;
  CComRef<IWICBitmapFrameEncode> frame;
  CComRef<IPropertyBag2> options;
  WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
  return SUCCEEDED(factory->CreateStream(stream.Out())) &&
         SUCCEEDED(stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE)) &&
         SUCCEEDED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.Out())) &&
         SUCCEEDED(encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache)) &&
         SUCCEEDED(encoder->CreateNewFrame(frame.Out(), options.Out())) &&
         SUCCEEDED(frame->Initialize(options.Get())) &&
         SUCCEEDED(frame->SetSize(static_cast<UINT>(width), static_cast<UINT>(height))) &&
         SUCCEEDED(frame->SetPixelFormat(&format)) &&
         SUCCEEDED(frame->WriteSource(source.Get(), nullptr)) && SUCCEEDED(frame->Commit()) &&
         SUCCEEDED(encoder->Commit());
}

}  // namespace

bool SaveWindowPicture(HWND window, const std::wstring& path) {
  ::RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
  return CopyClientArea(window, width, height, pixels) && WritePng(path, width, height, pixels);
}

}  // namespace stb::wizard
