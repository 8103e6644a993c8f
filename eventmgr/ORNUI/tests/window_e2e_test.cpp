// The settings window end to end: Velmaris.exe from a copy of the product
// folder with the real settings library, over ZEPHSIM's velmouse20.sim
// mouse and xppbatt.sim keyboard, driven with real input. One stage and
// one start of the program for the whole program.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <utility>

#include "HubTestRequests.h"
#include "SettingsStage.h"
#include "SettingsWindow.h"
#include "TrayOnScreen.h"
#include "VelmarisStage.h"
#include "WindowThread.h"

namespace {

using namespace zephtest;
using namespace zephtest::velmaris;
using ornuitest::SettingsWindow;

constexpr ULONG kKeyboardModel = 0x02000B40;
const wchar_t kMouse[] = L"1001001";
const wchar_t kButton[] = L"15728709";

const char kSets[] =
    "<HandlerSet Name=\"RecordA\"><Handler Class=\"Recorder\"/></HandlerSet>"
    "<HandlerSet Name=\"RecordB\"><Handler Class=\"OtherRecorder\"/></HandlerSet>";
const char kGroup[] = "<HandlerSetGroup Name=\"VelTestGroup\" HandlerSetNames=\"RecordA,RecordB\" VisibleHandlerSetCount=\"2\"/>";
const char kUserFile[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Source><Devices><Device Model=\"16781313\"><Buttons>"
    "<Button Number=\"15728709\"><Trigger><TriggerState Name=\"ButtonDownUp\" HandlerSet=\"RecordA\"/>"
    "</Trigger></Button></Buttons></Device></Devices></Source>\n";

// The mouse's description with the recording plug-in and the test's group,
// its buttons page shown.
std::string MouseDescription() {
  std::string xml = ReadFileBytes(TestDir() + L"velmaris\\velmouse20.xml");
  xml.insert(xml.find("<Devices>") + 9, "\n  <Macros><Macro>hubtest_plugin</Macro></Macros>");
  const std::string group = "HandlerSetGroup=\"MouseButtonGroup\"";
  xml.replace(xml.find(group), group.size(), "HandlerSetGroup=\"VelTestGroup\"");
  return xml;
}

// A second mouse of the same model: velmouse20.sim under another name and
// serial.
std::string SecondMouse() {
  std::string sim = ReadFileBytes(TestDir() + L"zephsim\\velmouse20.sim");
  for (auto [from, to] : {std::pair<std::string, std::string>{"velmouse20", "velmouse20b"}, {"VM20-0045", "VM20-0046"}})
    for (size_t at = sim.find(from); at != std::string::npos; at = sim.find(from, at + to.size()))
      sim.replace(at, from.size(), to);
  return sim;
}

class SettingsE2e : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    KeepStandardStreamsToThisProcess();
    SetEnvironmentVariableW(L"HUBTEST_REQUESTS", L"1");
    logs_ = new FakeLogs();
    stage_ = new Stage({L"hubtest_plugin.dll", L"hubtest_plugin.xml"});
    secondMouse_ = new TempDir();
    // Each step by name, so that a set-up that fails says where.
    const std::pair<const char*, std::function<bool()>> steps[] = {
        {"the stage", [] { return stage_->ok(); }},
        {"the real settings library", [] { return stage_->PutRealSettingsLibrary(); }},
        {"the handler sets", [] { return stage_->AddHandlerSets(kSets) && stage_->AddHandlerSetGroups(kGroup); }},
        {"the descriptions",
         [] {
           return stage_->PutDescription(L"PointingDevice", kControlMouseModel, MouseDescription()) &&
                  stage_->PutDescription(L"Keyboard", kKeyboardModel, ReadFileBytes(TestDir() + L"ornui\\xppbatt.xml"));
         }},
        {"the user file", [] { return stage_->PutUserFile(kUserFile); }},
        {"the second mouse's file", [] { return WriteFileBytes(secondMouse_->Path() + L"velmouse20b.sim", SecondMouse()); }},
        {"the simulated devices' loading",
         [] {
           return stage_->World().Load("velmouse20.sim") && stage_->World().Load("xppbatt.sim") &&
                  stage_->World().Ask("load " + Narrow(secondMouse_->Path() + L"velmouse20b.sim")).ok;
         }},
        {"the simulated devices' plugging",
         [] { return stage_->World().Ask("plug velmouse20").ok && stage_->World().Ask("plug xppbatt").ok; }},
    };
    failed_ = nullptr;
    for (const auto& [name, step] : steps)
      if (!step()) {
        failed_ = name;
        break;
      }
    run_ = new velmaris::Run(*stage_);
    if (!failed_) failed_ = ornuitest::StartLoggedFailure(*run_);
    ok_ = failed_ == nullptr;
  }
  static void TearDownTestSuite() {
    delete run_;
    delete stage_;
    delete secondMouse_;
    delete logs_;
    SetEnvironmentVariableW(L"HUBTEST_REQUESTS", nullptr);
  }
  void SetUp() override { ASSERT_TRUE(ok_) << "the suite's set-up failed at " << failed_; }

