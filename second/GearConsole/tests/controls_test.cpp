// The toolkit's controls in a window of the test under Xvfb: picture
// buttons, square buttons, the hyperlink button and the combo box, driven by
// posted mouse messages and the cursor, read back as pixels; the image
// holders and bitmap functions over image files the test writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "CommonHelpers.h"
#include "DesktopKit.h"
#include "HyperButton.h"
#include "ImageButtons.h"
#include "ImageFiles.h"
#include "ImgHolder.h"
#include "PageFunctions.h"
#include "TarvCombo.h"
#include "TestSupport.h"
#include "WindowPixels.h"

namespace {

using namespace gearconsole;
using zephtest::PumpMessages;
using zephtest::PumpUntil;

constexpr int kIconId = 501;

// Opaque 0xAARRGGBB of a COLORREF.
uint32_t Argb(COLORREF c, uint8_t alpha = 0xFF) {
  return (static_cast<uint32_t>(alpha) << 24) | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

COLORREF PixelOf(HWND window, int x, int y) {
  HDC dc = GetDC(window);
  const COLORREF c = GetPixel(dc, x, y) & 0xFFFFFF;
  ReleaseDC(window, dc);
  return c;
}

// Painted now: everything queued handled, then the update region.
void Paint(HWND window) {
  PumpMessages();
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  PumpMessages();
}

// The parent of the controls: records the commands it receives.
class TestParent : public CWnd {
 public:
  TestParent() {
    const wchar_t* cls = AfxRegisterWndClass(0, LoadCursorW(nullptr, IDC_ARROW), static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    CreateEx(0, cls, L"controls", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 40, 40, 480, 320, nullptr, nullptr);
  }
  ~TestParent() override { DestroyWindow(); }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_COMMAND) commands.push_back({LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam)});
    return CWnd::WindowProc(message, wParam, lParam);
  }
  struct Command {
    int id, code;
    HWND from;
  };
  std::vector<Command> commands;
};

// Image files of the test's own, in a folder that goes with the program.
class Files {
 public:
  std::wstring Flat(const std::wstring& name, int width, int height, COLORREF colour) {
    const std::wstring path = dir_.Path() + name;
    EXPECT_TRUE(zephtest::WriteFlatImage(path, width, height, Argb(colour)));
    return path;
  }
  std::wstring Pixels(const std::wstring& name, int width, int height, const std::vector<uint32_t>& argb) {
    const std::wstring path = dir_.Path() + name;
    EXPECT_TRUE(zephtest::WriteImageFile(path, width, height, argb));
    return path;
  }
  std::wstring Path(const std::wstring& name) const { return dir_.Path() + name; }

 private:
  zephtest::TempDir dir_;
};

class Controls : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    files = new Files;
    parent = new TestParent;
    ASSERT_NE(parent->GetSafeHwnd(), nullptr);
  }
  static void TearDownTestSuite() {
    delete parent;
    delete files;
  }
  void SetUp() override {
    parent->commands.clear();
    SetCursorPos(600, 600);  // away from every control
    PumpMessages();
  }
  static POINT ScreenPoint(HWND window, int x, int y) {
    POINT p{x, y};
    ClientToScreen(window, &p);
    return p;
  }
  // The cursor on the control's point and the move it makes there.
  static void MoveOver(HWND window, int x, int y) {
    const POINT p = ScreenPoint(window, x, y);
    SetCursorPos(p.x, p.y);
    PostMessageW(window, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
  }
  static Files* files;
  static TestParent* parent;
};
Files* Controls::files = nullptr;
TestParent* Controls::parent = nullptr;

// ---------------------------------------------------------------------------
// Picture buttons.
constexpr COLORREF kNormal = RGB(200, 0, 0), kPressed = RGB(0, 160, 0), kOver = RGB(0, 0, 220),
                   kDisabled = RGB(128, 128, 128);

