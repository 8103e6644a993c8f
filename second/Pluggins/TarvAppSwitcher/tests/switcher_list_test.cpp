// What the switcher lists, where it opens and how it grows.
#include "SwitcherFixture.h"
#include "SwitcherRules.h"

namespace {

using namespace zephtest;
using namespace switchertest;

TEST_F(SwitcherTest, ListsExactlyTheQualifyingWindowsInZOrder) {
  ChildProcess plain, windows;
  ASSERT_TRUE(StartTestWindows(plain, PlainWindows(), {L"n:No icon"}));
  ASSERT_TRUE(StartTestWindows(windows, IconWindows(),
                               {L"n:Alpha", L"n:Beta window", L"o:Owned by beta", L"t:Tool", L"h:Hidden",
                                L"n:Manager", L"n:Program", L"n:Program Manager 2", L"m:Minimised", L"n:Gamma"}));
  // Beta to the top: the list follows the Z order, not the order of creation.
  HWND beta = FindProcessWindow(windows.Pid(), L"Beta window");
  SetWindowPos(beta, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  const std::vector<std::wstring> expected =
      InZOrder(windows.Pid(), {L"Alpha", L"Beta window", L"Program Manager 2", L"Minimised", L"Gamma"});
  ASSERT_EQ(expected.size(), 5u);
  ASSERT_EQ(expected.front(), L"Beta window");

  ChildProcess switcher;
  HWND dialog = Start(switcher, L"", L"Application Switcher");
  ASSERT_NE(dialog, nullptr);
  RemoteList list(List(dialog), switcher.Pid());
  ASSERT_TRUE(list.Ok());
  EXPECT_EQ(list.Texts(), expected);
  EXPECT_EQ(list.Selected(), 0);
  EXPECT_TRUE(WaitFor([&] { return GetForegroundWindow() == dialog; }));
  EXPECT_TRUE(GetWindowLongW(dialog, GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_TRUE(GetWindowLongW(List(dialog), GWL_STYLE) & LVS_NOSCROLL);

  PressKey(VK_ESCAPE);
  EXPECT_TRUE(Ended(switcher));
}

TEST_F(SwitcherTest, TitleFromTheCommandLine) {
  ChildProcess windows;
  ASSERT_TRUE(StartTestWindows(windows, IconWindows(), {L"n:One", L"n:Two"}));
  const std::wstring longTitle(300, L'x');
  const struct {
    std::wstring arguments, title;
  } table[] = {
      {L"\"Quick switch\"", L"Quick switch"},
      {L"/  \"Quick switch\" ignored", L"Quick switch"},
      {L"-Switch", L"Switch"},
      {L"\"" + longTitle + L"\"", longTitle.substr(0, 254)},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(Narrow(row.arguments.substr(0, 40)));
    ChildProcess switcher;
    HWND dialog = Start(switcher, row.arguments, row.title);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(WindowText(dialog), row.title);
    PressKey(VK_ESCAPE);
    EXPECT_TRUE(Ended(switcher));
  }
}

TEST_F(SwitcherTest, OpensAtTheCursorInsideTheScreen) {
  ChildProcess windows;
  ASSERT_TRUE(StartTestWindows(windows, IconWindows(), {L"n:One@0,0,100,100", L"n:Two@0,0,100,100"}));
  const RECT work = ScreenArea();
  const POINT cursors[] = {{500, 400}, {work.left + 3, work.top + 3}, {work.right - 3, work.bottom - 3},
                           {work.left + 2, work.bottom - 2}};
  for (const POINT& cursor : cursors) {
    SCOPED_TRACE(testing::Message() << cursor.x << "," << cursor.y);
    SetCursorPos(cursor.x, cursor.y);
    ChildProcess switcher;
    HWND dialog = Start(switcher, L"", L"Application Switcher");
    ASSERT_NE(dialog, nullptr);
    const RECT r = WindowRect(dialog);
    const SIZE size = {r.right - r.left, r.bottom - r.top};
    POINT want = {cursor.x - size.cx / 6, cursor.y - size.cy / 6};
    if (want.x < work.left) want.x = work.left + 5;
    else if (want.x + size.cx > work.right) want.x = work.right - size.cx - 5;
    if (want.y < work.top) want.y = work.top + 5;
    else if (want.y + size.cy > work.bottom) want.y = work.bottom - size.cy - 5;
    EXPECT_EQ(r.left, want.x);
    EXPECT_EQ(r.top, want.y);
    PressKey(VK_ESCAPE);
    EXPECT_TRUE(Ended(switcher));
  }
}

TEST_F(SwitcherTest, OneQualifyingWindowEndsItAtOnce) {
  ChildProcess plain, windows;
  ASSERT_TRUE(StartTestWindows(plain, PlainWindows(), {L"n:No icon"}));
  ASSERT_TRUE(StartTestWindows(windows, IconWindows(), {L"n:Only one", L"t:Tool", L"n:Manager"}));
  ChildProcess switcher;
  ASSERT_TRUE(switcher.Start(SwitcherPath(), L"\"" + SwitcherPath() + L"\""));
  EXPECT_TRUE(Ended(switcher));
}

// The dialog as the switcher's resources make it, in the test process: its
// first size and the list's font, in which titles are measured.
class TemplateDialog {
 public:
  TemplateDialog() {
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    module_ = LoadLibraryExW(SwitcherPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (module_) dialog_ = CreateDialogParamW(module_, MAKEINTRESOURCEW(129), nullptr, Proc, 0);
  }
  ~TemplateDialog() {
    if (dialog_) DestroyWindow(dialog_);
    if (module_) FreeLibrary(module_);
  }
  bool Ok() const { return dialog_ != nullptr; }
  SIZE Size() const {
    const RECT r = WindowRect(dialog_);
    return {r.right - r.left, r.bottom - r.top};
  }
  int TitleWidth(const std::wstring& title) const {
    return static_cast<int>(
        SendMessageW(GetDlgItem(dialog_, 1001), LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(title.c_str())));
  }
  // A title of repeated letters just wider than `width` pixels.
  std::wstring TitleWiderThan(int width, wchar_t letter) const {
    std::wstring title;
    while (TitleWidth(title) <= width) title += letter;
    return title;
  }

 private:
  static INT_PTR CALLBACK Proc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }
  HMODULE module_ = nullptr;
  HWND dialog_ = nullptr;
};

TEST_F(SwitcherTest, GrowsWiderForEachWiderTitleAndTallerWhileTheListScrolls) {
  TemplateDialog measure;
  ASSERT_TRUE(measure.Ok());
  const std::wstring medium = measure.TitleWiderThan(280, L'm');  // at most 400: half minus 20
  const std::wstring narrow = L"Xi";  // not within "Program Manager"
  const std::wstring wide = measure.TitleWiderThan(480, L'W');    // over 400: half plus 20
  const int mediumWidth = measure.TitleWidth(medium), wideWidth = measure.TitleWidth(wide);
  ASSERT_LE(mediumWidth, 400);
  ASSERT_GT(wideWidth, 400);

  // Created last first, so the Z order lists medium, narrow, wide, then the
  // rest; twelve windows need more height than the dialog starts with.
  std::vector<std::wstring> windowArgs;
  for (int i = 9; i >= 1; --i) windowArgs.push_back(L"n:Window " + std::to_wstring(i));
  windowArgs.push_back(L"n:" + wide);
  windowArgs.push_back(L"n:" + narrow);
  windowArgs.push_back(L"n:" + medium);
  ChildProcess windows;
  ASSERT_TRUE(StartTestWindows(windows, IconWindows(), windowArgs));

  ChildProcess switcher;
  HWND dialog = Start(switcher, L"", L"Application Switcher");
  ASSERT_NE(dialog, nullptr);
  RemoteList list(List(dialog), switcher.Pid());
  ASSERT_EQ(list.Count(), 12);
  ASSERT_EQ(list.Text(0), medium);
  ASSERT_EQ(list.Text(2), wide);

  const SIZE first = measure.Size();
  const RECT r = WindowRect(dialog);
  EXPECT_EQ(r.right - r.left,
            first.cx + appswitcher::TitleGrowth(mediumWidth) + appswitcher::TitleGrowth(wideWidth));
  EXPECT_EQ(appswitcher::TitleGrowth(mediumWidth), mediumWidth / 2 - 20);
  EXPECT_EQ(appswitcher::TitleGrowth(wideWidth), wideWidth / 2 + 20);

  // 30 pixels at a time, until the list holds every item without scrolling
  // and its last row ends inside the client area (the list has the dialog's
  // outer size). While it scrolls, its column (as wide as the list)
  // overflows the client width beside the vertical scroll bar, so a
  // horizontal one takes height too.
  const RECT item = list.ItemRect(0);
  const int rows = 12 * (item.bottom - item.top);
  RECT client = {};
  GetClientRect(dialog, &client);
  const int frame = (r.bottom - r.top) - client.bottom;
  int height = first.cy;
  while (height < rows + GetSystemMetrics(SM_CYHSCROLL) || height - frame < rows) height += 30;
  EXPECT_EQ(r.bottom - r.top, height);
  PressKey(VK_ESCAPE);
  EXPECT_TRUE(Ended(switcher));
}

// What the screen shows of a rectangle, read once.
class ScreenShot {
 public:
  explicit ScreenShot(const RECT& area) : area_(area) {
    const int width = area.right - area.left, height = area.bottom - area.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap) {
      HGDIOBJ old = SelectObject(memory, bitmap);
      BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY);
      GdiFlush();
      const auto* first = static_cast<const DWORD*>(bits);
      pixels_.assign(first, first + static_cast<size_t>(width) * height);
      SelectObject(memory, old);
      DeleteObject(bitmap);
    }
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
  }
  bool Ok() const { return !pixels_.empty(); }
  // The first and last lines, relative to `rect`'s top, that hold text-dark
  // pixels within `rect` (screen coordinates, clipped to the shot); {-1, -1}
  // when none does.
  std::pair<int, int> InkLines(const RECT& rect) const {
    std::pair<int, int> lines = {-1, -1};
    const int width = area_.right - area_.left;
    for (int y = std::max(rect.top, area_.top); y < std::min(rect.bottom, area_.bottom); ++y)
      for (int x = std::max(rect.left, area_.left); x < std::min(rect.right, area_.right); ++x) {
        const DWORD p = pixels_[static_cast<size_t>(y - area_.top) * width + (x - area_.left)];
        if ((p & 0xFF) < 96 && ((p >> 8) & 0xFF) < 96 && ((p >> 16) & 0xFF) < 96) {
          if (lines.first < 0) lines.first = y - rect.top;
          lines.second = y - rect.top;
          break;
        }
      }
    return lines;
  }

 private:
  RECT area_;
  std::vector<DWORD> pixels_;
};

// Every listed window shows whole: the last row ends inside the dialog's
// client area, and on the screen its title stands as high as the row above
// it (the first row is selected, in other colours).
TEST_F(SwitcherTest, TheLastRowShowsWhole) {
  for (int count : {3, 8}) {
    SCOPED_TRACE(count);
    std::vector<std::wstring> windowArgs;
    for (int i = count; i >= 1; --i) windowArgs.push_back(L"n:Window " + std::to_wstring(i));
    ChildProcess windows;
    ASSERT_TRUE(StartTestWindows(windows, IconWindows(), windowArgs));
    ChildProcess switcher;
    HWND dialog = Start(switcher, L"", L"Application Switcher");
    ASSERT_NE(dialog, nullptr);
    RemoteList list(List(dialog), switcher.Pid());
    ASSERT_EQ(list.Count(), count);
    // The key below goes to the foreground window: on a busy machine the
    // windows just started can still be in front when the list has focus.
    ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == dialog; }));
    UpdateWindow(dialog);
    RedrawWindow(List(dialog), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);