  // "/show" handed on to the running program, and the window it opens.
  static SettingsWindow Show(const std::wstring& args = L"/show") {
    return ornuitest::ShowThrough(*stage_, run_->Pid(), args);
  }
  // An edit or a question through the recording plug-in.
  static std::wstring Ask(ULONG_PTR kind, const std::wstring& payload) {
    std::wstring answer;
    hubtest::Request(run_->Pid(), kind, payload, answer);
    return answer;
  }
  static bool SelectSet(int index) {
    return Ask(kHubTestEdit, std::wstring(L"set|") + kMouse + L"|" + kButton + L"|" + std::to_wstring(index)) == L"1";
  }
  // The presses run so far by handler class.
  static size_t Goes(const std::string& handlerClass) {
    size_t n = 0;
    for (const std::string& line : Lines(logs_->Recorded()))
      n += line.rfind(handlerClass + "#", 0) == 0 && line.find(" Go ButtonState=ButtonDown") != std::string::npos;
    return n;
  }
  // One press and release of the mouse's control; the class whose handler ran.
  static std::string Press() {
    const size_t before = Occurrences(logs_->Recorded(), " Stop ButtonState=ButtonUp");
    const size_t a = Goes("Recorder"), b = Goes("OtherRecorder");
    EXPECT_TRUE(stage_->World().Ask("controls velmouse20 0x45").ok);
    EXPECT_TRUE(stage_->World().Ask("controls velmouse20").ok);
    if (!WaitFor([&] { return Occurrences(logs_->Recorded(), " Stop ButtonState=ButtonUp") > before; })) return "none";
    if (Goes("Recorder") > a && Goes("OtherRecorder") == b) return "Recorder";
    if (Goes("OtherRecorder") > b && Goes("Recorder") == a) return "OtherRecorder";
    return "both";
  }
  // Closes the window with Cancel and waits until the library is gone.
  static void CancelAndWait(SettingsWindow& window) {
    EXPECT_TRUE(window.ClickControl(ornuitest::kCancel));
    EXPECT_TRUE(window.WaitGone());
    EXPECT_TRUE(WaitFor([&] { return !window.LibraryLoaded(); }));
  }

  static FakeLogs* logs_;
  static Stage* stage_;
  static TempDir* secondMouse_;
  static velmaris::Run* run_;
  static bool ok_;
  static const char* failed_;
};

FakeLogs* SettingsE2e::logs_ = nullptr;
Stage* SettingsE2e::stage_ = nullptr;
TempDir* SettingsE2e::secondMouse_ = nullptr;
velmaris::Run* SettingsE2e::run_ = nullptr;
bool SettingsE2e::ok_ = false;
const char* SettingsE2e::failed_ = nullptr;