TEST_F(Controls, APictureButtonShowsItsStateAndLightsUpUnderTheMouse) {
  COpaqueButton button(true);
  ASSERT_TRUE(button.Create(L"", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(10, 10, 40, 40), parent, 101));
  button.SetImages(files->Flat(L"n.png", 30, 30, kNormal), files->Flat(L"p.png", 30, 30, kPressed),
                   files->Flat(L"o.png", 30, 30, kOver), files->Flat(L"d.png", 30, 30, kDisabled));
  HWND w = button.GetSafeHwnd();
  Paint(w);
  EXPECT_EQ(PixelOf(w, 15, 15), kNormal);
  MoveOver(w, 15, 15);
  ASSERT_TRUE(PumpUntil([&] { return button.IsHovered(); }));
  Paint(w);
  EXPECT_EQ(PixelOf(w, 15, 15), kOver);
  // Disabled under the mouse: the disabled picture.
  button.EnableWindow(FALSE);
  Paint(w);
  EXPECT_TRUE(button.IsHovered());
  EXPECT_EQ(PixelOf(w, 15, 15), kDisabled);
  button.EnableWindow(TRUE);
  // Pushed while the hover flag is set: the pressed picture.
  button.SendMessage(BM_SETSTATE, TRUE, 0);
  Paint(w);
  EXPECT_TRUE(button.IsHovered());
  EXPECT_EQ(PixelOf(w, 15, 15), kPressed);
  button.SendMessage(BM_SETSTATE, FALSE, 0);
  // Leaving fast, with no further mouse message: the timer sees it.
  SetCursorPos(600, 600);
  ASSERT_TRUE(PumpUntil([&] { return !button.IsHovered(); }, 5000));
  Paint(w);
  EXPECT_EQ(PixelOf(w, 15, 15), kNormal);
  // A click reaches the parent; the hover look comes back only on the next move.
  MoveOver(w, 15, 15);
  ASSERT_TRUE(PumpUntil([&] { return button.IsHovered(); }));
  PostMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(15, 15));
  PostMessageW(w, WM_LBUTTONUP, 0, MAKELPARAM(15, 15));
  ASSERT_TRUE(PumpUntil([&] { return !parent->commands.empty(); }));
  EXPECT_EQ(parent->commands[0].id, 101);
  EXPECT_EQ(parent->commands[0].code, BN_CLICKED);
  EXPECT_EQ(parent->commands[0].from, w);
  Paint(w);
  EXPECT_FALSE(button.IsHovered());
  EXPECT_EQ(PixelOf(w, 15, 15), kNormal);
  PostMessageW(w, WM_MOUSEMOVE, 0, MAKELPARAM(16, 15));
  ASSERT_TRUE(PumpUntil([&] { return button.IsHovered(); }));
  Paint(w);
  EXPECT_EQ(PixelOf(w, 15, 15), kOver);
  // Without hover tracking the mouse changes nothing.
  COpaqueButton still(false);
  ASSERT_TRUE(still.Create(L"", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(50, 10, 80, 40), parent, 102));
  still.SetImages(files->Path(L"n.png"), files->Path(L"p.png"), files->Path(L"o.png"), files->Path(L"d.png"));
  MoveOver(still.GetSafeHwnd(), 5, 5);
  Paint(still.GetSafeHwnd());
  EXPECT_FALSE(still.IsHovered());
  EXPECT_EQ(PixelOf(still.GetSafeHwnd(), 5, 5), kNormal);
}

// A square button's parts: left end, tile and right end, of three colours.
constexpr COLORREF kLeft = RGB(10, 20, 30), kTile = RGB(40, 50, 60), kRight = RGB(70, 80, 90);

class SquareButtons : public Controls {
 protected:
  static void Parts(std::wstring (&paths)[12]) {
    const COLORREF colours[3] = {kLeft, kTile, kRight};
    const int widths[3] = {6, 4, 6};
    for (int part = 0; part < 3; ++part)
      for (int state = 0; state < 4; ++state)
        paths[part * 4 + state] = files->Flat(L"sq" + std::to_wstring(part) + std::to_wstring(state) + L".png",
                                              widths[part], 24, colours[part]);
  }
  // The colours of row 12, left to right.
  static std::vector<COLORREF> Row(HWND window) {
    RECT client;
    GetClientRect(window, &client);
    std::vector<COLORREF> row;
    for (int x = 0; x < client.right; ++x) row.push_back(PixelOf(window, x, 12));
    return row;
  }
};

