// "Cruise" in this host process, whose file is named VelmarisII.exe as the
// picture window's class lives in that module: SteadyScrollAction.dll loaded
// by name, a window of the test under the pointer recording the wheel
// notches it is posted, Wine's notepad scrolling, the picture window's
// place, shape and look on the screen, and its ends.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "CruiseHandler.h"
#include "DesktopKit.h"
#include "GuiApp.h"
#include "Handler.h"
#include "HostFakes.h"
#include "ProcAddress.h"
#include "TestSupport.h"
#include "WindowPixels.h"

namespace {

using pluggins::CCruiseHandler;
using velmarisii::ActionContext;
using velmarisii::IHandler;

constexpr COLORREF kGround = RGB(0, 160, 0);
constexpr COLORREF kArrow = RGB(40, 90, 200);
const wchar_t* const kName = L"QvBrantorCruiseWindow";

struct Notch {
  int delta;
  POINT at;
  double ms;
};

// The window under the pointer: solid green, recording posted notches.
class Ground {
 public:
  explicit Ground(RECT r) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"CruiseTestGround";
    wc.hbrBackground = CreateSolidBrush(kGround);
    RegisterClassW(&wc);
    window_ = CreateWindowExW(0, wc.lpszClassName, L"cruise ground", WS_POPUP | WS_VISIBLE, r.left, r.top,
                              r.right - r.left, r.bottom - r.top, nullptr, nullptr, wc.hInstance, this);
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    Front();
  }
  // Asked again while it waits: a request made while another window of
  // this process was going can be lost.
  void Front() {
    zephtest::PumpUntil([&] {
      SetForegroundWindow(window_);
      return GetForegroundWindow() == window_;
    });
    notches.clear();
  }
  ~Ground() { DestroyWindow(window_); }
  HWND Handle() const { return window_; }
  std::vector<Notch> notches;

 private:
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<Ground*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self && message == WM_MOUSEWHEEL) {
      self->notches.push_back({static_cast<short>(HIWORD(wParam)),
                               {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))},
                               zephtest::PreciseMs()});
      return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
  }
  HWND window_ = nullptr;
};

// The library as the event manager holds it: loaded by name, its handlers
// made through CreateMacro.
class CruiseLibrary {
 public:
  CruiseLibrary() : module_(LoadLibraryW((zephtest::ProductDir() + L"Pluggins\\SteadyScrollAction.dll").c_str())) {
    create_ = BindExport<velmarisii::PluginCreateMacro>(module_, "CreateMacro");
  }
  ~CruiseLibrary() {
    if (module_) FreeLibrary(module_);
  }
  HMODULE Module() const { return module_; }
  IHandler* Make() {
    velmarisii::IMacro* macro = create_ ? create_(L"Cruise") : nullptr;
    return macro ? dynamic_cast<IHandler*>(macro) : nullptr;
  }
  static void Destroy(IHandler* handler) { delete static_cast<velmarisii::IInterface*>(handler); }

 private:
  HMODULE module_;
  velmarisii::PluginCreateMacro create_ = nullptr;
};

HWND Picture() { return FindWindowW(kName, kName); }
bool Shown() { return Picture() && IsWindowVisible(Picture()); }
POINT Cursor() {
  POINT p{};
  GetCursorPos(&p);
  return p;
}

// One ground window for the suite: a shown window's end costs Wine a while.
class CruiseTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { s_ground = new Ground({100, 100, 500, 500}); }
  static void TearDownTestSuite() { delete s_ground; }
  void SetUp() override {
    s_ground->Front();
    ASSERT_TRUE(library_.Module());
    handler_ = library_.Make();
    ASSERT_TRUE(handler_);
  }
  void TearDown() override {
    CruiseLibrary::Destroy(handler_);
    EXPECT_FALSE(Shown());
  }
  int Press(IHandler* handler, const datalib::StringMap& parameters, int state = 1) {
    ActionContext context = plugtest::PressContext(&device_, nullptr, L"", state);
    context.parameters = parameters;
    return handler->Execute(&context);
  }
  int Release(IHandler* handler, int state = 2) {
    ActionContext context = plugtest::PressContext(&device_, nullptr, L"", state);
    return handler->Stop(&context);
  }
  // Notches the ground received over a measured span of cruising.
  std::pair<size_t, double> CruiseFor(Ground& ground, const datalib::StringMap& parameters, DWORD ms) {
    ground.notches.clear();
    const double started = zephtest::PreciseMs();
    EXPECT_EQ(Press(handler_, parameters), 1);
    zephtest::PumpFor(ms);
    EXPECT_EQ(Release(handler_), 1);
    const double span = zephtest::PreciseMs() - started;
    zephtest::PumpMessages();
    return {ground.notches.size(), span};
  }

  static Ground* s_ground;
  Ground& ground = *s_ground;
  CruiseLibrary library_;
  plugtest::FakeDevice device_;
  IHandler* handler_ = nullptr;
};

