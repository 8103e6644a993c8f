/*
 * Draws a text over a picture with GDI+ and packs the result into the keyboard's one-bit form.
 * RenderTextBitmap runs the whole path: FontSize reads the point size, Render fits the picture,
 * draws the text and hands back ARGB pixels, and ConvertPicture packs these into bytes for the
 * resource. An empty pixel vector is the one sign of failure between these steps, and the resource
 * is then left empty. CanEncode stands apart as the test of whether a text survives a code page.
 */
#include "TextBitmap.h"

#include <objidl.h>
#include <gdiplus.h>

#include <cstdlib>
#include <cwchar>
#include <memory>

#include "Localization.h"
#include "Picture.h"

namespace qk1500 {

bool CanEncode(const std::wstring& text, UINT codePage) {
  // A "?" after the conversion marks a lost character. A text with a "?" of its own could not be
  // told from a lossy one, so it passes without being converted.
  return text.find(L'?') != std::wstring::npos || qk::ToNarrowExact(text.c_str(), codePage).find('?') == std::string::npos;
}

void FitPicture(int width, int height, int* outWidth, int* outHeight) {
  *outWidth = width;
  *outHeight = height;
  // 640 x 230 compares 147200 with 73600, so the width decides and the result is 320 x 115. 320 x
  // 460 compares 73600 with 147200, so the height decides and gives 160 x 230.
  if (width <= kMaxPictureWidth && height <= kMaxPictureHeight) return;
  // The smaller of the two scales, in integers: w * 320 / W against h * 230 / H.
  if (static_cast<int64_t>(width) * kMaxPictureHeight >= static_cast<int64_t>(height) * kMaxPictureWidth) {
    *outWidth = kMaxPictureWidth;
    *outHeight = static_cast<int>(static_cast<int64_t>(height) * kMaxPictureWidth / width);
  } else {
    *outHeight = kMaxPictureHeight;
    *outWidth = static_cast<int>(static_cast<int64_t>(width) * kMaxPictureHeight / height);
  }
  // The integer division can reach 0: 10000 x 10 gives a height of 3200 / 10000 = 0, and a bitmap
  // needs at least one pixel each way.
  if (*outWidth < 1) *outWidth = 1;
  if (*outHeight < 1) *outHeight = 1;
}

std::vector<uint8_t> ConvertPicture(int width, int height, const uint32_t* argb) {
  std::vector<uint8_t> out(kTextBitmapSize, 0);
  // A fitted width of 320 is stored as 64.
  out[1] = static_cast<uint8_t>(width);
  out[2] = static_cast<uint8_t>(height);
  for (int band = 0; band < 3; ++band)
    for (int c = 0; c < kTextBitmapColumns && c < width; ++c) {
      // Each byte is one column of eight rows. The pixel at row 10, column 5 lies in band 1 at k =
      // 2, so it sets bit 0x20 of byte 3 + 101 + 5 = 109.
      uint8_t bits = 0;
      for (int k = 0; k < 8; ++k) {
        const int r = 8 * band + k;
        if (r >= height) break;
        const uint32_t p = argb[static_cast<size_t>(r) * static_cast<size_t>(width) + static_cast<size_t>(c)];
        // Red and blue change places and alpha is dropped. The comparison is one of whole numbers,
        // so blue weighs most: pure red becomes 0x0000FF and is dark, pure blue becomes 0xFF0000
        // and is clear.
        const uint32_t bgr = (p & 0xFF) << 16 | (p & 0xFF00) | (p >> 16 & 0xFF);
        if (bgr < 0xAFAFAF) bits = static_cast<uint8_t>(bits | 0x80 >> k);
      }
      out[3 + static_cast<size_t>(kTextBitmapColumns) * band + static_cast<size_t>(c)] = bits;
    }
  return out;
}

namespace {

float FontSize() {
  const qk::cNarrow text = qk::LocalizedText("PELLAM_APBITMAP_FONTSIZE");
  char* end = nullptr;
  const long value = strtol(text.c_str(), &end, 10);
  // The whole text must be a positive number: "12" gives 12, while "12pt", "0" or a missing text
  // give 11.
  return text.empty() || *end || value <= 0 ? 11.0f : static_cast<float>(value);
}

// "Verdana" at that size; where GDI+ lacks the face, the font the system's
// font mapper gives for it.
std::unique_ptr<Gdiplus::Font> MakeFont(float points) {
  auto font = std::make_unique<Gdiplus::Font>(L"Verdana", points, Gdiplus::FontStyleRegular, Gdiplus::UnitPoint);
  // A GDI+ constructor reports a missing face through its status and does not throw, so the object
  // has to be asked.
  if (font->GetLastStatus() == Gdiplus::Ok) return font;
  HDC screen = GetDC(nullptr);
  LOGFONTW lf = {};
  // A negative height asks for the character height without the internal leading. 11 points at 96
  // dpi give -15.
  lf.lfHeight = -MulDiv(static_cast<int>(points + 0.5f), GetDeviceCaps(screen, LOGPIXELSY), 72);
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
  wcscpy(lf.lfFaceName, L"Verdana");
  font = std::make_unique<Gdiplus::Font>(screen, &lf);
  ReleaseDC(nullptr, screen);
  return font;
}

// The picture drawn at its fitted size with the text over it, as ARGB
// pixels; empty when the picture cannot be read or the drawing fails.
std::vector<uint32_t> Render(const std::wstring& path, const std::wstring& text, float points, int* width, int* height) {
  cPicture picture{CStdStr<wchar_t>(path.c_str())};
  if (!picture.isLoaded() || picture.getWidth() <= 0 || picture.getHeight() <= 0) return {};
  FitPicture(picture.getWidth(), picture.getHeight(), width, height);
  Gdiplus::Bitmap canvas(*width, *height, PixelFormat32bppARGB);
  if (canvas.GetLastStatus() != Gdiplus::Ok) return {};
  {
    // The drawing surface lives in an inner block, so it is finished with the canvas before
    // GetPixel reads it.
    Gdiplus::Graphics surface(&canvas);
    HBITMAP source = picture;
    if (source) {
      Gdiplus::Bitmap image(source, nullptr);
      surface.DrawImage(&image, 0, 0, *width, *height);
      DeleteObject(source);
    }
    const std::unique_ptr<Gdiplus::Font> font = MakeFont(points);
    const Gdiplus::SolidBrush black(Gdiplus::Color(0xFF000000));
    // A layout rectangle of zero size sets no limit to wrap or clip at: the text starts in the top
    // left corner and runs on.
    if (surface.DrawString(text.c_str(), -1, font.get(), Gdiplus::RectF(0, 0, 0, 0), nullptr, &black) != Gdiplus::Ok)
      return {};
  }
  // The vector has the picture's full width as its row stride, which ConvertPicture relies on, but
  // only the corner the keyboard shows is read back.
  std::vector<uint32_t> pixels(static_cast<size_t>(*width) * static_cast<size_t>(*height), 0xFF000000);
  for (int y = 0; y < *height && y < kTextBitmapRows; ++y)
    for (int x = 0; x < *width && x < kTextBitmapColumns; ++x) {
      Gdiplus::Color c;
      // A pixel that cannot be read counts as black.
      if (canvas.GetPixel(x, y, &c) == Gdiplus::Ok) pixels[static_cast<size_t>(y) * *width + x] = c.GetValue();
    }
  return pixels;
}

}  // namespace

bool RenderTextBitmap(qk::cBaseResource& resource, const std::wstring& picturePath, const std::wstring& text) {
  cPicture::Initialize();
  const float points = FontSize();
  int width = 0, height = 0;
  const std::vector<uint32_t> pixels = Render(picturePath, text, points, &width, &height);
  // The old bytes go before the result is looked at, so a failed rendering cannot leave an earlier
  // text's picture behind.
  resource.ResizeData(0);
  if (!pixels.empty()) {
    const std::vector<uint8_t> bytes = ConvertPicture(width, height, pixels.data());
    resource.AppendBytes(bytes.data(), bytes.size());
  }
  // Render's GDI+ objects are its locals and are gone by now; none may outlive this call.
  cPicture::DeInitialize();
  return true;
}

}  // namespace qk1500
