// Palette bitmaps, the bitmap window and the memory DC, in pixels: the
// palette a bitmap gets, stretched and transparent drawing, the files of
// the customisation folder, copies that own their handles, the bitmap
// window on the screen, and the memory DC's own text and visibility.
#include <gtest/gtest.h>

#include <vector>

#include "Canvas.h"
#include "Dib.h"
#include "TestSupport.h"
#include "resources.h"

using namespace ornwndtest;
using zephtest::TempDir;

namespace {

const COLORREF kRed = RGB(255, 0, 0), kGreen = RGB(0, 255, 0), kBlue = RGB(0, 0, 255),
               kMagenta = RGB(255, 0, 255), kWhite = RGB(255, 255, 255), kBlack = RGB(0, 0, 0);

COLORREF IndexedEntry(int i) { return RGB(i, 255 - i, 7); }

HINSTANCE Self() { return GetModuleHandleW(nullptr); }

std::vector<PALETTEENTRY> Entries(HPALETTE palette) {
  std::vector<PALETTEENTRY> entries(GetPaletteEntries(palette, 0, 0, nullptr));
  GetPaletteEntries(palette, 0, static_cast<UINT>(entries.size()), entries.data());
  return entries;
}

bool SameEntries(const std::vector<PALETTEENTRY>& a, const std::vector<PALETTEENTRY>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].peRed != b[i].peRed || a[i].peGreen != b[i].peGreen || a[i].peBlue != b[i].peBlue) return false;
  return true;
}

// The palette a TDib draws with: draw leaves it selected when asked to.
HPALETTE PaletteOf(TDib& dib, Canvas& canvas) {
  dib.draw(canvas.Dc(), RECT{0, 0, dib.getWidth(), dib.getHeight()}, FALSE);
  return static_cast<HPALETTE>(GetCurrentObject(canvas.Dc(), OBJ_PAL));
}

std::vector<PALETTEENTRY> Halftone() {
  HDC screen = GetDC(nullptr);
  HPALETTE halftone = CreateHalftonePalette(screen);
  ReleaseDC(nullptr, screen);
  auto entries = Entries(halftone);
  DeleteObject(halftone);
  return entries;
}

// Restores the folder and the switch of the customisation images.
class OemSettings {
 public:
  OemSettings() : folder_(TDib::GetImagesDir()), oem_(TDib::GetOEMSupport()) {}
  ~OemSettings() {
    TDib::SetImagesDir(folder_.c_str());
    TDib::SetOEMSupport(oem_);
  }

 private:
  std::wstring folder_;
  BOOL oem_;
};

TEST(DibTest, PaletteFromTheColourTableOrHalftone) {
  Canvas canvas(8, 8, kWhite);
  TDib indexed(Self(), kIndexedBitmap, FALSE, TRUE);  // an 8-bit DIB section
  EXPECT_EQ(indexed.getWidth(), 4);
  EXPECT_EQ(indexed.getHeight(), 4);
  const auto entries = Entries(PaletteOf(indexed, canvas));
  ASSERT_EQ(entries.size(), 256u);
  for (int i : {0, 5, 15, 200, 255}) {
    EXPECT_EQ(RGB(entries[i].peRed, entries[i].peGreen, entries[i].peBlue), IndexedEntry(i)) << i;
    EXPECT_EQ(entries[i].peFlags, 0);
  }
  EXPECT_EQ(canvas.At(1, 0), IndexedEntry(1));
  EXPECT_EQ(canvas.At(3, 3), IndexedEntry(15));

  const auto halftone = Halftone();
  TDib deep(Self(), kNormalBitmap, FALSE, TRUE);  // a 24-bit DIB section
  EXPECT_TRUE(SameEntries(Entries(PaletteOf(deep, canvas)), halftone));
  TDib device(Self(), kIndexedBitmap, FALSE, FALSE);  // no DIB section: no colour table to read
  EXPECT_TRUE(SameEntries(Entries(PaletteOf(device, canvas)), halftone));
  EXPECT_EQ(device.getWidth(), 4);
}

TEST(DibTest, StretchedAndTransparentDrawing) {
  TDib indexed(Self(), kIndexedBitmap, FALSE, TRUE);
  Canvas canvas(16, 16, kWhite);
  ASSERT_TRUE(indexed.draw(canvas.Dc(), RECT{0, 0, 8, 8}, TRUE));
  EXPECT_EQ(canvas.At(2, 0), IndexedEntry(1));
  EXPECT_EQ(canvas.At(7, 7), IndexedEntry(15));
  EXPECT_EQ(canvas.At(8, 8), kWhite);
  EXPECT_EQ(GetCurrentObject(canvas.Dc(), OBJ_PAL), GetStockObject(DEFAULT_PALETTE));  // restored

  canvas.Fill(kBlack);
  ASSERT_TRUE(indexed.drawTransparent(canvas.Dc(), RECT{4, 4, 12, 12}, IndexedEntry(5)));
  EXPECT_EQ(canvas.At(4, 4), IndexedEntry(0));
  EXPECT_EQ(canvas.At(6, 6), kBlack);  // entry 5 at (1, 1): left out
  EXPECT_EQ(canvas.At(8, 6), IndexedEntry(6));
  EXPECT_EQ(canvas.At(11, 11), IndexedEntry(15));
  EXPECT_EQ(canvas.At(3, 3), kBlack);
}