Ground* CruiseTest::s_ground = nullptr;

TEST(CruiseIntervalTest, TheSpeedTable) {
  const int expected[] = {164, 149, 133, 118, 102, 87, 71, 56, 40, 25};
  for (int speed = 1; speed <= 10; ++speed)
    EXPECT_EQ(CCruiseHandler::IntervalOf(speed, 25, 165), expected[speed - 1]) << speed;
  for (int outside : {0, 11, -3}) EXPECT_EQ(CCruiseHandler::IntervalOf(outside, 25, 165), 71) << outside;
  for (int speed = 1; speed <= 10; ++speed) EXPECT_EQ(CCruiseHandler::IntervalOf(speed, 50, 50), 50) << speed;
}

// One notch at once, then one per interval: never more than the span allows.
TEST_F(CruiseTest, NotchesAtTheIntervalOfTheSpeed) {
  SetCursorPos(300, 300);
  struct Case {
    const char* name;
    datalib::StringMap parameters;
    int interval;
  };
  const Case cases[] = {{"fastest", {{L"ElapsedTime", L"10"}}, 25},
                        {"absent", {}, 71},
                        {"out of range", {{L"ElapsedTime", L"11"}}, 71},
                        {"slowest", {{L"ElapsedTime", L"1"}}, 164},
                        {"bounds", {{L"ElapsedTime", L"1"}, {L"MinTime", L"50"}, {L"MaxTime", L"50"}}, 50}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [notches, span] = CruiseFor(ground, c.parameters, 700);
    EXPECT_LE(notches, static_cast<size_t>(span / c.interval) + 1) << span << " ms";
    EXPECT_GE(notches, static_cast<size_t>(span / c.interval / 8) + 1) << span << " ms";
  }
}

