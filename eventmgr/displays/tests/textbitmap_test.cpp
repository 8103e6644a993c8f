// The second keyboard's text pictures: which texts need one, the picture's
// size, place and extent over generated backgrounds. Wine's GDI+ lacks the
// font face and draws another sans-serif one, so pixels are not compared.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "DisplayTestKit.h"
#include "Qk1500ResourceMgr.h"
#include "TextBitmap.h"

namespace qktest {
namespace {

using qk1500::CanEncode;

TEST(TextBitmap, TheCodePageDecidesWhichTextsNeedAPicture) {
  const std::wstring greek = L"\x039a\x03b1\x03bb\x03b7\x03bc\x03ad\x03c1\x03b1";
  EXPECT_FALSE(CanEncode(greek, 1252));
  EXPECT_TRUE(CanEncode(greek, 1253));
  EXPECT_TRUE(CanEncode(L"Caf\x00e9", 1252));
  // No best fit: an omega is no "O" in 1252.
  EXPECT_FALSE(CanEncode(L"\x03a9", 1252));
  EXPECT_TRUE(CanEncode(L"Why?", 1252)) << "a text with its own question mark passes";
  EXPECT_TRUE(CanEncode(L"\x03a9?", 1252));
}

TEST(TextBitmap, LargePicturesAreReducedToFitKeepingTheirProportions) {
  struct Case {
    int w, h, fw, fh;
  };
  for (const Case& c : {Case{120, 30, 120, 30}, Case{640, 100, 320, 50}, Case{100, 460, 50, 230}, Case{320, 230, 320, 230},
                        Case{960, 690, 320, 230}}) {
    int w = 0, h = 0;
    qk1500::FitPicture(c.w, c.h, &w, &h);
    EXPECT_EQ(w, c.fw) << c.w << "x" << c.h;
    EXPECT_EQ(h, c.fh) << c.w << "x" << c.h;
  }
}

// The rows of a converted picture, "#" dark.
std::vector<std::string> Rows(const qk::cBuffer& b) {
  std::vector<std::string> rows;
  for (int r = 0; r < 24; ++r) {
    std::string row;
    for (int c = 0; c < 101; ++c) row += b.data[3 + 101 * (r / 8) + c] & (0x80 >> (r % 8)) ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

TEST(TextBitmap, TheTextIsDrawnDarkOverTheLightBackgroundFromTheTopLeft) {
  zephtest::TempDir dir;
  qk1500::cPellamResourceMgr resources;
  struct Case {
    int w, h;
    uint8_t header[2];
  };
  for (const Case& c : {Case{120, 30, {120, 30}}, Case{640, 100, {320 & 0xFF, 50}}, Case{60, 12, {60, 12}}}) {
    const std::wstring path = dir.Path() + L"bg" + std::to_wstring(c.w) + L".bmp";
    WriteBytes(path, BackgroundPicture(c.w, c.h, 0xE8));
    qk1500::cTextBitmapResource picture(&resources);
    ASSERT_TRUE(qk1500::RenderTextBitmap(picture, path, L"\x039a\x03b1\x03bb\x03b7\x03bc\x03ad\x03c1\x03b1 WWWW"));
    ASSERT_EQ(picture.content.length, 306u) << c.w;
    EXPECT_EQ(picture.content.data[0], 0);
    EXPECT_EQ(picture.content.data[1], c.header[0]) << c.w;
    EXPECT_EQ(picture.content.data[2], c.header[1]) << c.w;
    const std::vector<std::string> rows = Rows(picture.content);
    int dark = 0, right = -1, bottom = -1;
    std::string look;
    for (int r = 0; r < 24; ++r) {
      look += rows[r] + "\n";
      for (int col = 0; col < 101; ++col)
        if (rows[r][col] == '#') {
          ++dark;
          right = std::max(right, col);
          bottom = r;
          // Outside the picture nothing is dark.
          EXPECT_TRUE(col < c.w && r < c.h) << c.w << " " << col << "," << r;
        }
    }
    EXPECT_GT(dark, 30) << look;
    EXPECT_LT(dark, 101 * 24 / 2) << look;
    EXPECT_GT(right, 40) << look;
    // An 11-point line ends well above the third band's bottom.
    EXPECT_LT(bottom, 22) << look;
  }
}

TEST(TextBitmap, WithoutTheBackgroundThePictureStaysEmpty) {
  zephtest::TempDir dir;
  qk1500::cPellamResourceMgr resources;
  qk1500::cTextBitmapResource picture(&resources);
  EXPECT_TRUE(qk1500::RenderTextBitmap(picture, dir.Path() + L"Background.bmp", L"\x039a\x03b1"));
  EXPECT_EQ(picture.content.length, 0u);
  WriteBytes(dir.Path() + L"Background.bmp", {'B', 'M', 1, 2, 3});
  EXPECT_TRUE(qk1500::RenderTextBitmap(picture, dir.Path() + L"Background.bmp", L"\x039a\x03b1"));
  EXPECT_EQ(picture.content.length, 0u) << "a damaged picture";
  // Nothing is saved beside it.
  EXPECT_EQ(GetFileAttributesW((dir.Path() + L"Background.bmpTest.jpeg").c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
}  // namespace qktest