TEST(DibTest, FailedLoadsAreEmptyAndDrawNothing) {
  TempDir dir;
  TDib dib;
  EXPECT_FALSE(dib.loadResource(static_cast<HBITMAP>(nullptr)));
  EXPECT_FALSE(dib.loadResource((dir.Path() + L"missing.bmp").c_str(), FALSE, TRUE));
  EXPECT_FALSE(dib.loadResource(Self(), 999, FALSE, FALSE));
  EXPECT_EQ(dib.getWidth(), 0);
  Canvas canvas(4, 4, kWhite);
  dib.draw(canvas.Dc(), RECT{0, 0, 4, 4}, TRUE);
  dib.drawTransparent(canvas.Dc(), RECT{0, 0, 4, 4}, kWhite);
  EXPECT_RECT(canvas.Painted(kWhite), 0, 0, 0, 0);

  // A loaded file, and a file load that fails after it empties the object.
  const std::wstring file = dir.Path() + L"blue.bmp";
  ASSERT_TRUE(WriteBmp24(file, 5, 2, [](int, int) { return kBlue; }));
  ASSERT_TRUE(dib.loadResource(file.c_str(), FALSE, TRUE));
  EXPECT_EQ(dib.getWidth(), 5);
  EXPECT_FALSE(dib.loadResource((dir.Path() + L"missing.bmp").c_str(), FALSE, FALSE));
  EXPECT_EQ(dib.getWidth(), 0);
}

TEST(DibTest, CustomisationImagesReplaceResources) {
  OemSettings restore;
  TempDir dir;
  EXPECT_EQ(TDib::GetResourceFileFromId(kGreenBitmap, L".bmp"), CString());  // no folder
  TDib::SetImagesDir(dir.Path().c_str());
  TDib::SetOEMSupport(TRUE);
  EXPECT_TRUE(TDib::GetOEMSupport());
  EXPECT_EQ(std::wstring(TDib::GetImagesDir()), dir.Path());

  // No file yet: the module's own 3 x 3 bitmap.
  EXPECT_EQ(TDib::GetResourceFileFromId(kGreenBitmap, L".bmp"), CString());
  EXPECT_EQ(TDib(Self(), kGreenBitmap, FALSE, FALSE).getWidth(), 3);

  const std::wstring replacement = dir.Path() + std::to_wstring(kGreenBitmap) + L".bmp";
  ASSERT_TRUE(WriteBmp24(replacement, 5, 4, [](int, int) { return kBlue; }));
  EXPECT_EQ(std::wstring(TDib::GetResourceFileFromId(kGreenBitmap, L".bmp")), replacement);
  TDib replaced(Self(), kGreenBitmap, FALSE, TRUE);
  EXPECT_EQ(replaced.getWidth(), 5);
  Canvas canvas(5, 4, kWhite);
  replaced.draw(canvas.Dc(), RECT{0, 0, 5, 4}, TRUE);
  EXPECT_EQ(canvas.At(2, 2), kBlue);

  // Switched off, the file is not looked at.
  TDib::SetOEMSupport(FALSE);
  EXPECT_EQ(TDib(Self(), kGreenBitmap, FALSE, FALSE).getWidth(), 3);
  TDib::SetOEMSupport(TRUE);

  // A relative folder is looked for beside the library, the id directly
  // after its text.
  const std::wstring relative = L"ornwnd_dib_test_oem\\img";
  const std::wstring folder = zephtest::TestDir() + L"ornwnd_dib_test_oem\\";
  CreateDirectoryW(folder.c_str(), nullptr);
  const std::wstring besideLibrary = folder + L"img" + std::to_wstring(kGreenBitmap) + L".bmp";
  ASSERT_TRUE(WriteBmp24(besideLibrary, 7, 1, [](int, int) { return kRed; }));
  TDib::SetImagesDir(relative.c_str());
  EXPECT_EQ(std::wstring(TDib::GetResourceFileFromId(kGreenBitmap, L".bmp")), besideLibrary);
  EXPECT_EQ(TDib(Self(), kGreenBitmap, FALSE, FALSE).getWidth(), 7);
  EXPECT_EQ(TDib::GetResourceFileFromId(kNormalBitmap, L".bmp"), CString());
  zephtest::RemoveTree(folder);
}