// The picture at the pointer: top-most, not activated, shaped by its
// non-white pixels, the pointer beside it; the target gets +120 at the
// press point at once; the release hides it and puts the pointer back.
TEST_F(CruiseTest, TheArrowShowsAtThePointerWhileCruising) {
  SetCursorPos(300, 300);
  ASSERT_EQ(Press(handler_, {{L"Up", L"1"}}), 1);
  ASSERT_TRUE(Shown());
  HWND picture = Picture();
  DWORD process = 0;
  GetWindowThreadProcessId(picture, &process);
  EXPECT_EQ(process, GetCurrentProcessId());
  EXPECT_TRUE(GetWindowLongW(picture, GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_EQ(GetForegroundWindow(), ground.Handle()) << "shown without activation";
  RECT r{};
  GetWindowRect(picture, &r);
  EXPECT_EQ(r.left, 291);
  EXPECT_EQ(r.top, 291);
  EXPECT_EQ(r.right - r.left, 18);
  EXPECT_EQ(r.bottom - r.top, 24);
  EXPECT_EQ(Cursor().x, 311);
  EXPECT_EQ(Cursor().y, 306);
  ASSERT_EQ(ground.notches.size(), 0u) << "posted, not sent";
  zephtest::PumpUntil([&] { return !ground.notches.empty(); });
  ASSERT_FALSE(ground.notches.empty());
  EXPECT_EQ(ground.notches[0].delta, 120);
  EXPECT_EQ(ground.notches[0].at.x, 300);
  EXPECT_EQ(ground.notches[0].at.y, 300);

  // The region: the arrow's pixels, not the white around it.
  HRGN region = CreateRectRgn(0, 0, 0, 0);
  ASSERT_NE(GetWindowRgn(picture, region), ERROR);
  RECT box{};
  GetRgnBox(region, &box);
  EXPECT_EQ(box.left, 0);  // the arrow head's base is the whole width
  EXPECT_EQ(box.top, 0);
  EXPECT_EQ(box.right, 18);
  EXPECT_EQ(box.bottom, 24);
  EXPECT_TRUE(PtInRegion(region, 8, 0));    // the arrow's tip
  EXPECT_FALSE(PtInRegion(region, 0, 0));   // white
  EXPECT_FALSE(PtInRegion(region, 3, 20));  // white beside the shaft
  EXPECT_TRUE(PtInRegion(region, 8, 20));   // the shaft
  DeleteObject(region);

  // On the screen: the blue arrow over the green ground, green where the
  // picture is white.
  ASSERT_TRUE(zephtest::PumpUntil([&] {
    zephtest::WindowPixels shot(ground.Handle(), zephtest::WindowPixels::FromScreen{});
    return shot.At(191 + 8, 191 + 12) == kArrow;
  }));
  zephtest::WindowPixels shot(ground.Handle(), zephtest::WindowPixels::FromScreen{});
  shot.Save(zephtest::TestDir() + L"pluggins_cruise_up.ppm");  // looked at: see the README
  EXPECT_EQ(shot.At(191 + 8, 191 + 0), RGB(0, 0, 0));
  EXPECT_EQ(shot.At(191 + 0, 191 + 0), kGround);
  EXPECT_EQ(shot.At(191 + 3, 191 + 20), kGround);
  EXPECT_EQ(shot.At(191 + 8, 191 + 20), kArrow);
  const auto [arrow, elsewhere] = shot.Count(kArrow, {191, 191, 209, 215});
  EXPECT_EQ(arrow, 130);
  EXPECT_EQ(elsewhere, 0);

  zephtest::PumpUntil([&] { return ground.notches.size() >= 3; });
  EXPECT_EQ(Release(handler_, 1), 0) << "a press is not a release";
  EXPECT_EQ(Release(handler_), 1);
  EXPECT_FALSE(Shown());
  EXPECT_EQ(Cursor().x, 300);
  EXPECT_EQ(Cursor().y, 300);
  const size_t ended = ground.notches.size();
  zephtest::PumpFor(300);
  EXPECT_EQ(ground.notches.size(), ended);

  // Downwards: the arrow ends at the foot of the square round the point.
  SetCursorPos(300, 300);
  ASSERT_EQ(Press(handler_, {{L"Up", L"0"}}), 1);
  GetWindowRect(Picture(), &r);
  EXPECT_EQ(r.left, 291);
  EXPECT_EQ(r.top, 285);
  zephtest::PumpUntil([&] { return ground.notches.size() > ended; });
  EXPECT_EQ(ground.notches.back().delta, -120);
  ASSERT_TRUE(zephtest::PumpUntil([&] {
    zephtest::WindowPixels down(ground.Handle(), zephtest::WindowPixels::FromScreen{});
    return down.At(191 + 8, 185 + 23) == RGB(0, 0, 0) && down.At(191 + 8, 185 + 2) == kArrow;
  }));
  zephtest::WindowPixels(ground.Handle(), zephtest::WindowPixels::FromScreen{})
      .Save(zephtest::TestDir() + L"pluggins_cruise_down.ppm");
  EXPECT_EQ(Release(handler_), 1);
  EXPECT_EQ(Press(handler_, {}, 2), 0) << "a release is not a press";
  EXPECT_FALSE(Shown());
}

// A click on the picture or Escape ends cruising early.
TEST_F(CruiseTest, AClickOrEscapeEndsIt) {
  struct Case {
    const char* name;
    void (*end)(HWND picture);
  };
  const Case cases[] = {
      {"click",
       [](HWND picture) {
         RECT r{};
         GetWindowRect(picture, &r);
         SetCursorPos(r.left + 8, r.top + 12);
         mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
         mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
       }},
      {"escape", [](HWND picture) { SendMessageW(picture, WM_CHAR, VK_ESCAPE, 0); }},
      {"device button", [](HWND picture) { SendMessageW(picture, WM_USER + 110, 0, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetCursorPos(300, 300);
    ASSERT_EQ(Press(handler_, {}), 1);
    SendMessageW(Picture(), WM_CHAR, 'a', 0);
    EXPECT_TRUE(Shown()) << "another character goes on";
    c.end(Picture());
    ASSERT_TRUE(zephtest::PumpUntil([] { return !Shown(); }));
    zephtest::PumpMessages();
    const size_t ended = ground.notches.size();
    zephtest::PumpFor(200);
    EXPECT_EQ(ground.notches.size(), ended);
    EXPECT_EQ(Release(handler_), 1);
  }
}

// Two buttons share one picture window; the second press while the first
// cruises is refused, the first goes on until its own release.
TEST_F(CruiseTest, TwoButtonsShareOneWindow) {
  SetCursorPos(300, 300);
  IHandler* second = library_.Make();
  ASSERT_EQ(Press(handler_, {{L"Up", L"1"}}), 1);
  HWND picture = Picture();
  EXPECT_EQ(Press(second, {{L"Up", L"0"}}), 0);
  EXPECT_EQ(Press(handler_, {{L"Up", L"1"}}), 0) << "already cruising";
  EXPECT_EQ(Release(second), 1);
  EXPECT_TRUE(Shown());
  const size_t before = ground.notches.size();
  zephtest::PumpUntil([&] { return ground.notches.size() >= before + 2; });
  for (size_t i = 0; i < ground.notches.size(); ++i) EXPECT_EQ(ground.notches[i].delta, 120) << i;
  EXPECT_EQ(Release(handler_), 1);
  EXPECT_FALSE(Shown());
  // The second one cruises on the same window now.
  ASSERT_EQ(Press(second, {{L"Up", L"0"}}), 1);
  EXPECT_EQ(Picture(), picture);
  CruiseLibrary::Destroy(second);
  EXPECT_FALSE(Shown()) << "its destruction ended it";
}

// A window of the class and name in another process (the newer line's) is
// not taken: the library makes its own.
TEST_F(CruiseTest, AnotherProcessesWindowOfTheClassIsNotUsed) {
  zephtest::GuiApp other;
  ASSERT_TRUE(other.Start(L"zephguiapp.exe", {L"--window", kName, L"--title", kName, L"--rect", L"600,100,50,50"}));
  ground.Front();
  SetCursorPos(300, 300);
  ASSERT_EQ(Press(handler_, {}), 1);
  HWND own = nullptr;
  for (HWND w = nullptr; (w = FindWindowExW(nullptr, w, kName, kName)) != nullptr;) {
    DWORD process = 0;
    GetWindowThreadProcessId(w, &process);
    if (process == GetCurrentProcessId()) own = w;
  }
  ASSERT_TRUE(own);
  EXPECT_TRUE(IsWindowVisible(own));
  RECT r{};
  GetWindowRect(other.Window(), &r);
  EXPECT_EQ(r.left, 600) << "the other one stays where it was";
  EXPECT_EQ(Release(handler_), 1);
  EXPECT_FALSE(IsWindowVisible(own));
}

// Wine's notepad with a long text: its first visible line moves down, then
// up, under cruising.
TEST_F(CruiseTest, NotepadScrolls) {
  zephtest::TempDir folder;
  std::string text;
  for (int i = 0; i < 400; ++i) text += "line " + std::to_string(i) + "\r\n";
  const std::wstring file = folder.Path() + L"long.txt";
  ASSERT_TRUE(zephtest::WriteFileBytes(file, text));
  wchar_t system[MAX_PATH] = {};
  GetSystemDirectoryW(system, MAX_PATH);
  const std::wstring notepad = std::wstring(system) + L"\\notepad.exe";
  zephtest::ChildProcess child;
  ASSERT_TRUE(child.Start(notepad, L"\"" + notepad + L"\" \"" + file + L"\""));
  HWND edit = nullptr;
  ASSERT_TRUE(zephtest::WaitFor([&] {
    HWND main = zephtest::FindProcessWindow(child.Pid(), L"", L"Notepad");
    if (!main)
      for (HWND w : zephtest::TopLevelWindows(child.Pid()))
        if (zephtest::WindowText(w).find(L"long") != std::wstring::npos) main = w;
    edit = main ? FindWindowExW(main, nullptr, L"Edit", nullptr) : nullptr;
    return edit && SendMessageW(edit, WM_GETTEXTLENGTH, 0, 0) > 1000;
  }));
  HWND main = GetAncestor(edit, GA_ROOT);
  MoveWindow(main, 50, 50, 500, 400, TRUE);
  SetForegroundWindow(main);
  RECT r{};
  GetWindowRect(edit, &r);
  SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  ASSERT_EQ(WindowFromPoint(Cursor()), edit);
  const auto first = [&] { return static_cast<LONG>(SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0)); };
  const LONG top = first();
  ASSERT_EQ(Press(handler_, {{L"ElapsedTime", L"10"}}), 1);
  EXPECT_TRUE(zephtest::PumpUntil([&] { return first() >= top + 20; })) << first();
  EXPECT_EQ(Release(handler_), 1);
  const LONG down = first();
  EXPECT_GT(down, top);
  ASSERT_EQ(Press(handler_, {{L"ElapsedTime", L"10"}, {L"Up", L"1"}}), 1);
  EXPECT_TRUE(zephtest::PumpUntil([&] { return first() < down; })) << first();
  EXPECT_EQ(Release(handler_), 1);
}

// Unloading the library takes its picture window and its class in the host
// module with it; loaded again it registers its own procedure anew.
TEST(CruiseUnloadTest, TheClassGoesWithTheLibrary) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    CruiseLibrary library;
    IHandler* handler = library.Make();
    ASSERT_TRUE(handler);
    plugtest::FakeDevice device;
    ActionContext press = plugtest::PressContext(&device, nullptr);
    SetCursorPos(300, 300);
    ASSERT_EQ(handler->Execute(&press), 1);
    EXPECT_TRUE(Shown());
    CruiseLibrary::Destroy(handler);
    EXPECT_FALSE(Picture()) << "the last handler closed it";
    WNDCLASSW info{};
    EXPECT_TRUE(GetClassInfoW(GetModuleHandleW(nullptr), kName, &info));
  }
  WNDCLASSW info{};
  EXPECT_FALSE(GetClassInfoW(GetModuleHandleW(nullptr), kName, &info));
}

}  // namespace