// "/show" opens one window of the library's class and title, sized to the
// background picture, centred, without a maximise box; the library is in
// the process only while it is open: OK sends it away.
TEST_F(SettingsE2e, ShowOpensOneCentredWindowAndOkUnloadsTheLibrary) {
  EXPECT_FALSE(SettingsWindow(run_->Pid()).LibraryLoaded());
  SettingsWindow window = Show();
  ASSERT_TRUE(window.Frame());
  EXPECT_TRUE(window.LibraryLoaded());
  EXPECT_EQ(window.Title(), L"Velmaris Settings");
  EXPECT_EQ(window.FrameCount(), 1u);
  const LONG style = GetWindowLongW(window.Frame(), GWL_STYLE);
  EXPECT_FALSE(style & WS_MAXIMIZEBOX);
  EXPECT_TRUE(style & WS_MINIMIZEBOX);
  RECT client;
  GetClientRect(window.Frame(), &client);
  EXPECT_EQ(client.right, 810);
  EXPECT_EQ(client.bottom, 610);
  const RECT outer = WindowRect(window.Frame()), work = ScreenArea();
  EXPECT_LE(std::abs((outer.left + outer.right) - (work.left + work.right)), 1);
  EXPECT_LE(std::abs((outer.top + outer.bottom) - (work.top + work.bottom)), 1);

  ASSERT_TRUE(window.WaitViewShown());
  EXPECT_EQ(WindowText(window.Control(ornuitest::kOk)), L"OK");
  window.ClickControl(ornuitest::kOk);
  EXPECT_TRUE(window.WaitGone());
  EXPECT_TRUE(WaitFor([&] { return !window.LibraryLoaded(); }));
}

// The tray icon with real input: its menu's "Settings" (the secondary
// button, then the menu's first item) and a double click on it each open
// the one window, with the library loaded for it.
TEST_F(SettingsE2e, TheTrayMenusSettingsAndADoubleClickOnTheIconOpenTheWindow) {
  struct Case {
    const char* how;
    bool menu;
  };
  for (const Case& c : {Case{"the menu's Settings", true}, Case{"a double click", false}}) {
    SCOPED_TRACE(c.how);
    ASSERT_FALSE(SettingsWindow(run_->Pid()).LibraryLoaded());
    if (c.menu) {
      ASSERT_TRUE(ClickTrayIcon({kTrayIconBlue}, {.right = true}));
      ASSERT_TRUE(ClickFirstMenuItem());
    } else {
      ASSERT_TRUE(ClickTrayIcon({kTrayIconBlue}, {.twice = true}));
    }
    SettingsWindow window(run_->Pid());
    ASSERT_TRUE(window.WaitOpen());
    EXPECT_EQ(window.Title(), L"Velmaris Settings");
    EXPECT_EQ(window.FrameCount(), 1u);
    EXPECT_TRUE(window.LibraryLoaded());
    ASSERT_TRUE(window.WaitViewShown());
    CancelAndWait(window);
  }
}

// "/show" again while the window is minimised brings it back: never a
// second window.
TEST_F(SettingsE2e, ShowAgainRestoresTheMinimisedWindow) {
  SettingsWindow window = Show();
  ASSERT_TRUE(window.Frame());
  ASSERT_TRUE(window.WaitViewShown());
  ShowWindow(window.Frame(), SW_MINIMIZE);
  ASSERT_TRUE(WaitFor([&] { return IsIconic(window.Frame()) != FALSE; }));
  SettingsWindow again = Show();
  EXPECT_EQ(again.Frame(), window.Frame());
  EXPECT_TRUE(WaitFor([&] { return !IsIconic(window.Frame()); }));
  EXPECT_EQ(window.FrameCount(), 1u);
  EXPECT_TRUE(window.ClickControl(ornuitest::kCancel));
  EXPECT_TRUE(window.WaitGone());
}