    RECT client = {};
    GetClientRect(dialog, &client);
    MapWindowPoints(dialog, nullptr, reinterpret_cast<POINT*>(&client), 2);
    const RECT last = list.ItemRect(count - 1), above = list.ItemRect(count - 2);
    EXPECT_LE(last.bottom, client.bottom) << "the last row hangs below the client area";

    // The label part of each row: right of its 32-pixel icon.
    auto label = [](RECT row) {
      row.left += 40;
      return row;
    };
    // The switcher paints on its own thread, after the redraw asked of it
    // from here has returned: the screen is read until both titles stand
    // (or the wait ends, and the last reading is judged).
    std::pair<int, int> aboveInk, lastInk;
    bool shotOk = false;
    WaitFor([&] {
      const ScreenShot shot(client);
      shotOk = shot.Ok();
      if (!shotOk) return false;
      aboveInk = shot.InkLines(label(above));
      lastInk = shot.InkLines(label(last));
      return aboveInk.first >= 0 && lastInk == aboveInk;
    });
    ASSERT_TRUE(shotOk);
    ASSERT_GE(aboveInk.first, 0) << "no title drawn in the row above the last";
    EXPECT_EQ(lastInk, aboveInk) << "the last title is not drawn as the one above it";
    PressKey(VK_ESCAPE);
    EXPECT_TRUE(Ended(switcher));
  }
}

// More windows than the screen holds: the dialog grows past the screen until
// the list holds them all, and opens with every one listed.
TEST_F(SwitcherTest, MoreWindowsThanTheScreenHoldsAreAllListed) {
  std::vector<std::wstring> windowArgs;
  for (int i = 1; i <= 45; ++i) windowArgs.push_back(L"n:Window " + std::to_wstring(i) + L"@600,400,200,100");
  ChildProcess windows;
  ASSERT_TRUE(StartTestWindows(windows, IconWindows(), windowArgs));
  ChildProcess switcher;
  HWND dialog = Start(switcher, L"", L"Application Switcher");
  ASSERT_NE(dialog, nullptr);
  RemoteList list(List(dialog), switcher.Pid());
  EXPECT_EQ(list.Count(), 45);
  const RECT r = WindowRect(dialog);
  EXPECT_GT(r.bottom - r.top, ScreenArea().bottom - ScreenArea().top);
  PressKey(VK_ESCAPE);
  EXPECT_TRUE(Ended(switcher));
}

}  // namespace
