// "zoom" in this host process: the steps as the hook sees them (keys, wheel
// turns and pointer movements in order), the program table by the program
// in front, the repeat modes on their timer and the wheel-zoom mode over a
// fake device whose wheel and a fake listener whose clicks come from other
// threads. The picture viewer's Windows XP branch runs in a copy of this
// program with Wine's version for "VelmarisII.exe" set to "winxp".
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "DesktopKit.h"
#include "HostFakes.h"
#include "KeyHook.h"
#include "TestSupport.h"
#include "ZoomHandler.h"
#include "ZoomSteps.h"

namespace {

using pluggins::CZoomHandler;
using zephtest::Down;
using zephtest::KeyRecord;
using zephtest::PointerMove;
using zephtest::Tap;
using zephtest::Up;
using zephtest::WheelTurn;
using Keys = std::vector<KeyRecord>;
namespace zoom = pluggins::zoom;

const wchar_t* g_layout = L"00000409";
BOOL WINAPI TestLayout(LPWSTR name) {
  wcscpy(name, g_layout);
  return TRUE;
}

Keys Jiggle() { return {PointerMove(), PointerMove()}; }
Keys GenericStep(int d) {
  return Keys{Down(VK_CONTROL), WheelTurn(d), Up(VK_CONTROL)} + Jiggle() + Tap(VK_SHIFT);
}
Keys PlainWheelStep(int d) { return Keys{WheelTurn(d)} + Jiggle(); }

// A top-level window of a class of its own, shown, on this thread. The
// tests keep theirs to the end of the process: a shown window's end costs
// Wine a while.
class ClassWindow {
 public:
  ClassWindow(const wchar_t* className, RECT r, HWND parent = nullptr) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = className;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    RegisterClassW(&wc);
    window_ = CreateWindowExW(0, className, L"zoom test", (parent ? WS_CHILD : WS_POPUP) | WS_VISIBLE, r.left, r.top,
                              r.right - r.left, r.bottom - r.top, parent, nullptr, wc.hInstance, nullptr);
  }
  HWND Handle() const { return window_; }
  // In front with the focus, the pointer at its centre.
  bool Front() {
    RECT r{};
    GetWindowRect(window_, &r);
    SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    return zephtest::PumpUntil([&] {
      SetForegroundWindow(window_);
      return GetForegroundWindow() == window_;
    });
  }

 private:
  HWND window_ = nullptr;
};

// One hook and one window in front for the whole suite: a shown window's
// end costs Wine a while.
class ZoomTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_hook = new zephtest::KeyHook(true);
    s_window = new zephtest::FocusWindow;
  }
  static void TearDownTestSuite() {
    delete s_window;
    delete s_hook;
  }
  void SetUp() override {
    previous_ = zoom::SetLayoutNameSource(&TestLayout);
    g_layout = L"00000409";
    handler_ = Make();
    ASSERT_TRUE(hook_.Installed());
    FrontWindow();
    hook_.Drain();  // the pointer's move there
  }
  void TearDown() override {
    Destroy(handler_);
    zoom::SetLayoutNameSource(previous_);
    zephtest::ExpectNoModifierDown();
  }
  // The suite's window in front with the pointer over it.
  static HWND FrontWindow() {
    HWND window = s_window->Handle();
    RECT r{};
    GetWindowRect(window, &r);
    SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    zephtest::PumpUntil([&] {
      SetForegroundWindow(window);
      return GetForegroundWindow() == window;
    });
    SetFocus(window);
    return window;
  }
  static CZoomHandler* Make() {
    return static_cast<CZoomHandler*>(dynamic_cast<velmarisii::IHandler*>(CZoomHandler::Create()));
  }
  static void Destroy(CZoomHandler*& handler) {
    delete static_cast<velmarisii::IInterface*>(static_cast<velmarisii::IHandler*>(handler));
    handler = nullptr;
  }
  velmarisii::ActionContext Context(const datalib::StringMap& parameters, const wchar_t* program = L"notepad.exe",
                                    int state = 1) {
    velmarisii::ActionContext context = plugtest::PressContext(&device_, &input_, program, state);
    context.parameters = parameters;
    context.foregroundWindow = GetForegroundWindow();
    return context;
  }
  int Press(CZoomHandler* handler, const datalib::StringMap& parameters, const wchar_t* program = L"notepad.exe") {
    velmarisii::ActionContext context = Context(parameters, program);
    return handler->Execute(&context);
  }
  int Release(CZoomHandler* handler, const datalib::StringMap& parameters) {
    velmarisii::ActionContext context = Context(parameters, L"", 2);
    return handler->Stop(&context);
  }
  // The step the last press chose, played once each way.
  std::pair<Keys, Keys> ChosenStep(const datalib::StringMap& parameters, const wchar_t* program) {
    Press(handler_, parameters, program);
    hook_.Drain();
    PlayChosen(120);
    Keys in = hook_.Drain();
    PlayChosen(-120);
    return {in, hook_.Drain()};
  }
  // The library's step as the timer and the wheel callback reach it.
  static void PlayChosen(int d) { CZoomHandler::CurrentStep()(d); }

  static zephtest::KeyHook* s_hook;
  static zephtest::FocusWindow* s_window;
  zoom::LayoutNameSource previous_ = nullptr;
  zephtest::KeyHook& hook_ = *s_hook;
  plugtest::FakeDevice device_;
  plugtest::FakeInput input_;
  CZoomHandler* handler_ = nullptr;
};

