// The system-change and lock-key plug-ins through the running program, one
// start for all cases: Velmaris.exe over the staged driver layer with
// ZEPHSIM's display keyboard (xpplcd.sim), whose display ("Tablix", the
// media keypad's manager) holds the "SystemChanges" trigger and whose
// keyboard holds the lock-key trigger's soft state. Clock and settings
// broadcasts and mute posts are read at the display's register writes and
// the test plug-in's recorders; lock keys pressed with real input show at
// Wine's tray (read by their colours), in the pop-up's window and in
// "user.xml"; a second keyboard comes and goes, and so does a keyboard of
// the feature protocol without a Scroll Lock key (velkeys20.sim).
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "DesktopKit.h"
#include "HubTestRequests.h"
#include "ImageFiles.h"
#include "KeyHook.h"
#include "RealInput.h"
#include "TrayOnScreen.h"
#include "VelmarisStage.h"

namespace {

using namespace zephtest;
using namespace zephtest::velmaris;

constexpr ULONG kKeyboardModel = 0x2000B15, kDisplayModel = 0x4000B14, kSecondKeyboardModel = 0x2000B11;
// velkeys20 as the driver probes it: the first probed keyboard.
constexpr ULONG kNoScrollKeyboardModel = 0x2001001;
constexpr COLORREF kNum = RGB(0x20, 0xB0, 0x40), kCaps = RGB(0x20, 0x60, 0xE0), kScroll = RGB(0xE0, 0x80, 0x10);
constexpr UINT kMuteChange = 0x3D1;

const char kSets[] =
    "<HandlerSet Name=\"SysTime\"><Handler Class=\"UpdateDateTime\"/><Handler Class=\"StandIn.TimeRec\"/></HandlerSet>"
    "<HandlerSet Name=\"SysMute\"><Handler Class=\"MuteIcon\"/><Handler Class=\"StandIn.MuteRec\"/></HandlerSet>"
    "<HandlerSet Name=\"SysIni\"><Handler Class=\"StandIn.IniRec\"/></HandlerSet>"
    "<HandlerSet Name=\"SysColors\"><Handler Class=\"StandIn.ColorRec\"/></HandlerSet>"
    "<HandlerSet Name=\"LockTray\"><Handler Class=\"TrayLockIcon\"/><Handler Class=\"LockPopup\"/></HandlerSet>"
    "<HandlerSet Name=\"LockTray2\"><Handler Class=\"TrayLockIcon\"/><Handler Class=\"LockPopup\"/>"
    "<Handler Class=\"StandIn.SecondKbd\"/></HandlerSet>"
    "<HandlerSet Name=\"LockTray3\"><Handler Class=\"TrayLockIcon\"/><Handler Class=\"LockPopup\"/>"
    "<Handler Class=\"StandIn.NoScrollKbd\"/></HandlerSet>";

std::string Decimal(ULONG model) { return std::to_string(model); }

std::string KeyboardDescription(ULONG model, const char* name, const char* set) {
  return "<Devices>\n  <Macros><Macro>KeyLampAction</Macro><Macro>hubtest_plugin</Macro></Macros>\n"
         "  <Device Model=\"" + Decimal(model) + "\" Class=\"2\" DisplayName=\"" + name + "\">\n"
         "    <SoftTriggers><Trigger Class=\"LockKeyNotifications\">"
         "<TriggerState Name=\"SoftTrigger\" HandlerSet=\"" + set + "\"/></Trigger></SoftTriggers>\n"
         "  </Device>\n</Devices>\n";
}

std::string DisplayDescription() {
  return "<Devices>\n  <Macros><Macro>BluetoothAction</Macro><Macro>hubtest_plugin</Macro></Macros>\n"
         "  <Device Model=\"" + Decimal(kDisplayModel) + "\" Class=\"4\" DisplayName=\"Tablix\">\n"
         "    <SoftTriggers><Trigger Class=\"SystemChanges\"><Param ChangeMonitored=\"DateTime,VolumeMute\"/>"
         "<TriggerState Name=\"DateTime\" HandlerSet=\"SysTime\"/>"
         "<TriggerState Name=\"VolumeMute\" HandlerSet=\"SysMute\"/>"
         "<TriggerState Name=\"WinIni\" HandlerSet=\"SysIni\"/>"
         "<TriggerState Name=\"SystemColors\" HandlerSet=\"SysColors\"/></Trigger></SoftTriggers>\n"
         "  </Device>\n</Devices>\n";
}

// The pop-up's visible time long enough for two presses on a busy machine.
std::string LongPopupCustomization() {
  std::string xml = ReadFileBytes(TestDir() + L"Macros\\KeyLampAction.xml");
  const std::regex time("(IDS_POPUP_VISIBLE_MILLISECONDS\">)[0-9]+");
  return std::regex_replace(xml, time, "$01120000");
}

bool KeyOn(UINT key) { return (GetKeyState(static_cast<int>(key)) & 1) != 0; }

class SystemPlugins : public ::testing::Test {
 protected:
  struct Shared {
    Stage stage{{L"BluetoothAction.dll", L"BluetoothAction.xml", L"KeyLampAction.dll", L"KeyLampAction.xml",
                 L"hubtest_plugin.dll", L"hubtest_plugin.xml"}};
    FakeLogs logs;
    std::unique_ptr<velmaris::Run> run;
    bool ready = false;
  };
  static Shared* s_;

