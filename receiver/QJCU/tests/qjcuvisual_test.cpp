// The pictures and rich texts of the reconnection utility over this
// program's own resources: the bitmap cache, drawing with the aspect kept,
// RTF resources streamed in with their link, and marks replaced in place.
#include <gtest/gtest.h>

#include "Picture.h"
#include "native/Bitmap.h"
#include "native/RtfEditCtrl.h"
#include "WindowPixels.h"

namespace gdi = Tarvello::Native::GdiPlus;
using Tarvello::Native::RtfEditCtrl;

namespace {

class Visuals : public ::testing::Test {
 public:
  static void SetUpTestSuite() { ASSERT_TRUE(cPicture::Initialize()); }
  static void TearDownTestSuite() {
    gdi::ClearBitmapCache();
    cPicture::DeInitialize();
  }
};

// The rows and columns a drawing into a white 100 x 100 bitmap covered.
SIZE DrawnExtent(const gdi::GdiPlusBitmapCore& core, int width, int height, bool keepAspect) {
  const zephtest::WindowPixels drawn(100, 100, [&](HDC dc) {
    EXPECT_EQ(core.DrawStretched(dc, 0, 0, width, height, keepAspect), S_OK);
  }, zephtest::WindowPixels::Drawn{});
  SIZE extent{0, 0};
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x)
      if (drawn.At(x, y) != RGB(255, 255, 255)) {
        extent.cx = std::max<LONG>(extent.cx, x + 1);
        extent.cy = std::max<LONG>(extent.cy, y + 1);
      }
  return extent;
}

TEST_F(Visuals, ThePictureKeepsItsAspectAtTheTopLeftOrFills) {
  gdi::GdiPlusBitmap wide;
  ASSERT_EQ(wide.LoadPng(1), S_OK);
  UINT w = 0, h = 0;
  ASSERT_EQ(wide.Core()->GetSize(&w, &h), S_OK);
  EXPECT_EQ(w, 200u);
  EXPECT_EQ(h, 100u);
  EXPECT_EQ(wide.Core()->GetSize(nullptr, &h), E_INVALIDARG);
  const SIZE kept = DrawnExtent(*wide.Core(), 100, 100, true);
  EXPECT_EQ(kept.cx, 100);
  EXPECT_EQ(kept.cy, 50) << "200 x 100 into 100 x 100: the top half";
  const SIZE filled = DrawnExtent(*wide.Core(), 100, 100, false);
  EXPECT_EQ(filled.cy, 100);
  // The logo of 153 x 144 into 50 x 50 is 50 x 47 (the circle inside it
  // ends a little before).
  gdi::GdiPlusBitmap logo;
  ASSERT_EQ(logo.LoadPng(2), S_OK);
  const SIZE small = DrawnExtent(*logo.Core(), 50, 50, true);
  EXPECT_LE(small.cy, 47);
  EXPECT_GE(small.cy, 44);
}

TEST_F(Visuals, TheCacheSharesACoreByIdAndAMissingPictureStaysEmpty) {
  auto first = std::make_unique<gdi::GdiPlusBitmap>();
  gdi::GdiPlusBitmap second;
  ASSERT_EQ(first->LoadPng(1), S_OK);
  ASSERT_EQ(second.LoadPng(1), S_OK);
  EXPECT_EQ(first->Core(), second.Core());
  first.reset();
  UINT w = 0, h = 0;
  EXPECT_EQ(second.Core()->GetSize(&w, &h), S_OK) << "the shared core outlives one bitmap";
  gdi::GdiPlusBitmap missing;
  EXPECT_EQ(missing.LoadPng(99), E_FAIL);
  EXPECT_EQ(missing.Core(), nullptr);
  gdi::GdiPlusBitmapCore core;
  EXPECT_EQ(core.Load(10, L"PNG"), E_FAIL) << "an RTF's bytes are no picture";
  EXPECT_EQ(core.GetSize(&w, &h), E_FAIL);
  EXPECT_EQ(core.GetHBITMAP(), nullptr);
}

class RichTexts : public Visuals {
 protected:
  void SetUp() override {
    parentWindow_ = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 400, 200, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(parentWindow_, nullptr);
    parent_.Attach(parentWindow_);
    ASSERT_TRUE(text_.Create(WS_CHILD | ES_MULTILINE, RECT{0, 0, 400, 200}, &parent_, 1013));
  }
  void TearDown() override {
    text_.DestroyWindow();
    parent_.Detach();
    DestroyWindow(parentWindow_);
  }
  std::wstring Shown() const {
    wchar_t buffer[512] = {};
    SendMessageW(text_.m_hWnd, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(buffer));
    return buffer;
  }
  // Whether the characters from `at` on, `length` of them, are a link.
  bool IsLink(long at, long length) {
    text_.SetSel(at, at + length);
    CHARFORMAT2W format{};
    text_.GetSelectionCharFormat(format);
    return (format.dwMask & CFM_LINK) && (format.dwEffects & CFE_LINK);
  }

  HWND parentWindow_ = nullptr;
  CWnd parent_;
  RtfEditCtrl text_;
};

TEST_F(RichTexts, ShortOrUnmarkedResourcesArePlainText) {
  text_.SetRtf(10, L"", L"");
  EXPECT_EQ(Shown(), L"{\\rtf") << "five bytes: plain text";
  text_.SetRtf(11, L"", L"");
  EXPECT_EQ(Shown(), L"Not rich: {\\b bold}");
  text_.SetRtf(99, L"", L"");
  EXPECT_EQ(Shown(), L"Not rich: {\\b bold}") << "a missing resource leaves the text";
}

TEST_F(RichTexts, TheFirstMarkIsTheLinkAndStaysOneWhenReplaced) {
  text_.SetRtf(12, L"{LINK}", L"http://localhost/target");
  EXPECT_EQ(Shown(), L"Before {LINK} and {LINK} after, {NAME}.");
  EXPECT_EQ(text_.GetLinkTarget(), L"http://localhost/target");
  EXPECT_TRUE(IsLink(7, 6));
  EXPECT_FALSE(IsLink(18, 6)) << "only the first occurrence";
  text_.ReplaceText(L"{LINK}", L"Click here");
  EXPECT_EQ(Shown(), L"Before Click here and {LINK} after, {NAME}.");
  EXPECT_TRUE(IsLink(7, 10));
  text_.ReplaceText(L"{NAME}", L"Keys");
  EXPECT_EQ(Shown(), L"Before Click here and {LINK} after, Keys.");
  EXPECT_FALSE(IsLink(36, 4));
  text_.ReplaceText(L"{ABSENT}", L"x");
  EXPECT_EQ(Shown(), L"Before Click here and {LINK} after, Keys.");
  // Loading again drops the replacements.
  text_.SetRtf(12, L"{LINK}", L"");
  EXPECT_EQ(Shown(), L"Before {LINK} and {LINK} after, {NAME}.");
}

}  // namespace
