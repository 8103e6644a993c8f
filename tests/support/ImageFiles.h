// Image files of a test's own, written through GDI+ from a table of pixels
// (0xAARRGGBB, row by row from the top). The program links gdiplus.
#pragma once

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zephtest {

// mime: "image/png" or "image/bmp" (the BMP encoder drops alpha).
inline bool WriteImageFile(const std::wstring& path, int width, int height, const std::vector<uint32_t>& argb,
                           const wchar_t* mime = L"image/png") {
  if (argb.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) return false;
  Gdiplus::GdiplusStartupInput input;
  ULONG_PTR token = 0;
  if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok) return false;
  bool written = false;
  {
    UINT count = 0, size = 0;
    Gdiplus::GetImageEncodersSize(&count, &size);
    std::vector<BYTE> buffer(size);
    auto* encoders = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
    CLSID encoder{};
    bool found = false;
    if (size && Gdiplus::GetImageEncoders(count, size, encoders) == Gdiplus::Ok)
      for (UINT i = 0; i < count && !found; ++i)
        if (wcscmp(encoders[i].MimeType, mime) == 0) {
          encoder = encoders[i].Clsid;
          found = true;
        }
    Gdiplus::Bitmap image(width, height, PixelFormat32bppARGB);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        image.SetPixel(x, y, Gdiplus::Color(argb[static_cast<size_t>(y) * width + x]));
    written = found && image.Save(path.c_str(), &encoder, nullptr) == Gdiplus::Ok;
  }
  Gdiplus::GdiplusShutdown(token);
  return written;
}

// A pixel of an image file (0xAARRGGBB); nothing when the file cannot be
// read or the point lies outside.
inline std::optional<uint32_t> ReadImagePixel(const std::wstring& path, int x, int y) {
  Gdiplus::GdiplusStartupInput input;
  ULONG_PTR token = 0;
  if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok) return std::nullopt;
  std::optional<uint32_t> pixel;
  {
    Gdiplus::Bitmap image(path.c_str());
    Gdiplus::Color colour;
    if (image.GetLastStatus() == Gdiplus::Ok && x >= 0 && y >= 0 && static_cast<UINT>(x) < image.GetWidth() &&
        static_cast<UINT>(y) < image.GetHeight() && image.GetPixel(x, y, &colour) == Gdiplus::Ok)
      pixel = colour.GetValue();
  }
  Gdiplus::GdiplusShutdown(token);
  return pixel;
}

// One colour all over.
inline bool WriteFlatImage(const std::wstring& path, int width, int height, uint32_t argb,
                           const wchar_t* mime = L"image/png") {
  return WriteImageFile(path, width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height, argb), mime);
}

}  // namespace zephtest