  static void SetUpTestSuite() {
    KeepStandardStreamsToThisProcess();
    SetEnvironmentVariableW(L"HUBTEST_REQUESTS", L"1");
    s_ = new Shared;
    Stage& stage = s_->stage;
    s_->ready = stage.ok() && stage.PutHidModule() && stage.AddHandlerSets(kSets) &&
                stage.PutDescription(L"Keyboard", kKeyboardModel,
                                     KeyboardDescription(kKeyboardModel, "Sim Display Keyboard", "LockTray")) &&
                stage.PutDescription(L"Keyboard", kSecondKeyboardModel,
                                     KeyboardDescription(kSecondKeyboardModel, "Sim Keyboard", "LockTray2")) &&
                stage.PutDescription(L"Keyboard", kNoScrollKeyboardModel,
                                     KeyboardDescription(kNoScrollKeyboardModel, "Sim Lock Keyboard", "LockTray3")) &&
                stage.PutDescription(L"Display", kDisplayModel, DisplayDescription()) &&
                WriteFileBytes(stage.ProgramDir() + L"Macros\\KeyLampAction.xml", LongPopupCustomization()) &&
                stage.PutImages({L"TrayLockNum.ico", L"TrayLockCaps.ico", L"TrayLockScroll.ico"}) &&
                stage.PutUserFile("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Source><Devices/></Source>\n") &&
                stage.World().Load("xpplcd.sim") && stage.World().Load("xppkbd.sim") &&
                stage.World().Load("velkeys20.sim") &&
                stage.World().Ask("plug xpplcd").ok;
    if (!s_->ready) return;
    s_->run = std::make_unique<velmaris::Run>(stage);
    s_->ready = s_->run->Start() && s_->run->WaitForWindow() && WaitFor([] {
                  return Window(L"ORN_SYSMONITOR") && Window(L"VelmarisTrayLockIconOwnerWnd") &&
                         Recorded("MuteRec#", "Stop On 0");
                });
  }
  static void TearDownTestSuite() {
    delete s_;
    s_ = nullptr;
    SetEnvironmentVariableW(L"HUBTEST_REQUESTS", nullptr);
  }
  void SetUp() override { ASSERT_TRUE(s_ && s_->ready) << (s_ ? s_->logs.Recorded() : std::string()); }

  static HWND Window(const wchar_t* className) { return velmaris::Run::WindowOf(s_->run->Pid(), className); }
  static std::vector<std::string> RecorderLines() {
    std::vector<std::string> out;
    for (const std::string& line : Lines(s_->logs.Recorded())) out.push_back(line);
    return out;
  }
  // Lines of a recorder (its class and '#') that hold the text.
  static size_t CountRecorded(const char* recorder, const char* text) {
    size_t n = 0;
    for (const std::string& line : RecorderLines())
      if (line.rfind(recorder, 0) == 0 && line.find(text) != std::string::npos) ++n;
    return n;
  }
  static bool Recorded(const char* recorder, const char* text) { return CountRecorded(recorder, text) > 0; }