TEST(DibTest, CopiesOwnTheirOwnBitmapAndPalette) {
  auto original = std::make_unique<TDib>(Self(), kIndexedBitmap, FALSE, TRUE);
  TDib copy(*original);
  TDib assigned(Self(), kNormalBitmap, FALSE, FALSE);
  assigned = *original;
  assigned = assigned;
  Canvas first(4, 4, kWhite), second(4, 4, kWhite);
  HPALETTE originalPalette = PaletteOf(*original, first);
  HPALETTE copyPalette = PaletteOf(copy, second);
  EXPECT_NE(originalPalette, copyPalette);
  original.reset();  // releases only its own handles
  for (TDib* dib : {&copy, &assigned}) {
    Canvas canvas(4, 4, kWhite);
    ASSERT_EQ(dib->getWidth(), 4);
    const auto entries = Entries(PaletteOf(*dib, canvas));
    ASSERT_EQ(entries.size(), 256u);
    EXPECT_EQ(RGB(entries[9].peRed, entries[9].peGreen, entries[9].peBlue), IndexedEntry(9));
    EXPECT_EQ(canvas.At(1, 2), IndexedEntry(9));
  }
  TDib empty;
  assigned = empty;
  EXPECT_EQ(assigned.getWidth(), 0);
}

// ---------------------------------------------------------------------------
const wchar_t kParentClass[] = L"OrnWndDibTestParent";
const wchar_t kChildClass[] = L"OrnWndDibTestChild";  // no background of its own

void RegisterClasses() {
  WNDCLASSW wc{};
  if (GetClassInfoW(Self(), kParentClass, &wc)) return;
  wc.lpfnWndProc = AfxWndProc;
  wc.hInstance = Self();
  wc.hbrBackground = CreateSolidBrush(kGreen);
  wc.lpszClassName = kParentClass;
  RegisterClassW(&wc);
  wc.hbrBackground = nullptr;
  wc.lpszClassName = kChildClass;
  RegisterClassW(&wc);
}

// What the screen shows at a point.
COLORREF OnScreen(int x, int y) {
  HDC screen = GetDC(nullptr);
  COLORREF c = GetPixel(screen, x, y);
  ReleaseDC(nullptr, screen);
  return c;
}

TEST(DibWndTest, TheParentShowsWhereTheBitmapIsMagenta) {
  RegisterClasses();
  TempDir dir;
  // Left half magenta, right half red.
  const std::wstring file = dir.Path() + L"keyed.bmp";
  ASSERT_TRUE(WriteBmp24(file, 8, 8, [](int x, int) { return x < 4 ? kMagenta : kRed; }));

  CWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, kParentClass, L"dib parent", WS_POPUP | WS_VISIBLE, 50, 60, 100, 80, nullptr,
                              nullptr));
  CDibWnd keyed, plain;
  ASSERT_TRUE(keyed.SetDib(file.c_str(), FALSE, FALSE, kMagenta));
  ASSERT_TRUE(plain.SetDib(file.c_str(), TRUE, FALSE, CDibWnd::kNoTransparency));
  ASSERT_TRUE(keyed.Create(kChildClass, L"", WS_VISIBLE, CRect(10, 10, 30, 30), &parent, 1));
  ASSERT_TRUE(plain.Create(kChildClass, L"", WS_VISIBLE, CRect(50, 10, 70, 30), &parent, 2));
  RedrawWindow(parent, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  GdiFlush();

  // The screen at the keyed window: the parent's green through the magenta
  // half, the bitmap's red beside it.
  const int keyedX = 50 + 10, plainX = 50 + 50, y = 60 + 10;
  EXPECT_TRUE(zephtest::WaitFor([&] { return OnScreen(keyedX + 6, y + 2) == kRed; }));
  EXPECT_EQ(OnScreen(keyedX + 1, y + 2), kGreen);
  EXPECT_EQ(OnScreen(keyedX + 3, y + 7), kGreen);
  EXPECT_EQ(OnScreen(keyedX + 4, y + 7), kRed);
  // Without a transparent colour the magenta shows.
  EXPECT_EQ(OnScreen(plainX + 1, y + 2), kMagenta);
  EXPECT_EQ(OnScreen(plainX + 6, y + 2), kRed);
  // Past the bitmap, the window leaves the parent's background.
  EXPECT_EQ(OnScreen(keyedX + 12, y + 12), kGreen);

  // A 24-bit bitmap has no colour table: halftone either way; palettes realise.
  EXPECT_FALSE(keyed.SetDib(static_cast<const wchar_t*>((dir.Path() + L"none.bmp").c_str()), FALSE, FALSE,
                            kMagenta));
  keyed.OnSetFocus();
  keyed.OnPaletteChanged(keyed.GetSafeHwnd());
  EXPECT_EQ(keyed.OnPaletteChanged(parent.GetSafeHwnd()), 0);
}