// The tabs from right to left: tools, keyboard, mouse, the mouse tab
// selected with its pages; a click on a page tab shows that page at
// (55, 87) with the focus in it.
TEST_F(SettingsE2e, TabsFollowTheDevicesAndAClickShowsAPage) {
  SettingsWindow window = Show();
  ASSERT_TRUE(window.Frame());
  ASSERT_TRUE(window.WaitViewShown());
  ASSERT_TRUE(WaitFor([&] { return window.DeviceKeys() == std::vector<int>({100, 2, 1}); }));
  const std::vector<int> mouse = window.PageKeys();
  ASSERT_FALSE(mouse.empty());
  EXPECT_EQ(mouse.front(), 12);
  EXPECT_TRUE(window.WaitPageTitle(L"Configure Mouse"));
  std::ostringstream keys;
  for (int key : mouse) keys << key << ' ';
  RecordProperty("mouse_pages", keys.str());

  const auto second = window.PageTab(mouse[1]);
  ASSERT_TRUE(second);
  ASSERT_TRUE(window.ClickTab(*second));
  EXPECT_TRUE(window.WaitPageTitle(L"Pointer Settings")) << window.PageTitle();
  EXPECT_TRUE(WaitFor([&] { return IsChild(window.ShownPage(), window.Focus()) || window.Focus() == window.ShownPage(); }));

  const auto keyboard = window.DeviceTab(2);
  ASSERT_TRUE(keyboard);
  ASSERT_TRUE(window.ClickTab(*keyboard));
  EXPECT_TRUE(WaitFor([&] { return !window.PageKeys().empty() && window.PageKeys().front() == 7; }));
  std::ostringstream keyboardKeys;
  for (int key : window.PageKeys()) keyboardKeys << key << ' ';
  EXPECT_EQ(keyboardKeys.str().substr(0, 4), "7 8 ") << keyboardKeys.str();
  EXPECT_TRUE(window.WaitPageTitle(L"Hot Key Settings")) << window.PageTitle();
  EXPECT_TRUE(window.ClickControl(ornuitest::kCancel));
  EXPECT_TRUE(window.WaitGone());
}

// Keys as a user types them: Ctrl+Tab steps through the page tabs and
// wraps; Shift+Tab from a page marks the page strip, where Down, Up, Home
// and End move; Escape cancels.
TEST_F(SettingsE2e, KeysMoveThroughTheStripsAndEscapeCancels) {
  SettingsWindow window = Show();
  ASSERT_TRUE(window.Frame());
  ASSERT_TRUE(window.WaitViewShown());
  ASSERT_TRUE(WaitFor([&] { return window.PageKeys().size() >= 2; }));
  ASSERT_TRUE(window.Activate());
  const std::vector<int> keys = window.PageKeys();
  auto title = [&](size_t i) {
    const auto tab = window.PageTab(keys[i]);
    return tab ? window.PageTitle() : std::wstring();
  };
  ASSERT_TRUE(WaitFor([&] { return !window.PageTitle().empty(); }));
  const std::wstring first = window.PageTitle();
  for (size_t i = 1; i <= keys.size(); ++i) {
    const std::wstring before = window.PageTitle();
    zephtest::PressChord({VK_CONTROL, VK_TAB});
    EXPECT_TRUE(WaitFor([&] { return window.PageTitle() != before && !window.PageTitle().empty(); })) << i;
  }
  EXPECT_TRUE(window.WaitPageTitle(first)) << "Ctrl+Tab wraps";
  (void)title;

  // Each key of the marked strip once the view holds the focus again.
  zephtest::PressChord({VK_SHIFT, VK_TAB});
  ASSERT_TRUE(window.WaitViewFocus());
  zephtest::PressKey(VK_END);
  // While one page goes and the next comes, none is shown.
  EXPECT_TRUE(WaitFor([&] { return window.PageTitle() != first && !window.PageTitle().empty(); }));
  const std::wstring last = window.PageTitle();
  ASSERT_TRUE(window.WaitViewFocus());
  zephtest::PressKey(VK_HOME);
  EXPECT_TRUE(window.WaitPageTitle(first));
  ASSERT_TRUE(window.WaitViewFocus());
  zephtest::PressKey(VK_UP);
  EXPECT_TRUE(window.WaitPageTitle(last)) << "Up wraps to the last page tab";
  ASSERT_TRUE(window.WaitViewFocus());
  zephtest::PressKey(VK_DOWN);
  EXPECT_TRUE(window.WaitPageTitle(first));
  ASSERT_TRUE(window.WaitViewFocus());

  zephtest::PressKey(VK_ESCAPE);
  EXPECT_TRUE(window.WaitGone());
  EXPECT_TRUE(WaitFor([&] { return !window.LibraryLoaded(); }));
}