  // The display's register writes since the last call ("<register>
  // <data>"), the keyboard's own and the memory polls left out.
  static std::vector<std::string> DisplayWrites() {
    std::vector<std::string> out;
    for (const std::string& line : s_->stage.World().Ask("writes xpplcd clear").lines) {
      const size_t at = line.find("hex=");
      if (at == std::string::npos) continue;
      const std::string hex = line.substr(at + 4);
      if (hex.size() < 14 || hex.substr(2, 2) != "02" || hex.substr(4, 2) != "80") continue;
      out.push_back(hex.substr(6, 2) + " " + hex.substr(8, 6));
    }
    return out;
  }
  static std::vector<std::string> OfRegister(const std::vector<std::string>& writes, const char* reg) {
    std::vector<std::string> out;
    for (const std::string& w : writes)
      if (w.rfind(reg, 0) == 0) out.push_back(w);
    return out;
  }
  // Collects writes until the predicate holds for all of them.
  static bool WaitForWrites(std::vector<std::string>& all, const std::function<bool()>& done) {
    return WaitFor([&] {
      for (const std::string& w : DisplayWrites()) all.push_back(w);
      return done();
    });
  }
  // Sent to every top-level window and waited for: a Velmaris that has not
  // looked at its queue for a while gets it too (under Wine a sent message
  // whose wait ends before it was taken is taken back, and one with
  // SMTO_ABORTIFHUNG is not sent to a thread that seems hung). Its handlers
  // have run when this returns.
  static void Broadcast(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    SendMessageW(HWND_BROADCAST, message, wParam, lParam);
  }

  // Lock keys.
  static HWND Popup() { return Window(L"VelmarisLockPopupWnd"); }
  static std::wstring PopupText() {
    wchar_t text[128] = {};
    if (HWND popup = Popup()) GetWindowTextW(popup, text, 128);
    return text;
  }
  static bool Toggle(UINT key, bool on) {
    if (KeyOn(key) == on) return true;
    PressKey(static_cast<WORD>(key));
    return PumpUntil([&] { return KeyOn(key) == on; });
  }
  static bool IconShown(COLORREF colour) { return FindTrayIcon({colour}).shown; }
  static bool WaitIcon(COLORREF colour, bool shown) {
    return PumpUntil([&] { return IconShown(colour) == shown; });
  }
  static void Shot(const wchar_t* name, const RECT& r) {
    wchar_t folder[MAX_PATH] = {};
    if (!GetEnvironmentVariableW(L"SYSPLUGINS_SHOT_DIR", folder, MAX_PATH)) return;
    const int w = r.right - r.left, h = r.bottom - r.top;
    HDC screen = GetDC(nullptr);
    std::vector<uint32_t> argb;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const COLORREF c = GetPixel(screen, r.left + x, r.top + y);
        argb.push_back(0xFF000000u | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c));
      }
    ReleaseDC(nullptr, screen);
    WriteImageFile(std::wstring(folder) + L"\\" + name, w, h, argb);
  }
  // Wine's tray as it stands.
  static void ShotTray(const wchar_t* name) {
    if (HWND tray = FindWindowW(L"__winex11_standalone_tray", nullptr)) {
      RECT t{};
      GetWindowRect(tray, &t);
      Shot(name, t);
    }
  }
  static std::wstring Ask(ULONG_PTR kind, const std::wstring& payload) {
    std::wstring answer;
    hubtest::Request(s_->run->Pid(), kind, payload, answer);
    return answer;
  }
};

SystemPlugins::Shared* SystemPlugins::s_ = nullptr;

// ---------------------------------------------------------------------------
TEST_F(SystemPlugins, AtStartTheMuteStateIsAReleaseAndTheDisplayGetsNoMuteLamp) {
  EXPECT_EQ(CountRecorded("MuteRec#", "Stop On 0"), 1u);
  EXPECT_FALSE(Recorded("MuteRec#", "Go "));
  // The lamp's "on" write (kept by the mute case below) has not been made.
  std::vector<std::string> writes;
  WaitForWrites(writes, [] { return true; });
  for (const std::string& w : writes) EXPECT_NE(w, "52 000002");
}

