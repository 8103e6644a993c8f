// Pictures through GDI+: where a fitted picture lands, stretched and
// colour-keyed drawing in memory-DC pixels, copies, rotation, bitmaps of a
// picture, the GDI+ start count and the default font.
#include <gtest/gtest.h>

#include "Canvas.h"
#include "Picture.h"
#include "TestSupport.h"

using namespace ornwndtest;
using zephtest::TempDir;

namespace {

const COLORREF kRed = RGB(255, 0, 0), kGreen = RGB(0, 255, 0), kBlue = RGB(0, 0, 255),
               kMagenta = RGB(255, 0, 255), kWhite = RGB(255, 255, 255);

// Quadrants red, green / blue, magenta.
COLORREF Quadrants(int x, int y, int w, int h) {
  const bool right = x >= w / 2, bottom = y >= h / 2;
  return bottom ? (right ? kMagenta : kBlue) : (right ? kGreen : kRed);
}

class PictureTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(cPicture::Initialize()); }
  void TearDown() override { cPicture::DeInitialize(); }

  std::wstring Image(int w, int h, const std::function<COLORREF(int, int)>& pixel) {
    const std::wstring path = dir_.Path() + L"image" + std::to_wstring(count_++) + L".bmp";
    EXPECT_TRUE(WriteBmp24(path, w, h, pixel));
    return path;
  }
  std::wstring Quadrants(int w, int h) {
    return Image(w, h, [w, h](int x, int y) { return ::Quadrants(x, y, w, h); });
  }

  TempDir dir_;
  int count_ = 0;
};

TEST_F(PictureTest, RenderRectangles) {
  const struct {
    int iw, ih;
    CRect target;
    bool keepAspect, enlarge;
    float x, y, width, height;
  } cases[] = {
      {100, 50, CRect(0, 0, 400, 400), true, false, 150, 175, 100, 50},
      {100, 50, CRect(0, 0, 400, 400), true, true, 0, 100, 400, 200},
      {400, 400, CRect(0, 0, 100, 50), true, false, 25, 0, 50, 50},
      {100, 50, CRect(10, 20, 410, 420), false, false, 10, 20, 400, 400},   // the rectangle itself
      {100, 50, CRect(10, 20, 410, 320), true, false, 160, 145, 100, 50},   // offsets from the rectangle
      {50, 100, CRect(0, 0, 400, 400), true, true, 100, 0, 200, 400},       // taller: height first
      // The rectangle's own shape fills it, enlarged or not.
      {80, 40, CRect(0, 0, 160, 80), true, false, 0, 0, 160, 80},
      {80, 40, CRect(0, 0, 160, 80), true, true, 0, 0, 160, 80},
      {101, 51, CRect(0, 0, 400, 400), true, false, 149, 174, 101, 51},     // integer halving of the spare room
      // At least as large and enlarged: the rectangle's shape against 1
      // picks the side; the fitted size keeps the picture's shape and may
      // leave the rectangle.
      {400, 100, CRect(0, 0, 200, 50), true, true, 0, 0, 200, 50},
      {400, 100, CRect(0, 0, 100, 50), true, true, 0, 0, 200, 50},
  };
  for (const auto& c : cases) {
    cPicture picture(Image(c.iw, c.ih, [](int, int) { return kRed; }));
    ASSERT_EQ(picture.GetImageSize(), CSize(c.iw, c.ih));
    Gdiplus::RectF r = picture.getRenderRect(c.target, c.keepAspect, c.enlarge);
    SCOPED_TRACE(testing::Message() << c.iw << "x" << c.ih << " into " << c.target.Width() << "x"
                                    << c.target.Height() << " keep " << c.keepAspect << " enlarge " << c.enlarge);
    EXPECT_FLOAT_EQ(r.X, c.x);
    EXPECT_FLOAT_EQ(r.Y, c.y);
    EXPECT_FLOAT_EQ(r.Width, c.width);
    EXPECT_FLOAT_EQ(r.Height, c.height);
  }
}

TEST_F(PictureTest, StretchedAtItsOwnSizeAndFitted) {
  // Quadrants of 4 by 4 pixels: their middles are exact however GDI+
  // samples.
  cPicture picture(Quadrants(8, 8));
  ASSERT_TRUE(picture.isValid());
  EXPECT_EQ(picture.GetWidth(), 8);
  EXPECT_EQ(picture.getHeight(), 8);

  Canvas canvas(60, 60, kWhite);
  picture.render(canvas.Dc(), 8, 4, 16, 24);  // stretched
  EXPECT_RECT(canvas.Painted(kWhite), 8, 4, 24, 28);
  EXPECT_EQ(canvas.At(12, 10), kRed);
  EXPECT_EQ(canvas.At(20, 10), kGreen);
  EXPECT_EQ(canvas.At(12, 22), kBlue);
  EXPECT_EQ(canvas.At(20, 22), kMagenta);

  canvas.Fill(kWhite);
  picture.render(canvas.Dc(), 30, 30);
  EXPECT_RECT(canvas.Painted(kWhite), 30, 30, 38, 38);
  EXPECT_EQ(canvas.At(31, 31), kRed);
  EXPECT_EQ(canvas.At(36, 36), kMagenta);

  // Fitted into 60 x 40: enlarged to 40 x 40 and centred.
  canvas.Fill(kWhite);
  picture.render(canvas.Dc(), RECT{0, 10, 60, 50}, true, true);
  EXPECT_RECT(canvas.Painted(kWhite), 10, 10, 50, 50);
  EXPECT_EQ(canvas.At(20, 20), kRed);
  EXPECT_EQ(canvas.At(40, 40), kMagenta);
}