TEST_F(SquareButtons, EndsAndTilesCoverAnyWidth) {
  std::wstring paths[12];
  Parts(paths);
  const struct {
    int width;
    std::vector<COLORREF> expected;
  } kCases[] = {
      // Two ends and one tile exactly: the tile once, at its place.
      {16, {kLeft, kLeft, kLeft, kLeft, kLeft, kLeft, kTile, kTile, kTile, kTile, kRight, kRight, kRight, kRight,
            kRight, kRight}},
      // Narrower than the two ends: both overlap, one tile drawn over the left.
      {10, {kTile, kTile, kTile, kTile, kRight, kRight, kRight, kRight, kRight, kRight}},
      // Tiles that do not divide the gap: the last one covers its end.
      {23, {kLeft, kLeft, kLeft, kLeft, kLeft, kLeft, kTile, kTile, kTile, kTile, kTile, kTile, kTile, kTile,
            kTile, kTile, kTile, kRight, kRight, kRight, kRight, kRight, kRight}},
  };
  for (const auto& c : kCases) {
    CSquareButton button;
    ASSERT_TRUE(button.Create(L"", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(10, 60, 10 + c.width, 84), parent, 103));
    button.SetImages(paths);
    Paint(button.GetSafeHwnd());
    EXPECT_EQ(Row(button.GetSafeHwnd()), c.expected) << c.width;
  }
  // A state with a part missing draws nothing at all.
  std::wstring missing[12];
  std::copy(std::begin(paths), std::end(paths), missing);
  missing[4] = files->Path(L"no such tile.png");
  CSquareButton button;
  ASSERT_TRUE(button.Create(L"X", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(10, 60, 26, 84), parent, 103));
  button.SetImages(missing);
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP canvas = CreateCompatibleBitmap(screen, 16, 24);
  HGDIOBJ old = SelectObject(dc, canvas);
  const RECT all{0, 0, 16, 24};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  button.DrawButton(dc);
  for (int x = 0; x < 16; ++x)
    for (int y = 0; y < 24; y += 4) EXPECT_EQ(GetPixel(dc, x, y), RGB(255, 255, 255)) << x << "," << y;
  SelectObject(dc, old);
  DeleteObject(canvas);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
}

TEST_F(SquareButtons, TheStandardButtonAndTheBufferedPaint) {
  std::wstring paths[12];
  Parts(paths);
  CSquareButton button;
  button.LoadStandardImages();
  ASSERT_TRUE(button.Create(L"OK", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(10, 100, 80, 124), parent, 104));
  button.SetImages(paths);
  Paint(button.GetSafeHwnd());
  const std::vector<COLORREF> plain = Row(button.GetSafeHwnd());
  EXPECT_NE(std::count(plain.begin(), plain.end(), RGB(0xF0, 0xF0, 0xF0)), 0) << "no caption";
  // With composition: the default flag paints as before; cleared, through
  // the buffer, with the same result.
  CDwmHelper::ForceCompositionForTests(true);
  Paint(button.GetSafeHwnd());
  EXPECT_EQ(Row(button.GetSafeHwnd()), plain);
  button.ClearDefaultFlag();
  Paint(button.GetSafeHwnd());
  EXPECT_EQ(Row(button.GetSafeHwnd()), plain);
  CDwmHelper::ForceCompositionForTests(false);
}