// ---------------------------------------------------------------------------
TEST(ImageDCTest, OwnBitmapMonochromeOrCompatible) {
  CImageDC mono(nullptr, 9, 5, TRUE);
  ASSERT_NE(mono.GetSafeHdc(), nullptr);
  EXPECT_EQ(mono.GetWidth(), 9);
  EXPECT_EQ(mono.GetHeight(), 5);
  BITMAP info{};
  GetObjectW(GetCurrentObject(mono, OBJ_BITMAP), sizeof(info), &info);
  EXPECT_EQ(info.bmBitsPixel, 1);
  EXPECT_EQ(info.bmWidth, 9);

  CImageDC colour;
  EXPECT_FALSE(colour.Init(nullptr, 4, 4, FALSE));  // a colour bitmap needs a reference
  HDC screenDc = GetDC(nullptr);
  CDC screen;
  screen.Attach(screenDc);
  ASSERT_TRUE(colour.Init(&screen, 4, 4, FALSE));
  GetObjectW(GetCurrentObject(colour, OBJ_BITMAP), sizeof(info), &info);
  EXPECT_EQ(info.bmBitsPixel, GetDeviceCaps(screenDc, BITSPIXEL));
  screen.Detach();
  ReleaseDC(nullptr, screenDc);

  // A second Init releases the first DC and bitmap.
  HDC firstDc = mono.GetSafeHdc();
  HGDIOBJ firstBitmap = GetCurrentObject(firstDc, OBJ_BITMAP);
  ASSERT_TRUE(mono.Init(nullptr, 3, 3, TRUE));
  EXPECT_EQ(GetObjectType(firstBitmap), 0u);
  HDC secondDc = mono.GetSafeHdc();
  HGDIOBJ secondBitmap = GetCurrentObject(secondDc, OBJ_BITMAP);
  {
    CImageDC gone(nullptr, 2, 2, TRUE);
    secondDc = gone.GetSafeHdc();
    secondBitmap = GetCurrentObject(secondDc, OBJ_BITMAP);
  }
  EXPECT_EQ(GetObjectType(secondBitmap), 0u);
  EXPECT_EQ(GetObjectType(secondDc), 0u);
}

TEST(ImageDCTest, TextAndVisibilityStayOnItsOwnBitmap) {
  // An attribute DC whose clipping shows nothing and whose position the
  // framework would otherwise move along.
  Canvas other(20, 20, kWhite);
  HRGN nowhere = CreateRectRgn(15, 15, 16, 16);
  SelectClipRgn(other.Dc(), nowhere);
  DeleteObject(nowhere);
  MoveToEx(other.Dc(), 3, 3, nullptr);

  Canvas target(40, 20, kWhite);
  CImageDC image;
  CDC reference;
  reference.Attach(target.Dc());
  ASSERT_TRUE(image.Init(&reference, 40, 20, FALSE));
  reference.Detach();
  image.FillSolidRect(CRect(0, 0, 40, 20), kWhite);
  image.SetAttribDC(other.Dc());
  SetTextAlign(image, TA_UPDATECP);
  MoveToEx(image, 1, 1, nullptr);

  EXPECT_TRUE(image.PtVisible(2, 2));
  EXPECT_TRUE(image.RectVisible(CRect(0, 0, 4, 4)));
  ASSERT_TRUE(image.TextOut(0, 0, CString(L"W")));
  CRect box(0, 0, 40, 20);
  image.DrawText(CString(L"W"), &box, DT_SINGLELINE);
  POINT at{};
  GetCurrentPositionEx(other.Dc(), &at);
  EXPECT_EQ(at.x, 3);  // the attribute DC's position was left alone
  // The text went into the image's bitmap.
  Canvas copy(40, 20, kWhite);
  BitBlt(copy.Dc(), 0, 0, 40, 20, image, 0, 0, SRCCOPY);
  EXPECT_FALSE(ornwndtest::SameRect(copy.Painted(kWhite), RECT{0, 0, 0, 0}));
  EXPECT_RECT(other.Painted(kWhite), 0, 0, 0, 0);

  // The framework's own DC asks the attribute DC and moves it along.
  CDC framework;
  framework.Attach(target.Dc());
  framework.SetAttribDC(other.Dc());
  EXPECT_FALSE(framework.PtVisible(2, 2));
  SetTextAlign(target.Dc(), TA_UPDATECP);
  MoveToEx(target.Dc(), 1, 1, nullptr);
  framework.TextOut(0, 0, CString(L"W"));
  GetCurrentPositionEx(other.Dc(), &at);
  EXPECT_GT(at.x, 1);
  EXPECT_NE(at.x, 3);
  framework.Detach();
  image.SetAttribDC(image.GetSafeHdc());
}

}  // namespace