// "/device:" and "/tab:3" open the battery page of the keyboard.
TEST_F(SettingsE2e, DeviceAndTabOpenTheDevicesPage) {
  SettingsWindow window = Show(L"/show /device:0b40 /tab:3");
  ASSERT_TRUE(window.Frame());
  ASSERT_TRUE(window.WaitViewShown());
  EXPECT_TRUE(window.WaitPageTitle(L"Keyboard batteries")) << window.PageTitle();
  EXPECT_TRUE(window.ClickControl(ornuitest::kCancel));
  EXPECT_TRUE(window.WaitGone());
}

// OK, Apply and Cancel over an edit the plug-in makes as a page would: OK
// keeps it (the next press runs the new set, "user.xml" holds it), Cancel,
// Escape and Alt+F4 undo it, Apply then Cancel keeps Apply's state, and
// Alt+F4 does nothing while a page holds the update mode.
TEST_F(SettingsE2e, OkApplyAndCancelCommitSaveOrRollBack) {
  EXPECT_EQ(Press(), "Recorder") << logs_->Recorded();

  SettingsWindow window = Show();
  ASSERT_TRUE(window.WaitViewShown());
  ASSERT_TRUE(SelectSet(1));
  EXPECT_TRUE(window.ClickControl(ornuitest::kOk));
  EXPECT_TRUE(window.WaitGone());
  EXPECT_TRUE(WaitFor([&] { return !window.LibraryLoaded(); }));
  EXPECT_EQ(Press(), "OtherRecorder");
  std::string saved = ReadFileBytes(stage_->UserFile());
  EXPECT_NE(saved.find("HandlerSet=\"RecordB\""), std::string::npos) << saved;

  window = Show();
  ASSERT_TRUE(window.WaitViewShown());
  ASSERT_TRUE(SelectSet(0));
  CancelAndWait(window);
  EXPECT_EQ(Press(), "OtherRecorder");
  EXPECT_EQ(ReadFileBytes(stage_->UserFile()), saved);

  // Apply, then Escape: back to the state at Apply, which was saved.
  window = Show();
  ASSERT_TRUE(window.WaitViewShown());
  ASSERT_TRUE(SelectSet(0));
  EXPECT_TRUE(window.ClickControl(ornuitest::kApply));
  EXPECT_TRUE(WaitFor([&] { return ReadFileBytes(stage_->UserFile()).find("\"RecordA\"") != std::string::npos; }));
  ASSERT_TRUE(SelectSet(1));
  ASSERT_TRUE(window.Activate());
  zephtest::PressKey(VK_ESCAPE);
  EXPECT_TRUE(window.WaitGone());
  EXPECT_TRUE(WaitFor([&] { return !window.LibraryLoaded(); }));
  EXPECT_EQ(Press(), "Recorder");

  // Alt+F4 while a page holds the update mode does nothing; then it
  // cancels, once.
  window = Show();
  ASSERT_TRUE(window.WaitViewShown());
  ASSERT_TRUE(SelectSet(1));
  ASSERT_EQ(Ask(kHubTestEdit, L"mode|1"), L"1");
  ASSERT_TRUE(window.Activate());
  zephtest::PressChord({VK_MENU, VK_F4});
  zephtest::PumpFor(500);
  EXPECT_TRUE(IsWindowVisible(window.Frame()));
  ASSERT_EQ(Ask(kHubTestEdit, L"mode|0"), L"1");
  ASSERT_TRUE(window.Activate());
  zephtest::PressChord({VK_MENU, VK_F4});
  EXPECT_TRUE(window.WaitGone());
  EXPECT_TRUE(WaitFor([&] { return !window.LibraryLoaded(); }));
  EXPECT_EQ(Press(), "Recorder");
  EXPECT_EQ(Ask(kHubTestQuery, std::wstring(L"set|") + kMouse + L"|" + kButton), L"1\nRecordA");
}