TEST(BufferedPaint, TheBufferIsOpaqueWhereGdiDrew) {
  // A 32-bit target whose alpha bytes start at 0; GDI leaves alpha at 0.
  HDC dc = CreateCompatibleDC(nullptr);
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), 8, -4, 1, 32, BI_RGB};
  void* bits = nullptr;
  HBITMAP target = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(dc, target);
  const RECT all{0, 0, 8, 4};
  ASSERT_TRUE(DrawBuffered(dc, all, [](HDC buffer) {
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    const RECT left{0, 0, 4, 4};
    FillRect(buffer, &left, red);
    DeleteObject(red);
  }));
  GdiFlush();
  const auto* p = static_cast<const uint8_t*>(bits);
  EXPECT_EQ(p[2], 255);  // red, left
  EXPECT_EQ(p[3], 255);
  EXPECT_EQ(p[7 * 4 + 3], 255);  // the erased part, right: opaque too
  SelectObject(dc, old);
  DeleteObject(target);
  DeleteDC(dc);
}

// ---------------------------------------------------------------------------
// Image holders and bitmap functions.
TEST_F(Controls, AKeyedImageIsTransparentExactlyWhereItHasTheCornerColour) {
  const uint32_t magenta = 0x00FF00FF;
  // Magenta at every alpha, red and blue at three.
  const std::wstring path = files->Pixels(L"keyed.png", 6, 1,
                                          {0xFF000000 | magenta, 0x00000000 | magenta, 0x80000000 | magenta,
                                           0x00FF0000, 0x800000FF, 0xFF00FF00});
  CImgHolder2 holder;
  ASSERT_TRUE(holder.Load(path));
  ASSERT_EQ(holder.Image().GetBPP(), 32);
  const auto byteAt = [&](int x, int i) { return static_cast<const uint8_t*>(holder.Image().GetPixelAddress(x, 0))[i]; };
  for (int x : {0, 1, 2})
    for (int i = 0; i < 4; ++i) EXPECT_EQ(byteAt(x, i), 0) << x << " " << i;
  EXPECT_EQ(byteAt(3, 2), 0xFF);  // red, opaque whatever the file said
  EXPECT_EQ(byteAt(3, 3), 0xFF);
  EXPECT_EQ(byteAt(4, 0), 0xFF);
  EXPECT_EQ(byteAt(4, 3), 0xFF);
  EXPECT_EQ(byteAt(5, 1), 0xFF);
  EXPECT_EQ(byteAt(5, 3), 0xFF);
  // Drawn: the background shows where it is transparent.
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP canvas = CreateCompatibleBitmap(screen, 6, 1);
  HGDIOBJ old = SelectObject(dc, canvas);
  const RECT all{0, 0, 6, 1};
  HBRUSH grey = CreateSolidBrush(RGB(90, 90, 90));
  FillRect(dc, &all, grey);
  DeleteObject(grey);
  holder.Draw(dc, 0, 0);
  EXPECT_EQ(GetPixel(dc, 1, 0), RGB(90, 90, 90));
  EXPECT_EQ(GetPixel(dc, 3, 0), RGB(255, 0, 0));
  SelectObject(dc, old);
  DeleteObject(canvas);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  // An unreadable file leaves the holder as it was.
  EXPECT_FALSE(holder.Load(files->Path(L"none.png")));
  EXPECT_EQ(holder.Width(), 6);
}

TEST_F(Controls, AnIconsMaskReferenceIsItsCorner) {
  // The icon's left half is opaque (the corner), its right half transparent
  // over blue: the corner's kind becomes transparent, the other opaque.
  CImgHolder2 holder;
  ASSERT_TRUE(holder.LoadIcon(kIconId));
  ASSERT_EQ(holder.Width(), 16);
  const auto pixel = [&](int x, int y) { return static_cast<const uint8_t*>(holder.Image().GetPixelAddress(x, y)); };
  for (int y : {0, 15}) {
    for (int i = 0; i < 4; ++i) EXPECT_EQ(pixel(3, y)[i], 0) << y;
    EXPECT_EQ(pixel(12, y)[3], 0xFF) << y;
    EXPECT_EQ(pixel(12, y)[0], 0xFF) << y;  // blue
  }
  EXPECT_FALSE(holder.LoadIcon(9999));
}