zephtest::KeyHook* ZoomTest::s_hook = nullptr;
zephtest::FocusWindow* ZoomTest::s_window = nullptr;

TEST_F(ZoomTest, WithoutModeAPressDoesNothing) {
  EXPECT_EQ(Press(handler_, {}), 1);
  EXPECT_FALSE(handler_->Repeating());
  EXPECT_FALSE(CZoomHandler::WheelZoomOn());
  EXPECT_EQ(device_.All().size(), 0u);
  EXPECT_EQ(Release(handler_, {}), 1);
  zephtest::PumpFor(300);  // a span in which a repeat would have stepped
  EXPECT_EQ(hook_.Drain(), Keys{}) << zephtest::Describe(hook_.Drain());
}

// Absent "usegenerichandler": Ctrl with the wheel for every program; with
// 0, the program table by the program in front.
TEST_F(ZoomTest, TheStepByTheProgramInFront) {
  const Keys generic = GenericStep(120);
  EXPECT_EQ(ChosenStep({}, L"opera.exe").first, generic);
  EXPECT_EQ(ChosenStep({{L"usegenerichandler", L"1"}}, L"opera.exe").first, generic);
  struct Case {
    const wchar_t* program;
    Keys in, out;
  };
  const Keys ctrlKeypad = Keys{Down(VK_CONTROL), Down(VK_ADD), Up(VK_ADD), Up(VK_CONTROL)} + Jiggle() + Tap(VK_SHIFT);
  const Keys ctrlKeypadOut =
      Keys{Down(VK_CONTROL), Down(VK_SUBTRACT), Up(VK_SUBTRACT), Up(VK_CONTROL)} + Jiggle() + Tap(VK_SHIFT);
  const Case cases[] = {
      {L"opera.exe", Tap(VK_ADD), Tap(VK_SUBTRACT)},
      {L"HPQIMZONE.EXE", Tap(VK_ADD), Tap(VK_SUBTRACT)},
      {L"bridge.exe", Tap(VK_RIGHT), Tap(VK_LEFT)},
      {L"picasa2.exe", Tap(VK_UP), Tap(VK_DOWN)},
      {L"netscape.exe", Keys{Down(VK_CONTROL)} + Tap(VK_OEM_PLUS) + Keys{Up(VK_CONTROL)},
       Keys{Down(VK_CONTROL)} + Tap(VK_OEM_MINUS) + Keys{Up(VK_CONTROL)}},
      {L"photoshop.exe", ctrlKeypad, ctrlKeypadOut},
      {L"velmaris.exe", PlainWheelStep(120), PlainWheelStep(-120)},
      {L"googleearth.exe", PlainWheelStep(120), PlainWheelStep(-120)},
      {L"acrord32.exe", generic, GenericStep(-120)},
      {L"winword.exe", generic, GenericStep(-120)},
      {L"unknown.exe", generic, GenericStep(-120)},
      {L"", generic, GenericStep(-120)},
      // The photo albums type "^=" and "^-" with an English layout.
      {L"photoshopalbum.exe", Keys{Down(VK_CONTROL)} + Tap(VK_OEM_PLUS) + Keys{Up(VK_CONTROL)},
       Keys{Down(VK_CONTROL)} + Tap(VK_OEM_MINUS) + Keys{Up(VK_CONTROL)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(zephtest::Narrow(c.program));
    const auto [in, out] = ChosenStep({{L"usegenerichandler", L"0"}}, c.program);
    EXPECT_EQ(in, c.in) << zephtest::Describe(in);
    EXPECT_EQ(out, c.out) << zephtest::Describe(out);
  }
  // Another layout: the photo albums zoom not at all.
  g_layout = L"00000407";
  for (const wchar_t* album : {L"photoshopalbum.exe", L"ComponentLauncher.exe"}) {
    const auto [in, out] = ChosenStep({{L"usegenerichandler", L"0"}}, album);
    EXPECT_EQ(in, Keys{}) << zephtest::Describe(in);
    EXPECT_EQ(out, Keys{}) << zephtest::Describe(out);
  }
  g_layout = L"not a layout";
  EXPECT_EQ(ChosenStep({{L"usegenerichandler", L"0"}}, L"photoshopalbum.exe").first, Keys{});
}

// The browser: the viewer class under the pointer zooms the generic way;
// else version 6 gets Ctrl with the opposite wheel (extra information 8)
// without pauses, later versions "^{+}" and "^{-}".
TEST_F(ZoomTest, TheBrowserByItsVersion) {
  zephtest::RegValueGuard version(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Internet Explorer", L"Version");
  const datalib::StringMap table{{L"usegenerichandler", L"0"}};
  static ClassWindow page(L"ZoomTestPage", {400, 100, 700, 400});
  ASSERT_TRUE(page.Front());

  ASSERT_TRUE(version.SetString(L"6.0.2900"));
  auto [in, out] = ChosenStep(table, L"IEXPLORE.EXE");
  const Keys six = Keys{Down(VK_CONTROL), WheelTurn(-120), Up(VK_CONTROL)} + Jiggle() + Tap(VK_SHIFT);
  EXPECT_EQ(in, six) << zephtest::Describe(in);
  ASSERT_EQ(in.size(), six.size());
  EXPECT_EQ(in[1].extra, 8u);
  EXPECT_EQ(out[1], WheelTurn(120));

  ASSERT_TRUE(version.SetString(L"7.0"));
  std::tie(in, out) = ChosenStep(table, L"iexplore.exe");
  const Keys plus = Keys{Down(VK_CONTROL), Down(VK_SHIFT)} + Tap(VK_OEM_PLUS) + Keys{Up(VK_SHIFT), Up(VK_CONTROL)};
  EXPECT_EQ(in, plus) << zephtest::Describe(in);
  EXPECT_EQ(out, Keys{Down(VK_CONTROL)} + Tap(VK_OEM_MINUS) + Keys{Up(VK_CONTROL)}) << zephtest::Describe(out);

  static ClassWindow viewer(L"AVL_AVView", {400, 100, 700, 400});
  ASSERT_TRUE(viewer.Front());
  ASSERT_TRUE(version.SetString(L"6.0.2900"));
  EXPECT_EQ(ChosenStep(table, L"iexplore.exe").first, GenericStep(120));
}

// The picture viewer by its top window's class, and by the Windows version
// (Wine reports 6.1 here; the copy run with "winxp" 5.1).
TEST_F(ZoomTest, ThePictureViewerByItsTopWindow) {
  const datalib::StringMap table{{L"usegenerichandler", L"0"}};
  static ClassWindow preview(L"ShImgVw:CPreviewWnd", {400, 100, 700, 400});
  static ClassWindow inner(L"ZoomTestInner", {10, 10, 200, 200}, preview.Handle());
  ASSERT_TRUE(preview.Front());
  SetFocus(inner.Handle());
  EXPECT_EQ(ChosenStep(table, L"explorer.exe").first, GenericStep(120));

  static ClassWindow folder(L"CabinetWClass", {400, 100, 700, 400});
  ASSERT_TRUE(folder.Front());
  OSVERSIONINFOW v{sizeof v};
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  ASSERT_TRUE(GetVersionExW(&v));
#pragma GCC diagnostic pop
  const bool xp = std::getenv("ZEPH_ZOOM_XP") != nullptr;
  EXPECT_EQ(v.dwMajorVersion, xp ? 5u : 6u);
  EXPECT_EQ(ChosenStep(table, L"explorer.exe").first, xp ? PlainWheelStep(120) : GenericStep(120));
}

TEST(ZoomOnXp, ThePictureViewerTakesThePlainWheel) {
  if (std::getenv("ZEPH_ZOOM_XP")) GTEST_SKIP() << "the copy itself";
  zephtest::RegValueGuard xp(HKEY_CURRENT_USER, L"Software\\Wine\\AppDefaults\\VelmarisII.exe", L"Version");
  ASSERT_TRUE(xp.SetString(L"winxp"));
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  zephtest::ChildProcess copy;
  ASSERT_TRUE(copy.Start(self, L"\"" + std::wstring(self) + L"\" --gtest_filter=ZoomTest.ThePictureViewerByItsTopWindow",
                         {L"ZEPH_ZOOM_XP=1"}));
  EXPECT_EQ(copy.Wait(zephtest::kLongWaitMs), std::optional<DWORD>(0));
}

// Mode 2 held: a step every 200 ms, none at the press; the release ends
// them. Mode 3 zooms out.
TEST_F(ZoomTest, TheRepeatModesStepWhileHeld) {
  const datalib::StringMap in{{L"mode", L"2"}};
  hook_.Drain();
  const double pressed = zephtest::PreciseMs();
  const DWORD pressTick = GetTickCount();
  EXPECT_EQ(Press(handler_, in), 1);
  EXPECT_TRUE(handler_->Repeating());
  zephtest::PumpFor(1000);
  EXPECT_EQ(Release(handler_, in), 1);
  const double held = zephtest::PreciseMs() - pressed;
  EXPECT_FALSE(handler_->Repeating());
  const Keys steps = hook_.Drain();
  size_t turns = 0;
  for (const KeyRecord& k : steps) turns += k.mouse == WM_MOUSEWHEEL;
  ASSERT_GE(turns, 1u) << zephtest::Describe(steps);
  EXPECT_LE(turns, static_cast<size_t>(held / 200) + 1) << held << " ms: " << zephtest::Describe(steps);
  EXPECT_GE(turns, 2u) << held << " ms: " << zephtest::Describe(steps);
  EXPECT_GE(steps.front().time - pressTick, 190u) << "no step at the press";
  EXPECT_EQ(Keys(steps.begin(), steps.begin() + 7), GenericStep(120));
  zephtest::PumpFor(400);
  EXPECT_EQ(hook_.Drain(), Keys{}) << "the release ended them";

  const datalib::StringMap out{{L"mode", L"3"}};
  EXPECT_EQ(Press(handler_, out), 1);
  ASSERT_TRUE(zephtest::PumpUntil([&] { return !hook_.Drain().empty(); }));
  EXPECT_EQ(Release(handler_, out), 1);
  hook_.Drain();
  // A second press while repeating ends it too.
  EXPECT_EQ(Press(handler_, out), 1);
  EXPECT_EQ(Press(handler_, out), 1);
  EXPECT_FALSE(handler_->Repeating());
}

// Mode 1: the press starts wheel-zoom, each wheel report is one step of
// notches x 120, a mouse button through the listener ends it (a wheel turn
// does not), and so does a second press.
TEST_F(ZoomTest, WheelZoomFromPressToClick) {
  const datalib::StringMap wheel{{L"mode", L"1"}};
  EXPECT_EQ(Press(handler_, wheel), 1);
  ASSERT_TRUE(CZoomHandler::WheelZoomOn());
  EXPECT_EQ(device_.LiveOf(0x1000002), 1u);
  EXPECT_EQ(input_.Count(), 1u);
  EXPECT_EQ(Release(handler_, wheel), 1);
  EXPECT_TRUE(CZoomHandler::WheelZoomOn()) << "the release leaves it on";
  hook_.Drain();
  device_.Wheel(2);
  EXPECT_EQ(hook_.Drain(), GenericStep(240));
  device_.Wheel(-1);
  EXPECT_EQ(hook_.Drain(), GenericStep(-120));
  input_.Deliver(1, RI_MOUSE_WHEEL, 120);
  EXPECT_TRUE(CZoomHandler::WheelZoomOn());
  input_.Deliver(0, VK_SPACE, WM_KEYDOWN);
  EXPECT_TRUE(CZoomHandler::WheelZoomOn());
  input_.Deliver(1, RI_MOUSE_LEFT_BUTTON_DOWN);
  EXPECT_FALSE(CZoomHandler::WheelZoomOn());
  EXPECT_EQ(device_.LiveOf(0x1000002), 0u);
  EXPECT_EQ(input_.Count(), 0u);

  EXPECT_EQ(Press(handler_, wheel), 1);
  EXPECT_TRUE(CZoomHandler::WheelZoomOn());
  EXPECT_EQ(Press(handler_, wheel), 1);
  EXPECT_FALSE(CZoomHandler::WheelZoomOn());
  EXPECT_EQ(device_.LiveOf(0x1000002), 0u);
  EXPECT_EQ(input_.Count(), 0u);
  EXPECT_EQ(hook_.Drain(), Keys{});
}

// "ExcludedApps" holds wheel-zoom off in a listed program unless the class
// under the pointer is in "ClassNames"; a failed wheel registration, no
// device or no foreground window leave it off.
TEST_F(ZoomTest, WhereWheelZoomDoesNotStart) {
  struct Case {
    const char* name;
    datalib::StringMap parameters;
    const wchar_t* program;
    bool on;
  };
  const datalib::StringMap excluded{{L"mode", L"1"}, {L"ExcludedApps", L"winword,excel"}};
  datalib::StringMap rescued = excluded;
  rescued[L"ClassNames"] = L"Edit,ZephTestFocusWindow";
  const Case cases[] = {
      {"excluded", excluded, L"excel.exe", false},
      {"rescued by its class", rescued, L"excel.exe", true},
      {"not listed", excluded, L"notepad.exe", true},
      {"no program", excluded, L"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Press(handler_, c.parameters, c.program), 1);
    EXPECT_EQ(CZoomHandler::WheelZoomOn(), c.on);
    if (c.on) Press(handler_, c.parameters, c.program);
    EXPECT_FALSE(CZoomHandler::WheelZoomOn());
  }
  device_.failWheel = true;
  EXPECT_EQ(Press(handler_, {{L"mode", L"1"}}), 1);
  EXPECT_FALSE(CZoomHandler::WheelZoomOn());
  EXPECT_EQ(input_.Count(), 0u);
  device_.failWheel = false;
  velmarisii::ActionContext noDevice = Context({{L"mode", L"1"}});
  noDevice.device = nullptr;
  handler_->Execute(&noDevice);
  velmarisii::ActionContext noFront = Context({{L"mode", L"1"}});
  noFront.foregroundWindow = nullptr;
  handler_->Execute(&noFront);
  EXPECT_FALSE(CZoomHandler::WheelZoomOn());
  EXPECT_EQ(device_.LiveOf(0x1000002), 0u);
}

// Another button's press ends the wheel-zoom the first started, with its
// registration; a handler destroyed in wheel-zoom withdraws its own.
TEST_F(ZoomTest, WheelZoomEndsWithAnotherPressOrItsHandler) {
  const datalib::StringMap wheel{{L"mode", L"1"}};
  CZoomHandler* other = Make();
  EXPECT_EQ(Press(handler_, wheel), 1);
  ASSERT_TRUE(CZoomHandler::WheelZoomOn());
  EXPECT_EQ(Press(other, wheel), 1);
  EXPECT_FALSE(CZoomHandler::WheelZoomOn());
  EXPECT_EQ(device_.LiveOf(0x1000002), 0u);
  EXPECT_EQ(input_.Count(), 0u);

  EXPECT_EQ(Press(other, wheel), 1);
  ASSERT_TRUE(CZoomHandler::WheelZoomOn());
  Destroy(other);
  EXPECT_FALSE(CZoomHandler::WheelZoomOn());
  EXPECT_EQ(device_.LiveOf(0x1000002), 0u);
  EXPECT_EQ(input_.Count(), 0u);
  hook_.Drain();
  device_.Wheel(1);
  input_.Deliver(1, RI_MOUSE_LEFT_BUTTON_DOWN);
  EXPECT_EQ(hook_.Drain(), Keys{});
}

}  // namespace