TEST_F(PictureTest, TheTransparentColourIsLeftOut) {
  cPicture picture(Quadrants(8, 8));
  Canvas canvas(16, 16, kWhite);
  picture.render(canvas.Dc(), RECT{0, 0, 16, 16}, kGreen, false, false);
  EXPECT_EQ(canvas.At(4, 4), kRed);
  EXPECT_EQ(canvas.At(12, 4), kWhite);  // green: not drawn
  EXPECT_EQ(canvas.At(4, 12), kBlue);
  EXPECT_EQ(canvas.At(12, 12), kMagenta);
}

TEST_F(PictureTest, AMissingFileIsAnEmptyPictureThatDrawsNothing) {
  cPicture missing(dir_.Path() + L"missing.png");
  EXPECT_TRUE(missing.isValid());
  EXPECT_EQ(missing.GetWidth(), 0);
  EXPECT_EQ(missing.GetHeight(), 0);
  EXPECT_EQ(missing.GetImageSize(), CSize(0, 0));
  Canvas canvas(8, 8, kWhite);
  missing.render(canvas.Dc(), 0, 0, 8, 8);
  missing.render(canvas.Dc(), RECT{0, 0, 8, 8}, kRed, true, true);
  EXPECT_RECT(canvas.Painted(kWhite), 0, 0, 0, 0);
  // Its copy has no image at all, and neither draws.
  cPicture copy(missing);
  EXPECT_FALSE(copy.isValid());
  EXPECT_EQ(static_cast<HBITMAP>(copy), nullptr);
  copy.render(canvas.Dc(), 0, 0);
  EXPECT_RECT(canvas.Painted(kWhite), 0, 0, 0, 0);
}

TEST_F(PictureTest, CopiesOwnTheirImagesAndRotationTurnsClockwise) {
  auto original = std::make_unique<cPicture>(Quadrants(4, 2));
  cPicture copy(*original);
  cPicture assigned(Quadrants(2, 2));
  assigned = *original;
  assigned = assigned;  // to itself: unchanged
  original.reset();
  for (cPicture* p : {&copy, &assigned}) {
    ASSERT_EQ(p->GetImageSize(), CSize(4, 2));
    Canvas canvas(4, 2, kWhite);
    p->render(canvas.Dc(), 0, 0);
    EXPECT_EQ(canvas.At(0, 0), kRed);
    EXPECT_EQ(canvas.At(3, 1), kMagenta);
  }

  copy.rotateBy90();  // the top left corner goes to the top right
  EXPECT_EQ(copy.GetImageSize(), CSize(2, 4));
  Canvas turned(2, 4, kWhite);
  copy.render(turned.Dc(), 0, 0);
  EXPECT_EQ(turned.At(1, 0), kRed);
  EXPECT_EQ(turned.At(0, 0), kBlue);
  EXPECT_EQ(turned.At(1, 3), kGreen);
  assigned.rotateBy270();  // the top left corner goes to the bottom left
  turned.Fill(kWhite);
  assigned.render(turned.Dc(), 0, 0);
  EXPECT_EQ(turned.At(0, 3), kRed);
  EXPECT_EQ(turned.At(0, 0), kGreen);
}

TEST_F(PictureTest, ABitmapOfThePictureOnBlack) {
  cPicture picture(Quadrants(4, 4));
  HBITMAP bitmap = picture;
  ASSERT_NE(bitmap, nullptr);
  BITMAP info{};
  ASSERT_TRUE(GetObjectW(bitmap, sizeof(info), &info));
  EXPECT_EQ(info.bmWidth, 4);
  EXPECT_EQ(info.bmHeight, 4);
  Canvas canvas(4, 4, kWhite);
  HDC memory = CreateCompatibleDC(canvas.Dc());
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(canvas.Dc(), 0, 0, 4, 4, memory, 0, 0, SRCCOPY);
  SelectObject(memory, old);
  DeleteDC(memory);
  EXPECT_EQ(canvas.At(0, 0), kRed);
  EXPECT_EQ(canvas.At(3, 3), kMagenta);
  DeleteObject(bitmap);  // the caller's
  EXPECT_EQ(picture.SelectRealizePalette(nullptr), 0);
}

TEST_F(PictureTest, NestedStartsKeepGdiplusRunning) {
  ASSERT_TRUE(cPicture::Initialize());
  cPicture::DeInitialize();
  cPicture picture(Quadrants(2, 2));  // still loads and draws
  Canvas canvas(2, 2, kWhite);
  picture.render(canvas.Dc(), 0, 0);
  EXPECT_EQ(canvas.At(1, 1), kMagenta);
}

TEST(DefFontTest, TheStockFontWithTheNewerShellFace) {
  LOGFONTW stock{};
  GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(stock), &stock);
  CFont* font = CDefFont::GetDefaultFont();
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(CDefFont::GetDefaultFont(), font);
  EXPECT_EQ(font, &CDefFont::s_defFont);
  LOGFONTW made{};
  ASSERT_TRUE(font->GetLogFont(&made));
  EXPECT_EQ(made.lfHeight, stock.lfHeight);
  std::wstring expected = stock.lfFaceName;
  if (_wcsicmp(stock.lfFaceName, L"MS Shell Dlg") == 0) expected += L" 2";
  EXPECT_EQ(std::wstring(made.lfFaceName), expected);
  // Wine's stock font is the older shell face: the case the rule is for.
  EXPECT_EQ(std::wstring(made.lfFaceName), L"MS Shell Dlg 2");
}

}  // namespace
