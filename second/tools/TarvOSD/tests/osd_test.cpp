// TarvOSD.dll as its caller links it: the window of a message, its place,
// its fade on the real clock, the messages that close it, its pictures and
// pixels, and the library's exports.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "DesktopKit.h"
#include "KeyHook.h"
#include "OsdTestKit.h"
#include "TarvOSD.h"
#include "TestSupport.h"
#include "WindowPixels.h"

using namespace zephtest;

namespace {

constexpr wchar_t kClass[] = L"TARVOSDMODELEX";
constexpr wchar_t kInstallKey[] = L"SOFTWARE\\Tarvello\\VERIDE5";

using osdtest::Opacity;
HWND Osd() { return osdtest::FindOsd(); }

bool ClassRegistered(HMODULE module) {
  WNDCLASSEXW wc{sizeof wc};
  return GetClassInfoExW(module, kClass, &wc) != FALSE;
}

void CloseOsd() {
  if (HWND window = Osd()) SendMessageW(window, 0, 0, 0);
}

std::wstring Fixture(const wchar_t* name) { return TestDir() + L"tarvosd_fixtures\\" + name; }

void CopyFixtures(const std::wstring& folder) {
  CreateDirectoryW(folder.c_str(), nullptr);
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW(Fixture(L"*.png").c_str(), &found);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  do {
    CopyFileW(Fixture(found.cFileName).c_str(), (folder + found.cFileName).c_str(), FALSE);
  } while (FindNextFileW(find, &found));
  FindClose(find);
}

// The settings file and its "IniLocation", set once and kept for the
// rest of the program (the library remembers the first path it reads).
class Installation {
 public:
  static Installation& Get() {
    static Installation installation;
    return installation;
  }
  std::wstring Images() const { return dir_.Path() + L"images\\"; }
  void WriteSettings(bool trailingBackslash) {
    std::wstring folder = Images();
    if (!trailingBackslash) folder.pop_back();
    const std::wstring text = L"[Paths]\r\nImagesFilePath=" + folder + L"\r\n";
    HANDLE file = CreateFileW(settings_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    const std::string bytes = Narrow(text);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
  }

 private:
  Installation() : settings_(dir_.Path() + L"settings.ini"), value_(HKEY_LOCAL_MACHINE, kInstallKey, L"IniLocation") {
    CopyFixtures(Images());
    WriteSettings(false);
    value_.SetString(settings_);
  }
  TempDir dir_;
  std::wstring settings_;
  RegValueGuard value_;
};

// The work area as this process sees it, put back afterwards.
class WorkArea {
 public:
  explicit WorkArea(RECT area) {
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &saved_, 0);
    Set(area);
  }
  ~WorkArea() { SystemParametersInfoW(SPI_SETWORKAREA, 0, &saved_, 0); }
  static void Set(RECT area) { SystemParametersInfoW(SPI_SETWORKAREA, 0, &area, 0); }

 private:
  RECT saved_{};
};

// Dispatches this thread's messages until the condition holds (true) or
// time is up; `onTick` sees each fade tick of the display after dispatch.
bool Pump(const std::function<bool()>& done, const std::function<void()>& onTick = nullptr) {
  const ULONGLONG end = GetTickCount64() + kLongWaitMs;
  while (!done()) {
    if (GetTickCount64() > end) return false;
    MSG msg;
    if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
      continue;
    }
    const bool tick = msg.message == WM_TIMER && msg.wParam == 300 && msg.hwnd && msg.hwnd == Osd();
    DispatchMessageW(&msg);
    if (tick && onTick) onTick();
  }
  return true;
}

SIZE MeasureText(const wchar_t* text, int height) {
  HDC dc = GetDC(nullptr);
  HFONT font = CreateFontW(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, L"Arial");
  HGDIOBJ old = SelectObject(dc, font);
  RECT r{};
  DrawTextW(dc, text, -1, &r, DT_SINGLELINE | DT_NOCLIP | DT_CALCRECT | DT_NOPREFIX);
  SelectObject(dc, old);
  DeleteObject(font);
  ReleaseDC(nullptr, dc);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

using Pixels = WindowPixels;

constexpr COLORREF kRed = RGB(255, 0, 0), kBlue = RGB(0, 0, 255), kGreen = RGB(0, 255, 0),
                   kYellow = RGB(255, 255, 0), kGrey = RGB(128, 128, 128), kWhite = RGB(255, 255, 255),
                   kBlack = RGB(0, 0, 0);

class OsdTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(GetForegroundWindow(), focus_.Handle()); }
  void TearDown() override {
    CloseOsd();
    focus_.Pump();
  }
  FocusWindow focus_;
  WorkArea work_{RECT{0, 0, 1920, 1080}};
  CTarvOSD osd_;
};