// Devices while the window is open: a second mouse gives the bar its
// device button, whose menu picks the other mouse; unplugging the chosen
// mouse selects the other, unplugging the last removes the mouse tab; the
// keyboard's bar shows its battery.
TEST_F(SettingsE2e, TheWindowFollowsDevicesAsTheyComeAndGo) {
  SettingsWindow window = Show();
  ASSERT_TRUE(window.WaitViewShown());
  ASSERT_TRUE(WaitFor([&] { return window.DeviceKeys() == std::vector<int>({100, 2, 1}); }));
  ASSERT_TRUE(WaitFor([&] { return window.Bar() && IsWindowVisible(window.BarControl(8214)); }));
  EXPECT_FALSE(IsWindowVisible(window.BarControl(8060)));

  ASSERT_TRUE(stage_->World().Ask("plug velmouse20b").ok);
  ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(window.BarControl(8060)) != FALSE; }));
  EXPECT_FALSE(IsWindowVisible(window.BarControl(8214)));
  HWND combo = window.BarControl(6108);
  EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 2);
  const LRESULT before = SendMessageW(combo, CB_GETCURSEL, 0, 0);

  // The menu: a click opens it, an arrow and Enter choose the other mouse.
  ASSERT_TRUE(window.Activate());
  ASSERT_TRUE(SettingsWindow::ClickWindow(window.BarControl(8060)));
  ASSERT_TRUE(WaitFor([&] { return FindWindowW(L"#32768", nullptr) && IsWindowVisible(FindWindowW(L"#32768", nullptr)); }));
  // The first Down highlights the first item.
  for (LRESULT i = 0; i <= 1 - before; ++i) zephtest::PressKey(VK_DOWN);
  zephtest::PressKey(VK_RETURN);
  EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(FindWindowW(L"#32768", nullptr)); })) << "the menu closes";
  EXPECT_TRUE(WaitFor([&] { return SendMessageW(combo, CB_GETCURSEL, 0, 0) != before; })) << before;
  EXPECT_EQ(window.PageKeys().front(), 12);

  // Unplugging the chosen mouse selects the other one.
  ASSERT_TRUE(stage_->World().Ask("unplug velmouse20b").ok);
  EXPECT_TRUE(WaitFor([&] { return SendMessageW(combo, CB_GETCOUNT, 0, 0) == 1; }));
  EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(window.BarControl(8214)) != FALSE; }));
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 0);

  // The keyboard's bar: its battery icon.
  const auto keyboard = window.DeviceTab(2);
  ASSERT_TRUE(keyboard);
  ASSERT_TRUE(window.ClickTab(*keyboard));
  EXPECT_TRUE(WaitFor([&] { return window.Bar() && IsWindowVisible(window.BarControl(6106)); }));
  PostMessageW(window.Frame(), 0x8D21, 11, 0);
  EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(window.BarControl(6106)) != FALSE; }));

  // Unplugging the last mouse removes its tab.
  ASSERT_TRUE(stage_->World().Ask("unplug velmouse20").ok);
  EXPECT_TRUE(WaitFor([&] { return window.DeviceKeys() == std::vector<int>({100, 2}); }));
  ASSERT_TRUE(stage_->World().Ask("plug velmouse20").ok);
  EXPECT_TRUE(WaitFor([&] { return window.DeviceKeys() == std::vector<int>({100, 2, 1}); }));
  CancelAndWait(window);
  EXPECT_TRUE(WaitFor([] { return Occurrences(ReadFileBytes(VelmarisLog()), "DONE Registering button 15728709") >= 2; }));
}