TEST_F(SystemPlugins, AClockChangeRefreshesTheDisplaysDateAndTime) {
  DisplayWrites();
  Broadcast(WM_TIMECHANGE);
  std::vector<std::string> writes;
  ASSERT_TRUE(WaitForWrites(writes, [&] {
    return !OfRegister(writes, "31").empty() && !OfRegister(writes, "32").empty() &&
           !OfRegister(writes, "33").empty() && !OfRegister(writes, "10").empty();
  })) << ::testing::PrintToString(writes);
  EXPECT_EQ(OfRegister(writes, "10").back(), "10 000100") << "the clock mode";
  EXPECT_EQ(CountRecorded("TimeRec#", "Go "), 1u);
  // The date as the display keeps it: year, then month and day.
  SYSTEMTIME now{};
  GetLocalTime(&now);
  char year[16];
  snprintf(year, sizeof year, "33 %02x", now.wYear % 100);
  EXPECT_EQ(OfRegister(writes, "33")[0].substr(0, 5), year);

  // Settings and colours have states but are not watched: nothing runs.
  Broadcast(WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"intl"));
  Broadcast(WM_SYSCOLORCHANGE);
  Broadcast(WM_TIMECHANGE);
  ASSERT_TRUE(WaitFor([] { return CountRecorded("TimeRec#", "Go ") == 2; }));
  EXPECT_FALSE(Recorded("IniRec#", "Go "));
  EXPECT_FALSE(Recorded("ColorRec#", "Go "));
}

TEST_F(SystemPlugins, TheMuteLampFollowsTheEndpointsPosts) {
  HWND monitor = Window(L"ORN_SYSMONITOR");
  ASSERT_NE(monitor, nullptr);
  DisplayWrites();
  std::vector<std::string> writes;
  ASSERT_TRUE(PostMessageW(monitor, kMuteChange, 1, 0));
  ASSERT_TRUE(PostMessageW(monitor, kMuteChange, 1, 0));
  ASSERT_TRUE(WaitForWrites(writes, [&] { return !OfRegister(writes, "52").empty(); }));
  ASSERT_TRUE(PostMessageW(monitor, kMuteChange, 0, 0));
  ASSERT_TRUE(PostMessageW(monitor, kMuteChange, 0, 0));
  ASSERT_TRUE(WaitForWrites(writes, [&] { return OfRegister(writes, "52").size() >= 2; }));
  // A clock change after them, as a mark: its writes come after theirs.
  ASSERT_TRUE(PostMessageW(monitor, WM_TIMECHANGE, 0, 0));
  ASSERT_TRUE(WaitForWrites(writes, [&] { return !OfRegister(writes, "31").empty(); }));
  const std::vector<std::string> lamp = OfRegister(writes, "52");
  ASSERT_EQ(lamp.size(), 2u) << ::testing::PrintToString(writes);
  // 512 (lamp on), then 256 (off), as the driver writes them.
  EXPECT_EQ(lamp, (std::vector<std::string>{"52 000002", "52 000001"}));
  EXPECT_EQ(CountRecorded("MuteRec#", "Go On"), 1u);
  EXPECT_EQ(CountRecorded("MuteRec#", "Go Off"), 1u);
}