// The images folder: "Images\" beside the program while no settings file
// is named, then the configured folder once "IniLocation" is added, with or
// without its trailing backslash.
TEST_F(OsdTest, PicturesComeFromTheImagesFolder) {
  const std::wstring beside = TestDir() + L"Images\\";
  CopyFixtures(beside);
  CopyFileW(Fixture(L"picture_blue.png").c_str(), (beside + L"picture.png").c_str(), FALSE);
  {
    RegValueGuard absent(HKEY_LOCAL_MACHINE, kInstallKey, L"IniLocation");
    absent.Delete();
  }
  const SIZE text = MeasureText(L"Battery", 30);
  // Short text, no meter: the picture 20 above the text, centred.
  const int pictureBottom = 212 - 16 - text.cy - 20 - 20;
  auto pictureColour = [&] {
    Pixels pixels(Osd());
    return pixels.At(138, pictureBottom - 20);
  };
  osd_.DisplayMessage(L"Battery", L"", L"picture.png", L"Arial", 30, L"", 3, nullptr);
  EXPECT_EQ(pictureColour(), kBlue);
  CloseOsd();

  Installation& install = Installation::Get();
  osd_.DisplayMessage(L"Battery", L"", L"picture.png", L"Arial", 30, L"", 3, nullptr);
  EXPECT_EQ(pictureColour(), kRed);
  CloseOsd();
  install.WriteSettings(true);
  osd_.DisplayMessage(L"Battery", L"", L"picture.png", L"Arial", 30, L"", 3, nullptr);
  EXPECT_EQ(pictureColour(), kRed);

  // The same name in other letter case is not loaded again: a file replaced
  // meanwhile keeps its old colour. Another name is loaded.
  CopyFileW(Fixture(L"picture_blue.png").c_str(), (install.Images() + L"picture.png").c_str(), FALSE);
  osd_.DisplayMessage(L"Battery", L"", L"PICTURE.PNG", L"Arial", 30, L"", 3, nullptr);
  EXPECT_EQ(pictureColour(), kRed);
  osd_.DisplayMessage(L"Battery", L"", L"picture_blue.png", L"Arial", 30, L"", 3, nullptr);
  EXPECT_EQ(pictureColour(), kBlue);
  CopyFileW(Fixture(L"picture.png").c_str(), (install.Images() + L"picture.png").c_str(), FALSE);

  // A missing file draws nothing and the text still shows.
  osd_.DisplayMessage(L"Battery", L"", L"missing.png", L"Arial", 30, L"", 3, nullptr);
  EXPECT_EQ(pictureColour(), kBlack);
  const RECT textRect{20, 212 - 16 - text.cy, 256, 212 - 16};
  EXPECT_GT(Pixels(Osd()).Count(kWhite, textRect).first, 0);
  CloseOsd();
  RemoveTree(beside);
}