TEST_F(Controls, BitmapsAndIconsOfImageFiles) {
  const std::wstring junk = files->Path(L"junk.png");
  zephtest::WriteFileBytes(junk, "not an image");
  EXPECT_EQ(CreateBitmapFromImageOnColor(junk, RGB(0, 0, 255)), nullptr);
  EXPECT_EQ(CreateBitmapFromImageFile(junk), nullptr);
  // Soft edges: half-transparent red over blue.
  const std::wstring soft = files->Pixels(L"soft.png", 2, 1, {0xFFFF0000, 0x80FF0000});
  HBITMAP onBlue = CreateBitmapFromImageOnColor(soft, RGB(0, 0, 255));
  ASSERT_NE(onBlue, nullptr);
  int width = 0, height = 0;
  GetBitmapSize(onBlue, width, height);
  EXPECT_EQ(width, 2);
  EXPECT_EQ(height, 1);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, onBlue);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 0, 0));
  const COLORREF mixed = GetPixel(dc, 1, 0);
  EXPECT_NEAR(GetRValue(mixed), 128, 3);
  EXPECT_NEAR(GetBValue(mixed), 127, 3);
  EXPECT_EQ(GetGValue(mixed), 0);
  SelectObject(dc, old);
  DeleteDC(dc);
  // An opaque icon of it.
  HICON icon = CreateIconFromBitmap(onBlue);  // takes the bitmap
  ASSERT_NE(icon, nullptr);
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(icon, &info));
  EXPECT_TRUE(info.fIcon);
  HBITMAP mask = GetIconMaskBitmap(icon);
  ASSERT_NE(mask, nullptr);
  HDC maskDc = CreateCompatibleDC(nullptr);
  HGDIOBJ oldMask = SelectObject(maskDc, mask);
  EXPECT_EQ(GetPixel(maskDc, 1, 0), RGB(0, 0, 0));
  SelectObject(maskDc, oldMask);
  DeleteDC(maskDc);
  DeleteObject(mask);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  DestroyIcon(icon);
  GetBitmapSize(nullptr, width, height);
  EXPECT_EQ(width, 0);
  HBITMAP plain = CreateBitmapFromImageFile(files->Flat(L"plain.png", 3, 2, RGB(1, 2, 3)));
  ASSERT_NE(plain, nullptr);
  GetBitmapSize(plain, width, height);
  EXPECT_EQ(width, 3);
  EXPECT_EQ(height, 2);
  DeleteObject(plain);
}

// ---------------------------------------------------------------------------
// The hyperlink button.
constexpr COLORREF kPaneBack = RGB(0x20, 0x30, 0x40), kPicture = RGB(0, 200, 100);

class HyperLink : public Controls {
 protected:
  // The parent's background, painted into a memory DC, as the pane does.
  void Capture(CHyperButtonEx& button) {
    RECT client;
    parent->GetClientRect(&client);
    HDC screen = GetDC(nullptr);
    memory = CreateCompatibleDC(screen);
    canvas = CreateCompatibleBitmap(screen, client.right, client.bottom);
    old = SelectObject(memory, canvas);
    HBRUSH back = CreateSolidBrush(kPaneBack);
    FillRect(memory, &client, back);
    DeleteObject(back);
    button.CaptureBackground(memory);
    ReleaseDC(nullptr, screen);
  }
  void TearDown() override {
    if (memory) {
      SelectObject(memory, old);
      DeleteObject(canvas);
      DeleteDC(memory);
    }
  }
  // The leftmost column holding the caption's colour, -1 when none.
  static int FirstColumnOf(HWND window, COLORREF colour) {
    zephtest::WindowPixels pixels(window);
    RECT client;
    GetClientRect(window, &client);
    for (int x = 0; x < client.right; ++x)
      for (int y = 0; y < client.bottom; ++y)
        if (pixels.At(x, y) == colour) return x;
    return -1;
  }
  HDC memory = nullptr;
  HBITMAP canvas = nullptr;
  HGDIOBJ old = nullptr;
};