// The window's look: the background, the logo at (25, 524), the selected
// mouse tab and its first page tab, the buttons' texts inside them.
TEST_F(SettingsE2e, TheWindowLooksAsDrawn) {
  SettingsWindow window = Show();
  ASSERT_TRUE(window.WaitViewShown());
  ASSERT_TRUE(WaitFor([&] { return window.DeviceKeys() == std::vector<int>({100, 2, 1}); }));
  ASSERT_TRUE(window.WaitPageTitle(L"Configure Mouse"));
  const WindowPixels pixels = window.Capture(L"window");
  EXPECT_EQ(pixels.At(30, 530), RGB(0x1E, 0x3A, 0x5F)) << "the logo's plate";
  EXPECT_EQ(pixels.At(800, 600), RGB(0xD8, 0xDE, 0xE6)) << "the background's button band";
  EXPECT_EQ(pixels.At(30, 505), RGB(0xC4, 0xCE, 0xDA)) << "the page strip's column below the tiles";
  const auto mouse = window.DeviceTab(1), keyboard = window.DeviceTab(2);
  ASSERT_TRUE(mouse && keyboard);
  EXPECT_EQ(pixels.At(mouse->rect.left + 3, mouse->rect.top + 3), RGB(0x3C, 0x78, 0xC8)) << "selected";
  EXPECT_EQ(pixels.At(keyboard->rect.left + 3, keyboard->rect.top + 3), RGB(0x34, 0x4A, 0x66)) << "not selected";
  for (int id : {ornuitest::kOk, ornuitest::kCancel, ornuitest::kApply}) {
    const RECT r = WindowRect(window.Control(id));
    EXPECT_EQ(r.right - r.left, 100);
    EXPECT_EQ(r.bottom - r.top, 24);
  }
  // The page strip filled to its nine slots below the last page tab: the
  // first filler the "B" tile, the others the background tile, nothing
  // below the ninth slot.
  const std::vector<ornuitest::Tab> tabs = window.PageTabs();
  ASSERT_FALSE(tabs.empty());
  ASSERT_LT(tabs.size(), 9u);
  const int last = tabs.back().rect.top, fillers = 9 - static_cast<int>(tabs.size());
  for (int i = 1; i <= fillers; ++i)
    EXPECT_EQ(pixels.At(6, last + i * 45 - 10 + 22), i == 1 ? RGB(0xB4, 0xC0, 0xCE) : RGB(0xBC, 0xC8, 0xD6)) << i;
  EXPECT_EQ(pixels.At(6, last + (fillers + 1) * 45 - 10 + 22), RGB(0xC4, 0xCE, 0xDA)) << "below the ninth slot";
  CancelAndWait(window);
}

// With the "oem" channel the window draws no logo: the background shows
// where it stands.
TEST_F(SettingsE2e, TheOemChannelHidesTheLogo) {
  RegValueGuard channel(HKEY_LOCAL_MACHINE, L"Software\\Tarvello\\ZarAru6", L"Channel");
  ASSERT_TRUE(channel.SetString(L"oem"));
  SettingsWindow window = Show();
  ASSERT_TRUE(window.WaitViewShown());
  ASSERT_TRUE(window.WaitPageTitle(L"Configure Mouse"));
  const WindowPixels pixels = window.Capture(L"window_oem");
  EXPECT_NE(pixels.At(30, 530), RGB(0x1E, 0x3A, 0x5F)) << "no logo";
  EXPECT_EQ(pixels.At(30, 530), pixels.At(30, 590)) << "the background under the logo's place";
  CancelAndWait(window);
}

// An open dialog of the event manager (a page's, as it records it) gets
// IDCANCEL from Alt+F4 before the window closes.
TEST_F(SettingsE2e, AltF4FirstCancelsTheEventManagersDialog) {
  WindowThread thread;
  HWND dialog = nullptr;
  thread.Run([&] {
    struct {
      DLGTEMPLATE head;
      WORD menu, cls, title;
    } blank{{WS_POPUP | WS_CAPTION, 0, 0, 0, 0, 120, 60}, 0, 0, 0};
    dialog = CreateDialogIndirectParamW(
        GetModuleHandleW(nullptr), &blank.head, nullptr,
        [](HWND self, UINT message, WPARAM wParam, LPARAM) -> INT_PTR {
          if (message != WM_COMMAND || LOWORD(wParam) != IDCANCEL) return message == WM_INITDIALOG;
          DestroyWindow(self);
          return TRUE;
        },
        0);
  });
  ASSERT_TRUE(dialog);
  std::wostringstream handle;
  handle << L"dialog|" << std::hex << reinterpret_cast<ULONG_PTR>(dialog);
  ASSERT_EQ(Ask(kHubTestEdit, handle.str()), L"1");

  SettingsWindow window = Show();
  ASSERT_TRUE(window.WaitViewShown());
  ASSERT_TRUE(window.Activate());
  zephtest::PressChord({VK_MENU, VK_F4});
  EXPECT_TRUE(WaitFor([&] { return !IsWindow(dialog); })) << "the dialog is cancelled";
  EXPECT_TRUE(window.WaitGone());
  EXPECT_TRUE(WaitFor([&] { return !window.LibraryLoaded(); }));
  EXPECT_EQ(Ask(kHubTestEdit, L"dialog|0"), L"1");
}

}  // namespace