TEST_F(OsdTest, TheMessageWindow) {
  Installation::Get();
  osd_.Display(L"Hello");
  const HWND window = Osd();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(WindowText(window), kClass);
  std::vector<HWND> all;
  EnumWindows([](HWND w, LPARAM p) {
    wchar_t name[64] = {};
    GetClassNameW(w, name, 64);
    if (wcscmp(name, kClass) == 0) reinterpret_cast<std::vector<HWND>*>(p)->push_back(w);
    return TRUE;
  }, reinterpret_cast<LPARAM>(&all));
  EXPECT_EQ(all.size(), 1u);
  // The class belongs to the program, not to the library.
  EXPECT_TRUE(ClassRegistered(GetModuleHandleW(nullptr)));
  EXPECT_FALSE(ClassRegistered(GetModuleHandleW(L"TarvOSD.dll")));
  const LONG_PTR ex = GetWindowLongPtrW(window, GWL_EXSTYLE), style = GetWindowLongPtrW(window, GWL_STYLE);
  EXPECT_EQ(ex & (WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT | WS_EX_TOPMOST),
            WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT | WS_EX_TOPMOST);
  EXPECT_EQ(style & (WS_POPUP | WS_VISIBLE | WS_CHILD | WS_CAPTION), WS_POPUP | WS_VISIBLE);
  EXPECT_EQ(GetForegroundWindow(), focus_.Handle());
  EXPECT_EQ(Opacity(window), 125);
  const RECT r = WindowRect(window);
  EXPECT_EQ(r.right - r.left, 276);
  EXPECT_EQ(r.bottom - r.top, 212);
  EXPECT_EQ(r.left, 822);
  EXPECT_EQ(r.top, 781);

  // The rounded region: corner ellipse (276 + 212) / 16 = 30 pixels.
  HRGN region = CreateRectRgn(0, 0, 0, 0);
  ASSERT_NE(GetWindowRgn(window, region), ERROR);
  RECT box, expected;
  GetRgnBox(region, &box);
  HRGN rounded = CreateRoundRectRgn(0, 0, 276, 212, 30, 30);
  GetRgnBox(rounded, &expected);
  DeleteObject(rounded);
  EXPECT_TRUE(EqualRect(&box, &expected));
  // Corners of a 30-pixel ellipse: (4, 4) lies outside it, (6, 6) inside.
  EXPECT_FALSE(PtInRegion(region, 4, 4));
  EXPECT_TRUE(PtInRegion(region, 6, 6));
  EXPECT_FALSE(PtInRegion(region, 1, 1));
  EXPECT_FALSE(PtInRegion(region, 274, 210));
  EXPECT_TRUE(PtInRegion(region, 15, 0));
  EXPECT_TRUE(PtInRegion(region, 138, 106));
  DeleteObject(region);

  // Null texts count as empty.
  osd_.DisplayMessage(nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr);
  osd_.DisplayMessage(0, 0, nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr);
  osd_.DisplayMessage(1, 2, CString(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0,
                      nullptr, 0, nullptr);
  EXPECT_EQ(Osd(), window);
}

TEST_F(OsdTest, PlacementByPosition) {
  Installation::Get();
  const RECT screen{0, 0, 1920, 1080}, shifted{100, 50, 1700, 1000};
  const struct {
    int position;
    RECT work;
    POINT at;
    SIZE size;
  } cases[] = {
      {0, screen, {822, 781}, {276, 212}},  {1, screen, {822, 390}, {276, 212}},
      {2, screen, {822, 116}, {276, 212}},  {3, screen, {27, 390}, {276, 212}},
      {4, screen, {1479, 390}, {276, 212}}, {7, screen, {822, 0}, {276, 212}},
      // 1600 wide: 90 % of the size; the left edge subtracted, not added.
      {0, shifted, {676, 729}, {248, 190}},
  };
  for (const auto& c : cases) {
    WorkArea::Set(c.work);
    osd_.DisplayMessage(L"Placed", L"", L"", L"Arial", 30, L"", c.position, nullptr);
    const RECT r = WindowRect(Osd());
    EXPECT_EQ(r.left, c.at.x) << c.position;
    EXPECT_EQ(r.top, c.at.y) << c.position;
    EXPECT_EQ(r.right - r.left, c.size.cx) << c.position;
    EXPECT_EQ(r.bottom - r.top, c.size.cy) << c.position;
  }
}

// On the real clock: the display time is at least three seconds; then each
// tick of the loop lowers the opacity by 3 and the 39th closes.
TEST_F(OsdTest, FadesOutAfterThreeSeconds) {
  Installation::Get();
  const ULONGLONG shown = GetTickCount64();
  osd_.Display(L"Fading");
  const HWND window = Osd();
  ASSERT_NE(window, nullptr);
  std::vector<int> opacities;
  ULONGLONG fadeStart = 0;
  int fadeTicks = 0;
  ASSERT_TRUE(Pump([&] { return !IsWindow(window); }, [&] {
    const int opacity = IsWindow(window) ? Opacity(window) : -1;
    if (opacity == 125) return;
    if (!fadeStart) fadeStart = GetTickCount64();
    ++fadeTicks;
    if (opacity >= 0) opacities.push_back(opacity);
  }));
  EXPECT_GE(fadeStart - shown, 3000u);
  EXPECT_EQ(fadeTicks, 39);
  ASSERT_EQ(opacities.size(), 38u);
  EXPECT_EQ(opacities.front(), 122);
  EXPECT_EQ(opacities.back(), 11);
  EXPECT_EQ(Osd(), nullptr);
  EXPECT_FALSE(ClassRegistered(GetModuleHandleW(nullptr)));

  // The next call builds everything anew.
  osd_.Display(L"Again");
  ASSERT_NE(Osd(), nullptr);
  EXPECT_EQ(Opacity(Osd()), 125);
  EXPECT_TRUE(ClassRegistered(GetModuleHandleW(nullptr)));
}

TEST_F(OsdTest, ACallWhileFadingShowsAgainForAnotherThreeSeconds) {
  Installation::Get();
  osd_.Display(L"First");
  const HWND window = Osd();
  ASSERT_TRUE(Pump([&] { return Opacity(window) < 125; }));
  const ULONGLONG again = GetTickCount64();
  osd_.Display(L"Second");
  EXPECT_EQ(Osd(), window);
  EXPECT_EQ(Opacity(window), 125);
  ASSERT_TRUE(Pump([&] { return Opacity(window) < 125; }));
  EXPECT_GE(GetTickCount64() - again, 3000u);
  EXPECT_EQ(Opacity(window), 122);
}

TEST_F(OsdTest, CloseMessagesEndItAtOnce) {
  Installation::Get();
  const struct {
    UINT message;
    WPARAM wParam;
    bool closes;
  } cases[] = {{0, 0, true}, {WM_COMMAND, 10, true}, {WM_COMMAND, 11, false}, {WM_COMMAND, MAKEWPARAM(10, 1), false}};
  for (const auto& c : cases) {
    osd_.Display(L"Close me");
    const HWND window = Osd();
    ASSERT_NE(window, nullptr);
    SendMessageW(window, c.message, c.wParam, 0);
    EXPECT_EQ(IsWindow(window) == FALSE, c.closes) << c.message << " " << c.wParam;
    EXPECT_EQ(ClassRegistered(GetModuleHandleW(nullptr)), !c.closes) << c.message << " " << c.wParam;
    CloseOsd();
  }
  // Closed from outside, the window is made again at the next call.
  osd_.Display(L"Closed by another");
  SendMessageW(Osd(), WM_CLOSE, 0, 0);
  EXPECT_EQ(Osd(), nullptr);
  osd_.Display(L"Back");
  ASSERT_NE(Osd(), nullptr);
  EXPECT_TRUE(IsWindowVisible(Osd()));
}

// A meter of 3 out of 10 between the picture and the text: every part in
// its own rectangle in its fixture colour, the segments touching, the
// sub-text nowhere.
TEST_F(OsdTest, PixelsOfAMeterMessage) {
  Installation::Get();
  const SIZE text = MeasureText(L"Battery low", 30);
  ASSERT_LT(text.cx, 236);
  osd_.DisplayMessage(3, 10, L"Battery low", L"SUBTEXT SUBTEXT", L"picture.png", L"Arial", 30, L"RGB(255,255,255)", 3,
                      nullptr);
  const HWND window = Osd();
  ASSERT_NE(window, nullptr);
  const Pixels pixels(window);
  ASSERT_EQ(pixels.Width(), 276);
  const RECT textRect{20, 196 - text.cy, 256, 196};
  const int meterY = 196 - text.cy - 16 - 20, meterTop = meterY - 10;
  const RECT pictureRect{108, meterY - 60, 168, meterY - 20};
  const RECT meterRect{38, meterTop, 238, meterTop + 16};

  // Text pixels only in the text rectangle: nothing of the sub-text.
  const auto white = pixels.Count(kWhite, textRect);
  EXPECT_GT(white.first, 20);
  EXPECT_EQ(white.second, 0);
  EXPECT_EQ(pixels.Count(kRed, pictureRect).second, 0);
  EXPECT_EQ(pixels.Count(kRed, pictureRect).first, 60 * 40);
  EXPECT_EQ(pixels.Count(kGrey, meterRect).second, 0);
  // Left, middle, not-full end: 12 pixels each from the meter's left edge.
  const int middle = meterTop + 8;
  const COLORREF expected[] = {kGreen, kBlue, kYellow};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(pixels.At(38 + 12 * i, middle), expected[i]) << i;
    EXPECT_EQ(pixels.At(38 + 12 * i + 11, middle), expected[i]) << i;
  }
  EXPECT_EQ(pixels.At(38 + 36, middle), kGrey);
  EXPECT_EQ(pixels.At(237, middle), kGrey);
  EXPECT_EQ(pixels.At(238, middle), kBlack);
  EXPECT_EQ(pixels.At(10, 10), kBlack);
}