TEST_F(HyperLink, CaptionAfterItsPictureAndSizeFromTheCapturedBackground) {
  CHyperButtonEx button;
  ASSERT_TRUE(button.Create(L"Pointer Speed", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(20, 150, 220, 170), parent, 105));
  button.SetNormalColor(0xFFFFFF);
  button.SetFont(L"Verdana", 12, 100);
  ASSERT_TRUE(button.SetImage(files->Flat(L"icon.png", 16, 16, kPicture)));
  Capture(button);
  RECT text{0, 0, 10000, 100};
  DrawTextW(memory, L"Pointer Speed", -1, &text, DT_CALCRECT | DT_VCENTER);
  RECT client;
  button.GetClientRect(&client);
  EXPECT_EQ(client.right, text.right + 16 + 12);
  EXPECT_EQ(client.bottom, text.bottom);
  RECT placed;
  button.GetWindowRect(&placed);
  parent->ScreenToClient(&placed);
  EXPECT_EQ(placed.left, 20);
  EXPECT_EQ(placed.top, 150);
  HWND w = button.GetSafeHwnd();
  Paint(w);
  EXPECT_EQ(PixelOf(w, 2, 2), kPicture);
  EXPECT_EQ(PixelOf(w, 20, 1), kPaneBack);  // the background between picture and caption
  const int withPicture = FirstColumnOf(w, RGB(255, 255, 255));
  // Without a picture the caption starts at the left edge; so it does after
  // a file that cannot be read (an empty picture, 0 pixels wide).
  for (bool unreadable : {false, true}) {
    CHyperButtonEx bare;
    ASSERT_TRUE(bare.Create(L"Pointer Speed", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(20, 180, 220, 200), parent, 106));
    bare.SetNormalColor(0xFFFFFF);
    bare.SetFont(L"Verdana", 12, 100);
    if (unreadable) bare.SetImage(files->Path(L"none.png"));
    bare.CaptureBackground(memory);
    Paint(bare.GetSafeHwnd());
    const int first = FirstColumnOf(bare.GetSafeHwnd(), RGB(255, 255, 255));
    EXPECT_GE(first, 0) << unreadable;
    EXPECT_LT(first, 3) << unreadable;
    // The glyph's own bearing aside, the picture moves the caption by 32.
    EXPECT_EQ(withPicture, first + 32) << unreadable;
  }
}

TEST_F(HyperLink, TheHoverColourComesAndGoesButStaysWhileHeld) {
  constexpr COLORREF kHover = 0x0080FF;
  CHyperButtonEx button;
  ASSERT_TRUE(button.Create(L"Profile Vault", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(20, 210, 220, 230), parent, 107));
  button.SetNormalColor(0xFFFFFF);
  button.SetHoverColor(kHover);
  button.SetFont(L"Verdana", 12, 100);
  Capture(button);
  HWND w = button.GetSafeHwnd();
  Paint(w);
  EXPECT_EQ(FirstColumnOf(w, kHover), -1);
  MoveOver(w, 3, 3);
  ASSERT_TRUE(PumpUntil([&] { return button.IsHovered(); }));
  Paint(w);
  EXPECT_GE(FirstColumnOf(w, kHover), 0);
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_HAND));
  // Off the button: the 100 ms timer ends the hover look.
  SetCursorPos(600, 600);
  ASSERT_TRUE(PumpUntil([&] { return !button.IsHovered(); }, 5000));
  Paint(w);
  EXPECT_EQ(FirstColumnOf(w, kHover), -1);
  EXPECT_GE(FirstColumnOf(w, RGB(255, 255, 255)), 0);
  // Held down and moved off: the colour stays through the timer's ticks.
  MoveOver(w, 3, 3);
  ASSERT_TRUE(PumpUntil([&] { return button.IsHovered(); }));
  PostMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
  PumpMessages();
  SetCursorPos(600, 600);
  int ticks = 0;
  const ULONGLONG end = GetTickCount64() + zephtest::kLongWaitMs;
  while (ticks < 3 && GetTickCount64() < end) {
    MSG msg;
    if (!GetMessageW(&msg, nullptr, 0, 0)) break;
    if (msg.hwnd == w && msg.message == WM_TIMER && msg.wParam == CHyperButtonEx::kHoverTimer) ++ticks;
    DispatchMessageW(&msg);
  }
  EXPECT_EQ(ticks, 3);
  EXPECT_TRUE(button.IsHovered());
  Paint(w);
  EXPECT_GE(FirstColumnOf(w, kHover), 0);
  PostMessageW(w, WM_LBUTTONUP, 0, MAKELPARAM(300, 3));
  ASSERT_TRUE(PumpUntil([&] { return !button.IsHovered(); }, 5000));
  ReleaseCapture();
}

