// The built-in handlers of VelmarisII in this process: the browser
// commands over guiapp copies named as the routing table names the
// programs (their windows, answers and automation objects), the volume and
// media keys at the window under the cursor, the shuffle toggle, the
// window-size commands on a window of this process's own thread (Wine gives
// no system menu of another process's window), and the profile switches
// over a recording gaming mouse whose button callbacks the test calls from
// a thread of its own, as the driver would.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <string>
#include <thread>
#include <vector>

#include "BrowserCommands.h"
#include "BuiltinHandlers.h"
#include "DotDispatch.h"
#include "Device.h"
#include "EventMgr.h"
#include "FakeMusicPlayer.h"
#include "GuiApp.h"
#include "Marker.h"
#include "MediaHandlers.h"
#include "Names.h"
#include "ProfileSwitch.h"
#include "RegTree.h"
#include "StubPointingDevice.h"
#include "TestSupport.h"
#include "WindowThread.h"

namespace {

using namespace velmarisii;
using zephtest::Down;
using zephtest::GuiApp;
using zephtest::Tap;
using zephtest::Up;
using Keys = std::vector<zephtest::KeyRecord>;

class ComApartment {
 public:
  ComApartment() { CoInitialize(nullptr); }
  ~ComApartment() { CoUninitialize(); }
};

// A context as the event manager fills it for the program in front.
ActionContext Context(std::vector<std::pair<std::wstring, std::wstring>> parameters, int pressState = 1) {
  ActionContext context;
  for (auto& [name, value] : parameters) context.parameters[name] = value;
  context.pressState = pressState;
  context.foregroundWindow = GetForegroundWindow();
  context.foregroundProgram = ProgramOfWindow(context.foregroundWindow);
  return context;
}

// The cursor over the middle of a window.
void PointAt(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  SetCursorPos((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
}

void Pump(DWORD milliseconds) {
  const DWORD start = GetTickCount();
  MSG msg;
  while (GetTickCount() - start < milliseconds) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
}

std::vector<zephtest::AppMessage> Of(const GuiApp& app, UINT message, LPARAM lParam) {
  std::vector<zephtest::AppMessage> found;
  for (const auto& m : app.Messages(message))
    if (m.lParam == lParam) found.push_back(m);
  return found;
}

class HandlerTest : public ::testing::Test {
 protected:
  void Start(const wchar_t* program, std::vector<std::wstring> options) {
    ASSERT_TRUE(app_.Start(program, options));
    ASSERT_TRUE(app_.Activate());
    app_.DrainKeys();
  }
  ComApartment com_;
  GuiApp app_;
};

// ---------------------------------------------------------------------------
// Browser commands.

int Browse(const wchar_t* action) {
  CBrowserCommandsHandler handler;
  ActionContext context = Context({{L"ActionName", action}});
  return handler.Execute(&context);
}

const Keys kCtrl = {Down(VK_CONTROL)}, kCtrlUp = {Up(VK_CONTROL)};
const Keys kAlt = {Down(VK_MENU)}, kAltUp = {Up(VK_MENU)};

TEST_F(HandlerTest, KeysAndCommandsByTheProgramInFront) {
  const struct {
    const wchar_t* program;
    std::vector<std::wstring> options;
    const wchar_t* action;
    Keys keys;
    LPARAM appCommand;  // the command at the window under the cursor, 0 for none
  } cases[] = {
      {L"nlnotes.exe", {}, L"FORWARD", kCtrl + Tap(VK_TAB) + kCtrlUp, 0},
      {L"nlnotes.exe", {}, L"back", Keys{Down(VK_SHIFT), Down(VK_CONTROL)} + Tap(VK_TAB) + Keys{Up(VK_CONTROL), Up(VK_SHIFT)}, 0},
      {L"excel.exe", {}, L"", kCtrl + Tap(VK_NEXT) + kCtrlUp, 0},
      {L"caps\\EXCEL.EXE", {}, L"Back", kCtrl + Tap(VK_PRIOR) + kCtrlUp, 0},
      {L"mm.exe", {}, L"forward", kCtrl + Tap(VK_RIGHT) + kCtrlUp, 0},
      {L"mm.exe", {}, L"BACK", kCtrl + Tap(VK_LEFT) + kCtrlUp, 0},
      {L"Picasa2.exe", {}, L"next", Tap(VK_RIGHT), 0},
      {L"Picasa2.exe", {}, L"BACK", Tap(VK_LEFT), 0},
      // Browsers get the command whether they handle it or not.
      {L"iexplore.exe", {L"--appcommand", L"default"}, L"FORWARD", {}, APPCOMMAND_BROWSER_FORWARD},
      {L"chrome.exe", {L"--appcommand", L"default"}, L"BACK", {}, APPCOMMAND_BROWSER_BACKWARD},
      // Others: handled, nothing more; not handled, Alt+arrow or, in the
      // picture preview, the plain arrow.
      {L"vmfront.exe", {}, L"FORWARD", {}, APPCOMMAND_BROWSER_FORWARD},
      {L"vmfront.exe", {L"--appcommand", L"0"}, L"FORWARD", kAlt + Tap(VK_RIGHT) + kAltUp, APPCOMMAND_BROWSER_FORWARD},
      {L"vmfront.exe", {L"--appcommand", L"0"}, L"BACK", kAlt + Tap(VK_LEFT) + kAltUp, APPCOMMAND_BROWSER_BACKWARD},
      {L"vmfront.exe", {L"--window", L"ShImgVw:CPreviewWnd", L"--appcommand", L"0"}, L"BACK", Tap(VK_LEFT),
       APPCOMMAND_BROWSER_BACKWARD},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(zephtest::Narrow(c.program) + " " + zephtest::Narrow(c.action));
    GuiApp app;
    ASSERT_TRUE(app.Start(c.program, c.options));
    ASSERT_TRUE(app.Activate());
    PointAt(app.Window());
    app.DrainKeys();
    EXPECT_EQ(Browse(c.action), 1);
    EXPECT_EQ(zephtest::Seen(app.DrainKeys()), zephtest::Seen(c.keys));
    ASSERT_TRUE(app.Settle());
    const auto commands = app.Messages(WM_APPCOMMAND);
    if (c.appCommand) {
      ASSERT_EQ(commands.size(), 1u);
      EXPECT_EQ(commands[0].lParam, c.appCommand << 16);
      EXPECT_EQ(commands[0].wParam, reinterpret_cast<WPARAM>(app.Window()));
    } else {
      EXPECT_TRUE(commands.empty());
    }
    zephtest::ExpectNoModifierDown();
  }
}

TEST_F(HandlerTest, TheMailClientsWindowsGetTheirCommandsPosted) {
  const struct {
    const wchar_t* program;
    const wchar_t* cls;
    const wchar_t* action;
    WPARAM command;  // 0: none
  } cases[] = {
      {L"msimn.exe", L"Outlook Express Browser Class", L"FORWARD", 40145},
      {L"msimn.exe", L"outlook express browser class", L"BACK", 40146},
      {L"caps\\MSIMN.EXE", L"ATH_Note", L"back", 40146},
      {L"msimn.exe", L"ATH_Other", L"FORWARD", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(zephtest::Narrow(c.cls));
    GuiApp app;
    ASSERT_TRUE(app.Start(c.program, {L"--window", c.cls}));
    ASSERT_TRUE(app.Activate());
    app.DrainKeys();
    EXPECT_EQ(Browse(c.action), 1);
    ASSERT_TRUE(app.Settle());
    const auto commands = app.Messages(WM_COMMAND);
    if (c.command) {
      ASSERT_EQ(commands.size(), 1u);
      EXPECT_EQ(commands[0].wParam, c.command);
      EXPECT_EQ(commands[0].lParam, 0);
    } else {
      EXPECT_TRUE(commands.empty());
    }
    EXPECT_TRUE(app.DrainKeys().empty());
  }
}

TEST_F(HandlerTest, TheMessageListStepsOnlyWhenItsWholeChainIsThere) {
  const struct {
    std::vector<std::wstring> options;
    const wchar_t* action;
    Keys keys;
  } cases[] = {
      {{L"--window", L"OutlookMain", L"--child", L"rctrl_renwnd32", L"--child", L"AfxWnd32", L"--in", L"1",
        L"--child", L"SUPERGRID", L"--in", L"2"},
       L"FORWARD", Tap(VK_DOWN)},
      {{L"--window", L"OutlookMain", L"--child", L"rctrl_renwnd32", L"--child", L"AfxWndA", L"--in", L"1",
        L"--child", L"SUPERGRID", L"--in", L"2"},
       L"BACK", Tap(VK_UP)},
      // No grid, or no list pane: nothing.
      {{L"--window", L"OutlookMain", L"--child", L"rctrl_renwnd32", L"--child", L"AfxWnd", L"--in", L"1"},
       L"FORWARD", {}},
      {{L"--window", L"OutlookMain", L"--child", L"AfxWnd"}, L"FORWARD", {}},
  };
  for (const auto& c : cases) {
    GuiApp app;
    ASSERT_TRUE(app.Start(L"outlook.exe", c.options));
    ASSERT_TRUE(app.Activate());
    app.DrainKeys();
    EXPECT_EQ(Browse(c.action), 1);
    EXPECT_EQ(zephtest::Seen(app.DrainKeys()), zephtest::Seen(c.keys)) << zephtest::Narrow(c.options[5]);
  }
}

const wchar_t kWordClass[] = L"{5A4B5E55-0000-4000-8000-00000000C075}";
const wchar_t kSlidesClass[] = L"{5A4B5E55-0000-4000-8000-00000000C076}";

TEST_F(HandlerTest, TheWordProcessorBrowsesThroughItsRunningObject) {
  zephtest::ProgIdRegistration progId(L"Word.Application", kWordClass);
  ASSERT_TRUE(progId.Ok());
  // Forward and back in the document window; another of its windows, or no
  // running object, does nothing.
  Start(L"winword.exe", {L"--window", L"OpusApp", L"--rot", kWordClass});
  ASSERT_TRUE(app_.WaitForLine("rot registered 0x00000000"));
  EXPECT_EQ(Browse(L"FORWARD"), 1);
  ASSERT_TRUE(app_.WaitForLine("com call 175 1"));
  EXPECT_TRUE(app_.HasLine("com get 5"));
  EXPECT_EQ(Browse(L"back"), 1);
  ASSERT_TRUE(app_.WaitForLine("com call 174 1"));
  EXPECT_TRUE(app_.DrainKeys().empty());
  app_.Stop();

  GuiApp other;
  ASSERT_TRUE(other.Start(L"winword.exe", {L"--window", L"OpusMwd", L"--rot", kWordClass}));
  ASSERT_TRUE(other.Activate());
  ASSERT_TRUE(other.WaitForLine("rot registered 0x00000000"));
  EXPECT_EQ(Browse(L"FORWARD"), 1);
  ASSERT_TRUE(other.Settle());
  EXPECT_FALSE(other.HasLine("com get 5"));
  other.Stop();

  GuiApp notRunning;
  ASSERT_TRUE(notRunning.Start(L"winword.exe", {L"--window", L"OpusApp"}));
  ASSERT_TRUE(notRunning.Activate());
  notRunning.DrainKeys();
  EXPECT_EQ(Browse(L"FORWARD"), 1);
  EXPECT_TRUE(notRunning.DrainKeys().empty());
}

TEST_F(HandlerTest, ThePresentationStepsByItsMode) {
  zephtest::ProgIdRegistration progId(L"PowerPoint.Application", kSlidesClass);
  ASSERT_TRUE(progId.Ok());
  const struct {
    const wchar_t* cls;
    const wchar_t* mode;  // null: the show cannot be read
    const wchar_t* action;
    Keys keys;
    bool steps;
  } cases[] = {
      {L"screenClass", L"7", L"FORWARD", Tap(VK_RIGHT), false},
      {L"PPTFrameClass", L"7", L"BACK", Tap(VK_LEFT), false},
      {L"screenClass", L"9", L"FORWARD", kCtrl + Tap(VK_NEXT) + kCtrlUp, true},
      {L"ppSlideShow", L"9", L"BACK", kCtrl + Tap(VK_PRIOR) + kCtrlUp, true},
      {L"screenClass", L"3", L"FORWARD", {}, false},
      {L"screenClass", nullptr, L"FORWARD", Tap(VK_RIGHT), false},
      {L"OtherFrame", L"7", L"FORWARD", {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(zephtest::Narrow(c.cls) + " " + (c.mode ? zephtest::Narrow(c.mode) : "none"));
    std::vector<std::wstring> options = {L"--window", c.cls, L"--rot", kSlidesClass};
    if (c.mode) options.insert(options.end(), {L"--show-mode", c.mode});
    GuiApp app;
    ASSERT_TRUE(app.Start(L"powerpnt.exe", options));
    ASSERT_TRUE(app.Activate());
    ASSERT_TRUE(app.WaitForLine("rot registered 0x00000000"));
    app.DrainKeys();
    EXPECT_EQ(Browse(c.action), 1);
    EXPECT_EQ(zephtest::Seen(app.DrainKeys()), zephtest::Seen(c.keys));
    for (const char* line : {"com call 2022", "com call 0 2", "com call 2001"})
      EXPECT_EQ(app.HasLine(line), c.steps) << line;
    zephtest::ExpectNoModifierDown();
  }
}

// ---------------------------------------------------------------------------
// Volume and media keys at the window under the cursor.

class AppCommandTest : public HandlerTest {
 protected:
  void SetUp() override {
    Start(L"vmfront.exe", {});
    PointAt(app_.Window());
  }
  size_t Count(UINT command) {
    EXPECT_TRUE(app_.Settle());
    return Of(app_, WM_APPCOMMAND, static_cast<LPARAM>(command) << 16).size();
  }
  // Pumps this thread's timers until `count` commands arrived.
  bool PumpUntil(UINT command, size_t count) {
    return zephtest::WaitFor([&] {
      Pump(20);
      return Of(app_, WM_APPCOMMAND, static_cast<LPARAM>(command) << 16).size() >= count;
    });
  }
};

TEST_F(AppCommandTest, AHeldVolumeKeyRepeatsUntilItsRelease) {
  CVolumeMonitorHandler up, down, mute;
  ActionContext press = Context({{L"AppCommand", L"VOLUMEUP"}});
  const DWORD start = GetTickCount();
  EXPECT_EQ(up.Execute(&press), 1);
  EXPECT_EQ(Count(APPCOMMAND_VOLUME_UP), 1u) << "one at once";
  // A second repeating key meanwhile sends nothing; mute sends once.
  ActionContext other = Context({{L"AppCommand", L"volumedown"}});
  EXPECT_EQ(down.Execute(&other), 1);
  ActionContext muting = Context({{L"AppCommand", L"VOLUMEMUTE"}});
  EXPECT_EQ(mute.Execute(&muting), 1);
  ASSERT_TRUE(PumpUntil(APPCOMMAND_VOLUME_UP, 6));
  const DWORD held = GetTickCount() - start;
  ActionContext release = Context({}, 2);
  EXPECT_EQ(up.Stop(&release), 1);
  const size_t sent = Count(APPCOMMAND_VOLUME_UP);
  EXPECT_GE(sent, 6u);
  EXPECT_LE(sent, held / 150 + 2) << held << " ms";
  EXPECT_GE(held, 5 * 150 - 50) << "about 150 ms apart";
  Pump(500);
  EXPECT_EQ(Count(APPCOMMAND_VOLUME_UP), sent) << "none after the release";
  EXPECT_EQ(Count(APPCOMMAND_VOLUME_DOWN), 0u);
  EXPECT_EQ(Count(APPCOMMAND_VOLUME_MUTE), 1u);
  // Press-state checks: a press state of 2 is no press, 1 no release.
  EXPECT_EQ(mute.Execute(&release), 0);
  EXPECT_EQ(mute.Stop(&press), 0);
}

TEST_F(AppCommandTest, AHandlerGoneStopsItsRepeat) {
  auto* handler = new CMediaHandler;
  ActionContext press = Context({{L"Action", L"VolumeDown"}});
  EXPECT_EQ(handler->Execute(&press), 1);
  ASSERT_TRUE(PumpUntil(APPCOMMAND_VOLUME_DOWN, 2));
  delete handler;
  const size_t sent = Count(APPCOMMAND_VOLUME_DOWN);
  Pump(500);
  EXPECT_EQ(Count(APPCOMMAND_VOLUME_DOWN), sent);
}

TEST_F(AppCommandTest, MediaKeysSendTheirCommandOnce) {
  const struct {
    const wchar_t* action;
    UINT command;
  } cases[] = {{L"PLAYPAUSE", APPCOMMAND_MEDIA_PLAY_PAUSE}, {L"play", APPCOMMAND_MEDIA_PLAY},
               {L"PAUSE", APPCOMMAND_MEDIA_PAUSE},         {L"STOP", APPCOMMAND_MEDIA_STOP},
               {L"NEXT", APPCOMMAND_MEDIA_NEXTTRACK},      {L"PREVIOUS", APPCOMMAND_MEDIA_PREVIOUSTRACK},
               {L"FASTFORWARD", APPCOMMAND_MEDIA_FAST_FORWARD}, {L"REWIND", APPCOMMAND_MEDIA_REWIND},
               {L"VOLUMEMUTE", APPCOMMAND_VOLUME_MUTE}};
  CMediaHandler handler;
  for (const auto& c : cases) {
    ActionContext press = Context({{L"Action", c.action}});
    EXPECT_EQ(handler.Execute(&press), 1);
    ActionContext release = Context({}, 2);
    EXPECT_EQ(handler.Stop(&release), 1);
  }
  ActionContext unknown = Context({{L"Action", L"EJECT"}});
  EXPECT_EQ(handler.Execute(&unknown), 1);
  ASSERT_TRUE(app_.Settle());
  const auto commands = app_.Messages(WM_APPCOMMAND);
  ASSERT_EQ(commands.size(), std::size(cases));
  for (size_t i = 0; i < commands.size(); ++i) {
    EXPECT_EQ(commands[i].lParam, static_cast<LPARAM>(cases[i].command) << 16) << zephtest::Narrow(cases[i].action);
    EXPECT_EQ(commands[i].wParam, reinterpret_cast<WPARAM>(app_.Window()));
  }
}

TEST_F(HandlerTest, ShuffleByThePlayerInFront) {
  CMediaHandler handler;
  ActionContext press;
  {
    GuiApp winamp;
    ASSERT_TRUE(winamp.Start(L"winamp.exe", {L"--window", L"Winamp v1.x"}));
    ASSERT_TRUE(winamp.Activate());
    press = Context({{L"Action", L"SHUFFLE"}});
    EXPECT_EQ(handler.Execute(&press), 1);
    ASSERT_TRUE(winamp.Settle());
    const auto messages = winamp.Messages();
    std::vector<std::pair<UINT, std::pair<WPARAM, LPARAM>>> seen;
    for (const auto& m : messages)
      if (m.message == WM_USER || m.message == WM_COMMAND) seen.push_back({m.message, {m.wParam, m.lParam}});
    const std::vector<std::pair<UINT, std::pair<WPARAM, LPARAM>>> expected = {{WM_USER, {0, 250}},
                                                                               {WM_COMMAND, {40023, 0}}};
    EXPECT_EQ(seen, expected);
  }
  {
    GuiApp player;
    ASSERT_TRUE(player.Start(L"wmplayer.exe", {}));
    ASSERT_TRUE(player.Activate());
    player.DrainKeys();
    press = Context({{L"Action", L"shuffle"}});
    EXPECT_EQ(handler.Execute(&press), 1);
    EXPECT_EQ(zephtest::Seen(player.DrainKeys()), zephtest::Seen(kCtrl + Tap('H') + kCtrlUp));
  }
  {
    zephtest::FakeMusicPlayer music;
    ASSERT_TRUE(music.Registered());
    GuiApp front;
    ASSERT_TRUE(front.Start(L"itunes.exe", {}));
    ASSERT_TRUE(front.Activate());
    press = Context({{L"Action", L"SHUFFLE"}});
    EXPECT_EQ(handler.Execute(&press), 1);
    EXPECT_EQ(handler.Execute(&press), 1);
    const std::vector<std::string> once = {"create", "playlist", "get shuffle", "put shuffle -1",
                                           "release playlist", "release app"};
    std::vector<std::string> expected = once;
    expected.insert(expected.end(), once.begin(), once.end());
    expected[9] = "put shuffle 0";
    EXPECT_EQ(music.Calls(), expected);
  }
  // Elsewhere nothing.
  GuiApp other;
  ASSERT_TRUE(other.Start(L"vmfront.exe", {}));
  ASSERT_TRUE(other.Activate());
  other.DrainKeys();
  press = Context({{L"Action", L"SHUFFLE"}});
  EXPECT_EQ(handler.Execute(&press), 1);
  EXPECT_TRUE(other.DrainKeys().empty());
  ASSERT_TRUE(other.Settle());
  EXPECT_TRUE(other.Messages(WM_APPCOMMAND).empty());
}

// ---------------------------------------------------------------------------
// Window sizes through the system menu of a window of this process.

TEST(SysMenuHandler, CommandsGoThroughTheSystemMenu) {
  zephtest::WindowThread thread;
  HMENU bar = CreateMenu();
  AppendMenuW(bar, MF_STRING, 1, L"File");
  const HWND window =
      thread.MakeAt(L"VmSized", L"Sized", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, nullptr, 100, 100, 300, 200, bar);
  ASSERT_TRUE(window);
  ASSERT_TRUE(zephtest::WaitFor([&] {
    SetForegroundWindow(window);
    return GetForegroundWindow() == window;
  }));
  const auto press = [&](const wchar_t* value) {
    thread.ClearMessages();
    CSysMenuHandler handler;
    ActionContext context = Context({{L"WindowSize", value}});
    EXPECT_EQ(handler.Execute(&context), 1);
    thread.Run([] {});  // the posted command has been handled
    std::vector<std::pair<UINT, WPARAM>> seen;
    for (const auto& m : thread.Messages(window)) {
      if (m.message == WM_INITMENUPOPUP) {
        EXPECT_EQ(m.lParam, 0x10000);
      }
      if (m.message == WM_INITMENU || m.message == WM_INITMENUPOPUP) seen.push_back({m.message, 0});
      if (m.message == WM_SYSCOMMAND) seen.push_back({m.message, m.wParam & 0xFFF0});
    }
    return seen;
  };
  using Seen = std::vector<std::pair<UINT, WPARAM>>;
  EXPECT_EQ(press(L"maximize"), (Seen{{WM_INITMENU, 0}, {WM_INITMENUPOPUP, 0}, {WM_SYSCOMMAND, SC_MAXIMIZE}}));
  ASSERT_TRUE(IsZoomed(window));
  EXPECT_EQ(press(L"MinMax"), (Seen{{WM_INITMENU, 0}, {WM_INITMENUPOPUP, 0}, {WM_SYSCOMMAND, SC_MINIMIZE}}));
  thread.Run([&] { ShowWindow(window, SW_RESTORE); });
  ASSERT_TRUE(zephtest::WaitFor([&] {
    SetForegroundWindow(window);
    return GetForegroundWindow() == window;
  }));
  // A command missing from the system menu is not sent.
  thread.Run([&] { DeleteMenu(GetSystemMenu(window, FALSE), SC_MINIMIZE, MF_BYCOMMAND); });
  EXPECT_EQ(press(L"other"), (Seen{{WM_INITMENU, 0}, {WM_INITMENUPOPUP, 0}}));
  // A release is no press.
  CSysMenuHandler handler;
  ActionContext release = Context({{L"WindowSize", L"Maximize"}}, 2);
  EXPECT_EQ(handler.Execute(&release), 0);
}

// ---------------------------------------------------------------------------
// The profile switches over a recording gaming mouse: slots 1 to 3 hold
// named profiles.

class SlotMouse : public vmtest::StubPointingDevice {
 public:
  SlotMouse() : StubPointingDevice(0x123456789) {}
  QD_HANDLE RegisterButtonCallback(int button, int state, QD_EVENT_CALLBACK callback, ULONGLONG value) override {
    Record("register " + std::to_string(button) + " " + std::to_string(state));
    callbacks.push_back({button, callback, value});
    return static_cast<QD_HANDLE>(100 + button);
  }
  bool UnregisterEvent(QD_HANDLE handle) override {
    Record("unregister " + std::to_string(handle));
    return true;
  }

  bool SelectSlot(int slot) override {
    Record("select " + std::to_string(slot));
    return true;
  }
  bool ShowSlot(int slot) override {
    Record("show " + std::to_string(slot));
    return IsValidSlot(slot);
  }
  int GetActiveSlot() override { return active; }
  bool UsesSoftwareProfiles() override { return software; }
  bool IsValidSlot(int slot) override { return slot >= 1 && slot <= 3; }
  bool IsPreviewShown() override { return preview; }
  bool SetPreviewShown(bool shown) override {
    Record(shown ? "preview on" : "preview off");
    preview = shown;
    return true;
  }
  bool RestartTimer(int) override {
    Record("restart timer");
    return true;
  }
  bool ClearLeds() override {
    Record("clear leds");
    return true;
  }

  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<std::string> taken;
    taken.swap(calls_);
    return taken;
  }
  // Calls the callbacks of a button from another thread, as the driver does.
  void Press(int button) {
    std::thread driver([&] {
      for (const auto& c : callbacks)
        if (c.button == button) c.callback(c.value, nullptr);
    });
    driver.join();
  }

  struct Callback {
    int button;
    QD_EVENT_CALLBACK callback;
    ULONGLONG value;
  };
  std::vector<Callback> callbacks;
  int active = 2;
  bool preview = false;
  bool software = false;

 private:
  void Record(const std::string& call) {
    std::lock_guard<std::mutex> hold(lock_);
    calls_.push_back(call);
  }
  std::mutex lock_;
  std::vector<std::string> calls_;
};

using Calls = std::vector<std::string>;

class ProfileSwitchTest : public ::testing::Test {
 protected:
  ActionContext At(int pressState) {
    ActionContext context = Context({}, pressState);
    context.device = &mouse_;
    context.duid = mouse_.GetDuid();
    context.mainWindow = main_;
    context.programFolder = folder_.Path();
    return context;
  }
  void TearDown() override {
    if (main_) DestroyWindow(main_);
  }
  SlotMouse mouse_;
  zephtest::TempDir folder_;
  HWND main_ = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
};

TEST_F(ProfileSwitchTest, APressShowsTheSlotAndASecondStepsToTheNext) {
  cProfileSwitchHandler handler;
  ActionContext press = At(1), release = At(2);
  EXPECT_EQ(handler.Execute(&press), 1);
  EXPECT_EQ(mouse_.Take(), (Calls{"preview on", "show 2", "restart timer"}));
  EXPECT_EQ(handler.Stop(&release), 1);
  EXPECT_EQ(mouse_.Take(), Calls{}) << "a short press leaves the preview";
  EXPECT_EQ(handler.Execute(&press), 1);
  EXPECT_EQ(mouse_.Take(), (Calls{"restart timer"}));
  MSG msg{};
  ASSERT_TRUE(PeekMessageW(&msg, main_, kNextSlotMessage, kNextSlotMessage, PM_REMOVE));
  EXPECT_EQ(msg.wParam, static_cast<WPARAM>(0x123456789));
  EXPECT_EQ(msg.lParam, 3);
  EXPECT_EQ(handler.Stop(&release), 1);
  EXPECT_EQ(mouse_.Take(), Calls{});
  // An active slot out of range shows slot 1.
  mouse_.preview = false;
  mouse_.active = 7;
  EXPECT_EQ(handler.Execute(&press), 1);
  EXPECT_EQ(mouse_.Take(), (Calls{"preview on", "show 1", "restart timer"}));
  EXPECT_EQ(handler.Stop(&release), 1);
  // Software-triggered profiles: nothing; a device that is no mouse: 0.
  mouse_.software = true;
  EXPECT_EQ(handler.Execute(&press), 1);
  EXPECT_EQ(handler.Stop(&release), 1);
  EXPECT_EQ(mouse_.Take(), Calls{});
  ActionContext none = Context({});
  EXPECT_EQ(handler.Execute(&none), 0);
}

TEST_F(ProfileSwitchTest, HeldTwoSecondsItOpensTheMacroEditorAndItsReleaseHidesThePreview) {
  ASSERT_TRUE(CopyFileW(zephtest::MarkerRun::Program().c_str(), (folder_.Path() + L"TarvMacroEditor.exe").c_str(),
                        FALSE));
  zephtest::MarkerRun editor;
  cProfileSwitchHandler handler;
  ActionContext press = At(1), release = At(2);
  EXPECT_EQ(handler.Execute(&press), 1);
  mouse_.Take();
  // The launch timer is a thread timer of this thread.
  ASSERT_TRUE(zephtest::WaitFor([&] {
    Pump(20);
    return editor.Wait(0);
  }));
  EXPECT_EQ(handler.Stop(&release), 1);
  EXPECT_EQ(mouse_.Take(), (Calls{"preview off", "clear leds"}));
}

TEST_F(ProfileSwitchTest, TheManualSwitchStepsWithTwoButtonsAndSelectsOnRelease) {
  cManualProfileSwitchHandler handler;
  ActionContext press = At(1), release = At(2);
  mouse_.active = 1;
  EXPECT_EQ(handler.Execute(&press), 1);
  EXPECT_EQ(mouse_.Take(), (Calls{"register 9 1", "register 10 1", "show 1"}));
  for (int i = 0; i < 3; ++i) mouse_.Press(9);  // 2, 3, then 4 is no named slot
  mouse_.Press(10);
  EXPECT_EQ(mouse_.Take(), (Calls{"show 2", "show 3", "show 4", "show 2"}));
  EXPECT_EQ(handler.Stop(&release), 1);
  EXPECT_EQ(mouse_.Take(), (Calls{"unregister 109", "unregister 110", "select 2"}));
  // Its callbacks after the release change nothing.
  mouse_.Press(9);
  EXPECT_EQ(mouse_.Take(), Calls{});
  ActionContext none = Context({});
  EXPECT_EQ(handler.Execute(&none), 1);
}


// ---------------------------------------------------------------------------
// DotDispatchDriver's calls at a recording dispatch object.

namespace dispatch {

class Recorder final : public IDispatch {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    *out = (iid == IID_IUnknown || iid == IID_IDispatch) ? this : nullptr;
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs); }
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--refs); }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO* info, UINT*) override {
    lastId = id;
    lastFlags = flags;
    types.clear();
    named = params->cNamedArgs == 1 && params->rgdispidNamedArgs[0] == DISPID_PROPERTYPUT;
    for (UINT i = 0; i < params->cArgs; ++i) types.push_back(V_VT(&params->rgvarg[i]));
    if (params->cArgs > 0 && V_VT(&params->rgvarg[0]) == VT_BSTR) text = V_BSTR(&params->rgvarg[0]);
    if (params->cArgs > 0 && V_VT(&params->rgvarg[0]) == (VT_BOOL | VT_BYREF))
      seenBool = *V_BOOLREF(&params->rgvarg[0]);
    if (failure == DISP_E_EXCEPTION) {
      info->wCode = 0x42;
      info->bstrDescription = SysAllocString(L"broken");
      info->bstrSource = SysAllocString(L"Recorder");
      info->dwHelpContext = 7;
      info->scode = E_ACCESSDENIED;
    }
    if (failure != S_OK) return failure;
    if (result) {
      V_VT(result) = VT_I4;
      V_I4(result) = 1;  // converted to the type asked for
    }
    return S_OK;
  }
  long refs = 1;
  DISPID lastId = 0;
  WORD lastFlags = 0;
  std::vector<VARTYPE> types;
  bool named = false;
  std::wstring text;
  VARIANT_BOOL seenBool = 0;
  HRESULT failure = S_OK;
};

TEST(DotDispatchDriverTest, ArgumentsResultsAndFailures) {
  Recorder object;
  DotDispatchDriver driver;
  driver.AttachDispatch(&object, false);
  // Last argument first; a type outside the table takes nothing.
  LONG number = 0;
  driver.InvokeHelper(12, DISPATCH_METHOD, VT_I4, &number, "\x03\x30\x08\x0B", 5L, L"text", 1);
  EXPECT_EQ(object.lastId, 12);
  EXPECT_EQ(object.types, (std::vector<VARTYPE>{VT_BOOL, VT_BSTR, VT_I4}));
  EXPECT_EQ(object.text, L"");  // the first in the array is the Boolean
  EXPECT_FALSE(object.named);
  EXPECT_EQ(number, 1);
  // A property put names its one argument; results are converted.
  std::wstring answer;
  driver.InvokeHelper(3, DISPATCH_PROPERTYPUT, VT_BSTR, &answer, "\x08", L"put");
  EXPECT_TRUE(object.named);
  EXPECT_EQ(object.text, L"put");
  EXPECT_EQ(answer, L"1");
  int flag = 5;
  int boolean = 0;
  driver.InvokeHelper(4, DISPATCH_METHOD, VT_BOOL, &boolean, "\x4B", &flag);
  EXPECT_EQ(flag, 0xFFFF) << "rewritten in place";
  EXPECT_EQ(object.seenBool, VARIANT_TRUE);
  EXPECT_EQ(boolean, 1);
  // An exception of the object, and any other failure.
  object.failure = DISP_E_EXCEPTION;
  try {
    driver.InvokeHelper(5, DISPATCH_METHOD, VT_EMPTY, nullptr, nullptr);
    ADD_FAILURE() << "no exception";
  } catch (DotOleDispatchException* e) {
    EXPECT_EQ(e->m_wCode, 0x42);
    EXPECT_EQ(e->m_strDescription, L"broken");
    EXPECT_EQ(e->m_strSource, L"Recorder");
    EXPECT_EQ(e->m_dwHelpContext, 7u);
    EXPECT_EQ(e->m_scError, E_ACCESSDENIED);
    wchar_t cut[4];
    UINT help = 9;
    EXPECT_TRUE(e->GetErrorMessage(cut, 4, &help));
    EXPECT_STREQ(cut, L"bro");
    EXPECT_EQ(help, 0u);
    delete e;
  }
  object.failure = DISP_E_MEMBERNOTFOUND;
  try {
    driver.InvokeHelper(6, DISPATCH_PROPERTYGET, VT_I4, &number, nullptr);
    ADD_FAILURE() << "no exception";
  } catch (DotOleException* e) {
    EXPECT_EQ(e->m_sc, DISP_E_MEMBERNOTFOUND);
    delete e;
  }
  // The exception's own constructor.
  DotOleDispatchException made(L"x", 3, 0);
  EXPECT_EQ(made.m_dwHelpContext, 0x60003u);
  EXPECT_EQ(made.m_scError, E_UNEXPECTED);
  EXPECT_EQ(DotOleDispatchException(nullptr, 0, 1).m_scError, 0);
  // Without a pointer nothing happens; the holder released only what it owns.
  driver.ReleaseDispatch();
  driver.InvokeHelper(7, DISPATCH_METHOD, VT_EMPTY, nullptr, nullptr);
  EXPECT_EQ(object.lastId, 6);
  EXPECT_EQ(object.refs, 1);
}

}  // namespace dispatch

}  // namespace