// The custom meter draws the pictures it is given; a background wider than
// the window is drawn at 70 % from a third of the difference.
TEST_F(OsdTest, PixelsOfACustomMeter) {
  Installation::Get();
  const SIZE text = MeasureText(L"Level", 30);
  const int meterTop = 196 - text.cy - 16 - 20 - 10, middle = meterTop + 8;
  osd_.DisplayMessage(2, 2, CString(L""), L"alt_empty.png", L"alt_left.png", L"alt_middle.png", L"alt_full.png",
                      L"alt_notfull.png", L"Level", L"", L"Arial", 30, L"", 3, nullptr);
  {
    const Pixels pixels(Osd());
    // Left and full end, 10 pixels each, on the 180-pixel background at 48.
    EXPECT_EQ(pixels.At(48, middle), RGB(255, 0, 255));
    EXPECT_EQ(pixels.At(57, middle), RGB(255, 0, 255));
    EXPECT_EQ(pixels.At(58, middle), RGB(255, 128, 0));
    EXPECT_EQ(pixels.At(67, middle), RGB(255, 128, 0));
    EXPECT_EQ(pixels.At(68, middle), RGB(64, 64, 64));
    EXPECT_EQ(pixels.At(227, middle), RGB(64, 64, 64));
    EXPECT_EQ(pixels.At(228, middle), kBlack);
  }
  osd_.DisplayMessage(0, 5, CString(L""), L"wide_meter.png", L"", L"", L"", L"", L"Level", L"", L"Arial", 30, L"", 3,
                      nullptr);
  const Pixels pixels(Osd());
  EXPECT_EQ(pixels.At(0, middle), RGB(96, 96, 96));
  EXPECT_EQ(pixels.At(274, middle), RGB(96, 96, 96));  // the region's last column
}