TEST_F(SystemPlugins, CapsLockShowsItsIconAndPopUpAndCountsItsBalloon) {
  for (UINT key : {VK_CAPITAL, VK_NUMLOCK, VK_SCROLL}) ASSERT_TRUE(Toggle(key, false));
  EXPECT_FALSE(IconShown(kCaps));
  HWND front = GetForegroundWindow();
  ASSERT_TRUE(Toggle(VK_CAPITAL, true));
  ASSERT_TRUE(WaitIcon(kCaps, true));
  ASSERT_TRUE(PumpUntil([] { return Popup() && IsWindowVisible(Popup()); }));
  HWND popup = Popup();
  EXPECT_EQ(PopupText(), L"Caps Lock On");
  EXPECT_EQ(GetForegroundWindow(), front) << "the pop-up takes no focus";
  RECT r{};
  GetWindowRect(popup, &r);
  EXPECT_EQ(r.right, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(r.bottom, GetSystemMetrics(SM_CYSCREEN));
  ASSERT_TRUE(WaitFor([&] {
    return std::regex_search(ReadFileBytes(s_->stage.UserFile()),
                             std::regex("Name=\"CapsBalloonAppearances\"\\s*>2<"));
  })) << ReadFileBytes(s_->stage.UserFile());
  // What the user sees: the icon on the tray, the pop-up.
  ShotTray(L"tray_caps.png");
  RedrawWindow(popup, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  ASSERT_TRUE(PumpUntil([&] { return WindowFromPoint(ScreenCentre(popup)) == popup; }));
  Shot(L"popup_caps.png", r);

  ASSERT_TRUE(Toggle(VK_CAPITAL, false));
  ASSERT_TRUE(WaitIcon(kCaps, false));
  ASSERT_TRUE(PumpUntil([] { return PopupText() == L"Caps Lock Off"; }));
  EXPECT_EQ(Popup(), popup) << "the same window";
  ClickControl(popup);
  EXPECT_TRUE(PumpUntil([&] { return !IsWindow(popup); }));
}

// Another program holding a low-level keyboard hook (this test's own, a
// slow one): the system turns a lock key only once that hook has let the
// key through, after its raw input has reached Velmaris. Icon and pop-up
// follow the key all the same, stroke after stroke.
TEST_F(SystemPlugins, WithAnotherProgramsKeyboardHookIconAndPopUpFollowTheKey) {
  ASSERT_TRUE(Toggle(VK_CAPITAL, false));
  ASSERT_TRUE(WaitIcon(kCaps, false));
  KeyHook hook(false, 50);
  ASSERT_TRUE(hook.Installed());
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(Toggle(VK_CAPITAL, true));
    ASSERT_TRUE(WaitIcon(kCaps, true));
    ASSERT_TRUE(PumpUntil([] { return PopupText() == L"Caps Lock On"; })) << Narrow(PopupText());
    ASSERT_TRUE(Toggle(VK_CAPITAL, false));
    ASSERT_TRUE(WaitIcon(kCaps, false));
    ASSERT_TRUE(PumpUntil([] { return PopupText() == L"Caps Lock Off"; })) << Narrow(PopupText());
  }
}

// A stroke that Velmaris never hears (a program of higher rights in front,
// the lock screen) turns the lock all the same: the next strokes it hears
// show the system's state, icon and pop-up alike.
TEST_F(SystemPlugins, AfterAStrokeNotHeardIconAndPopUpShowTheKeysState) {
  ASSERT_TRUE(Toggle(VK_CAPITAL, false));
  ASSERT_TRUE(Toggle(VK_NUMLOCK, false));
  ASSERT_TRUE(WaitIcon(kCaps, false));
  ASSERT_EQ(Ask(kHubTestInput, L"rawkeys|off").substr(0, 1), L"1");
  ASSERT_TRUE(Toggle(VK_CAPITAL, true));
  ASSERT_EQ(Ask(kHubTestInput, L"rawkeys|on").substr(0, 1), L"1");
  // A stroke heard after it: the one not heard would have come first.
  ASSERT_TRUE(Toggle(VK_NUMLOCK, true));
  ASSERT_TRUE(PumpUntil([] { return PopupText() == L"Num Lock On"; })) << Narrow(PopupText());
  ASSERT_FALSE(IconShown(kCaps)) << "the stroke was heard";
  ASSERT_TRUE(Toggle(VK_NUMLOCK, false));
  ASSERT_TRUE(PumpUntil([] { return PopupText() == L"Num Lock Off"; })) << Narrow(PopupText());

  ASSERT_TRUE(Toggle(VK_CAPITAL, false));
  ASSERT_TRUE(PumpUntil([] { return PopupText().rfind(L"Caps", 0) == 0; })) << Narrow(PopupText());
  EXPECT_EQ(PopupText(), L"Caps Lock Off");
  ASSERT_TRUE(Toggle(VK_CAPITAL, true));
  EXPECT_TRUE(WaitIcon(kCaps, true));
  EXPECT_TRUE(PumpUntil([] { return PopupText() == L"Caps Lock On"; })) << Narrow(PopupText());
  ASSERT_TRUE(Toggle(VK_CAPITAL, false));
  EXPECT_TRUE(WaitIcon(kCaps, false));
  EXPECT_TRUE(PumpUntil([] { return PopupText() == L"Caps Lock Off"; })) << Narrow(PopupText());
}

TEST_F(SystemPlugins, IconsStandInTheOrderNumCapsScroll) {
  ASSERT_TRUE(Toggle(VK_CAPITAL, true));
  ASSERT_TRUE(WaitIcon(kCaps, true));
  ASSERT_TRUE(Toggle(VK_NUMLOCK, true));
  ASSERT_TRUE(WaitIcon(kNum, true));
  ASSERT_TRUE(Toggle(VK_SCROLL, true));
  ASSERT_TRUE(WaitIcon(kScroll, true));
  // The shell lays the icons out again after each change: read all three
  // once they are there.
  IconOnScreen num, caps, scroll;
  ASSERT_TRUE(PumpUntil([&] {
    num = FindTrayIcon({kNum}), caps = FindTrayIcon({kCaps}), scroll = FindTrayIcon({kScroll});
    return num.shown && caps.shown && scroll.shown;
  }));
  EXPECT_LT(num.centre.x, caps.centre.x);
  EXPECT_LT(caps.centre.x, scroll.centre.x);
  ShotTray(L"tray_three.png");
  ASSERT_TRUE(Toggle(VK_NUMLOCK, false));
  EXPECT_TRUE(WaitIcon(kNum, false));
  EXPECT_TRUE(WaitIcon(kCaps, true));
  ASSERT_TRUE(Toggle(VK_SCROLL, false));
  EXPECT_TRUE(WaitIcon(kScroll, false));
  EXPECT_TRUE(WaitIcon(kCaps, true));
}

TEST_F(SystemPlugins, TheSettingsBroadcastHidesAndShowsTheIcons) {
  ASSERT_TRUE(Toggle(VK_CAPITAL, true));
  ASSERT_TRUE(WaitIcon(kCaps, true));
  const UINT showAll = RegisterWindowMessageW(L"VelmarisShowAllTrayLockIcons");
  Broadcast(showAll, 0);
  EXPECT_TRUE(WaitIcon(kCaps, false));
  Broadcast(showAll, 1);
  EXPECT_TRUE(WaitIcon(kCaps, true));
  EXPECT_FALSE(IconShown(kNum));

  // The option off, as the settings page sets it: the keys change nothing.
  EXPECT_EQ(Ask(kHubTestEdit, L"option|ShowKeyboardTraySettings|0").substr(0, 1), L"1");
  Broadcast(showAll, 0);
  ASSERT_TRUE(WaitIcon(kCaps, false));
  const std::string before = ReadFileBytes(s_->stage.UserFile());
  ASSERT_TRUE(Toggle(VK_NUMLOCK, true));
  ASSERT_TRUE(PumpUntil([] { return PopupText() == L"Num Lock On"; })) << "the pop-up is another handler";
  EXPECT_FALSE(IconShown(kNum));
  EXPECT_EQ(std::regex_search(before, std::regex("NumBalloonAppearances")),
            std::regex_search(ReadFileBytes(s_->stage.UserFile()), std::regex("NumBalloonAppearances")));
  ASSERT_TRUE(Toggle(VK_NUMLOCK, false));
  EXPECT_EQ(Ask(kHubTestEdit, L"option|ShowKeyboardTraySettings|1").substr(0, 1), L"1");
  Broadcast(showAll, 1);
  EXPECT_TRUE(WaitIcon(kCaps, true));
  EXPECT_FALSE(IconShown(kNum));
}

TEST_F(SystemPlugins, WithTwoKeyboardsOneUnpluggedTheIconsStayAndFollow) {
  ASSERT_TRUE(Toggle(VK_CAPITAL, true));
  ASSERT_TRUE(WaitIcon(kCaps, true));
  ASSERT_TRUE(s_->stage.World().Ask("plug xppkbd").ok);
  ASSERT_TRUE(WaitFor([] { return Recorded("SecondKbd#", "Init"); })) << s_->logs.Recorded();
  // The second keyboard's state now runs; its end leaves the first's.
  ASSERT_TRUE(Toggle(VK_CAPITAL, false));
  ASSERT_TRUE(WaitIcon(kCaps, false));
  ASSERT_TRUE(WaitFor([] { return Recorded("SecondKbd#", "Go 2"); }));
  ASSERT_TRUE(Toggle(VK_CAPITAL, true));
  ASSERT_TRUE(WaitIcon(kCaps, true));
  ASSERT_TRUE(s_->stage.World().Ask("unplug xppkbd").ok);
  ASSERT_TRUE(WaitFor([] { return Recorded("SecondKbd#", "Release"); }));
  EXPECT_TRUE(WaitIcon(kCaps, true)) << "the icons stay";
  ASSERT_TRUE(Toggle(VK_CAPITAL, false));
  EXPECT_TRUE(WaitIcon(kCaps, false)) << "and follow the keys";
  ASSERT_TRUE(Toggle(VK_CAPITAL, true));
  EXPECT_TRUE(WaitIcon(kCaps, true));
  ASSERT_TRUE(Toggle(VK_CAPITAL, false));
  EXPECT_TRUE(WaitIcon(kCaps, false));
}

// The lock keys are the system's, whichever keyboard strikes them: a
// keyboard whose layout names no Scroll Lock key, plugged, leaves Scroll
// Lock shown as the keys it has, icon and pop-up alike.
TEST_F(SystemPlugins, AKeyboardWithoutScrollLockLeavesEveryLockKeyShown) {
  for (UINT key : {VK_CAPITAL, VK_NUMLOCK, VK_SCROLL}) ASSERT_TRUE(Toggle(key, false));
  for (COLORREF colour : {kCaps, kNum, kScroll}) ASSERT_TRUE(WaitIcon(colour, false));
  // The driver probes the new keyboard and then names every device anew:
  // the display keyboard goes and comes back after it, its display last
  // (the display's mute state is the end of its arrival). Lock keys struck
  // meanwhile are followed all the same, but the states that show them
  // come and go.
  const size_t displays = CountRecorded("MuteRec#", "Stop On 0");
  ASSERT_TRUE(s_->stage.World().Ask("plug velkeys20").ok);
  ASSERT_TRUE(WaitFor([&] {
    return Recorded("NoScrollKbd#", "Init") && CountRecorded("MuteRec#", "Stop On 0") > displays;
  })) << s_->logs.Recorded();
  const struct {
    UINT key;
    COLORREF icon;
    const wchar_t* on;
    const wchar_t* off;
  } keys[] = {{VK_SCROLL, kScroll, L"Scroll Lock On", L"Scroll Lock Off"},
              {VK_CAPITAL, kCaps, L"Caps Lock On", L"Caps Lock Off"},
              {VK_NUMLOCK, kNum, L"Num Lock On", L"Num Lock Off"}};
  for (const auto& k : keys) {
    SCOPED_TRACE(Narrow(k.on));
    ASSERT_TRUE(Toggle(k.key, true));
    EXPECT_TRUE(WaitIcon(k.icon, true)) << s_->logs.Recorded();
    EXPECT_TRUE(PumpUntil([&] { return PopupText() == k.on; })) << Narrow(PopupText());
    if (k.key == VK_SCROLL) ShotTray(L"tray_scroll_no_key.png");
    ASSERT_TRUE(Toggle(k.key, false));
    EXPECT_TRUE(WaitIcon(k.icon, false));
    EXPECT_TRUE(PumpUntil([&] { return PopupText() == k.off; })) << Narrow(PopupText());
  }
  ASSERT_TRUE(s_->stage.World().Ask("unplug velkeys20").ok);
  ASSERT_TRUE(WaitFor([] { return Recorded("NoScrollKbd#", "Release"); }));
}

}  // namespace