// ---------------------------------------------------------------------------
// The combo box.
TEST_F(Controls, TheComboShowsWhiteOnBlackInItsFieldAndItsList) {
  CTarvCombo combo(0, 0);
  EXPECT_EQ(combo.BackgroundColor(), 0x000000u);
  EXPECT_EQ(combo.TextColor(), 0xFFFFFFu);
  ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWN | WS_VSCROLL, CRect(250, 10, 420, 200), parent, 108));
  for (const wchar_t* text : {L"WWWWWWWW", L"Gaming", L"General"}) combo.AddString(text);
  combo.SetCurSel(0);
  Paint(combo.GetSafeHwnd());
  HWND edit = FindWindowExW(combo.GetSafeHwnd(), nullptr, L"Edit", nullptr);
  ASSERT_NE(edit, nullptr);
  Paint(edit);
  RECT field;
  GetClientRect(edit, &field);
  zephtest::WindowPixels inField(edit);
  EXPECT_GT(inField.Count(RGB(0, 0, 0), field).first, 0);
  EXPECT_GT(inField.Count(RGB(255, 255, 255), field).first, 0);
  combo.ShowDropDown(TRUE);
  PumpMessages();
  COMBOBOXINFO info{};
  info.cbSize = sizeof info;
  ASSERT_TRUE(GetComboBoxInfo(combo.GetSafeHwnd(), &info));
  ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(info.hwndList) != FALSE; }));
  Paint(info.hwndList);
  RECT listRect;
  GetClientRect(info.hwndList, &listRect);
  zephtest::WindowPixels inList(info.hwndList);
  // The selected row is highlighted; the other rows are white on black.
  const RECT lower{0, listRect.bottom / 2, listRect.right, listRect.bottom};
  EXPECT_GT(inList.Count(RGB(0, 0, 0), lower).first, 0);
  EXPECT_GT(inList.Count(RGB(255, 255, 255), listRect).first, 0);
  combo.ShowDropDown(FALSE);
  PumpMessages();
}

TEST_F(Controls, RemovingAnEntryFromTheCombo) {
  CTarvCombo combo;
  ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, CRect(250, 220, 420, 300), parent, 109));
  auto fill = [&] {
    combo.ResetContent();
    for (const wchar_t* text : {L"Gaming", L"General", L"Productivity"}) combo.AddString(text);
  };
  fill();
  combo.SetCurSel(1);
  // Not in the list: true, the selection stays.
  EXPECT_TRUE(combo.RemoveString(L"Office"));
  EXPECT_EQ(combo.GetCount(), 3);
  EXPECT_EQ(combo.GetCurSel(), 1);
  // Another entry: false.
  EXPECT_FALSE(combo.RemoveString(L"Productivity"));
  EXPECT_EQ(combo.GetCount(), 2);
  EXPECT_EQ(combo.GetCurSel(), 1);
  // The selected entry: true, entry 0 selected.
  EXPECT_TRUE(combo.RemoveString(L"General"));
  EXPECT_EQ(combo.GetCount(), 1);
  EXPECT_EQ(combo.GetCurSel(), 0);
  CString text;
  combo.GetLBText(0, text);
  EXPECT_EQ(std::wstring(text), L"Gaming");
}

}  // namespace