// A window that cannot be created: the call shows nothing and keeps
// nothing (here the class, taken by a window procedure that refuses to
// create, goes too); the next call builds the display.
LRESULT CALLBACK RefuseCreation(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return message == WM_NCCREATE ? FALSE : DefWindowProcW(window, message, wParam, lParam);
}

TEST_F(OsdTest, AWindowThatCannotBeCreatedIsTriedAgain) {
  Installation::Get();
  WNDCLASSEXW wc{sizeof wc};
  wc.lpfnWndProc = RefuseCreation;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kClass;
  ASSERT_NE(RegisterClassExW(&wc), 0);
  osd_.Display(L"Nowhere");
  EXPECT_EQ(Osd(), nullptr);
  EXPECT_FALSE(ClassRegistered(GetModuleHandleW(nullptr)));
  osd_.Display(L"Here");
  ASSERT_NE(Osd(), nullptr);
  EXPECT_EQ(Opacity(Osd()), 125);
}

TEST(OsdExportsTest, OnlyTheInterfaceIsExported) {
  const HMODULE module = GetModuleHandleW(L"TarvOSD.dll");
  ASSERT_NE(module, nullptr);
  const auto* base = reinterpret_cast<const BYTE*>(module);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
  const auto& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
  const auto* names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
  std::set<std::string> found;
  for (DWORD i = 0; i < exports->NumberOfNames; ++i) found.insert(reinterpret_cast<const char*>(base + names[i]));
  const std::set<std::string> expected = {
      "_ZN8CTarvOSDC1Ev",  // the constructor, complete and base object
      "_ZN8CTarvOSDC2Ev",
      "_ZN8CTarvOSDaSERKS_",
      "_ZN8CTarvOSD7DisplayEPKw",
      "_ZN8CTarvOSD14DisplayMessageEPKwS1_S1_S1_iS1_iPN10velmarisii9IEventMgrE",
      "_ZN8CTarvOSD14DisplayMessageEiiPKwS1_S1_S1_iS1_iPN10velmarisii9IEventMgrE",
      "_ZN8CTarvOSD14DisplayMessageEii7CStringPKwS2_S2_S2_S2_S2_S2_S2_iS2_iPN10velmarisii9IEventMgrE",
      "_Z9fnTarvOSDv",
      "nTarvOSD",
  };
  EXPECT_EQ(found, expected);

  // By name, as a caller binds them.
  auto fn = reinterpret_cast<int (*)()>(reinterpret_cast<void*>(GetProcAddress(module, "_Z9fnTarvOSDv")));
  ASSERT_NE(fn, nullptr);
  EXPECT_EQ(fn(), 42);
  const int* n = reinterpret_cast<const int*>(GetProcAddress(module, "nTarvOSD"));
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(*n, 0);
  EXPECT_EQ(fnTarvOSD(), 42);
  CTarvOSD a, b;
  EXPECT_EQ(&(a = b), &a);
}

}  // namespace
