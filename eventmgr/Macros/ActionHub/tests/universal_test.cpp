// The universal-scroll handler of ActionHub.dll, made by name in the test
// host: a fake pointing device delivers button and movement records from a
// thread of its own, as the device layer does, and guiapp's copies show
// what reached them (scroll requests with their controls, bar positions
// read back, keys with their scan codes).
#include <gtest/gtest.h>

#include <commctrl.h>

#include <string>
#include <vector>

#include "ActionHost.h"
#include "DesktopKit.h"
#include "ExclusiveInput.h"
#include "GuiApp.h"
#include "HubTestPlugin.h"
#include "PanelOwner.h"
#include "ProcAddress.h"
#include "TestSupport.h"

namespace {

using zephhost::EventRecord;
using zephhost::FakeEventMgr;
using zephhost::FakePointingDevice;
using zephhost::FakeTrigger;
using zephtest::AppMessage;
using zephtest::GuiApp;

// The fake device and every record sent by Move and Button carry this one handle, so the records
// belong to the device the handler registered with.
constexpr orn::DeviceHandle kHandle = 0x4711;

// The digits have no prefix: WS_POPUP | WS_VISIBLE becomes "90000000". Eight digits and the
// terminator fit easily.
std::wstring Hex(DWORD value) {
  wchar_t text[16];
  swprintf(text, 16, L"%lx", static_cast<unsigned long>(value));
  return text;
}

// A pop-up host window over a pane, with a vertical scroll-bar control
// (window 2) beside the pane; the cursor goes over the pane.
std::vector<std::wstring> BarLayout(const wchar_t* range) {
  // Windows are numbered in the order given: 0 the host, 1 the pane, 2 the bar. The bar's style 1
  // is SBS_VERT, and its left edge at 300 meets the pane's right edge. The range reads minimum,
  // maximum, page, position.
  return {L"--window", L"ScrHost", L"--style", Hex(WS_POPUP | WS_VISIBLE), L"--rect", L"100,100,320,220",
          L"--child",  L"ScrPane", L"--rect",  L"0,0,300,220",             L"--child", L"SCROLLBAR",
          L"--style",  L"1",       L"--rect",  L"300,0,18,220",            L"--in",    L"0",
          L"--range",  range};
}

// A run has two sides. Move and Button deliver records on another thread, and the handler acts on
// them on this one, so a test must pump messages before it can see an effect. Start and PressToEnd
// frame a run, and ExpectEnded checks that nothing of it is left.
class UniversalScrollTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // ActionHub has to be loaded first, because s_pHandler is looked up in the first entry of
    // Libraries().
    ASSERT_TRUE(host_.LoadMacroDll(L"ActionHub"));
    ASSERT_TRUE(host_.LoadMacroDll(L"hubtest_plugin"));
    log_ = BindExport<HubTestLogFn>(GetModuleHandleW(L"hubtest_plugin.dll"), "HubTest_Log")();
    // The log belongs to the plugin and not to the fixture, so it may still hold lines from an
    // earlier test.
    log_->clear();
    // This is the address of a variable inside the library. Reading through it shows at that
    // moment which handler holds the exclusive input, or null.
    exclusive_ = reinterpret_cast<orn::IHandler**>(GetProcAddress(host_.Libraries()[0].module, "s_pHandler"));
    ASSERT_TRUE(exclusive_);
    device_ = new FakePointingDevice(kHandle);
    device_->host = &host_;
    host_.AddDevice(device_);
    trigger_ = new FakeTrigger(device_);
    handler_ = Make();
    ASSERT_TRUE(handler_);
  }
  void TearDown() override {
    // Handlers go first, while the trigger and the device they may still refer to exist. second_
    // stays null in most tests, hence the check.
    for (orn::IHandler* h : {handler_, second_})
      if (h) h->Release();
    trigger_->Release();
    host_.ForgetDevice(device_);
    device_->Release();
  }
  orn::IHandler* Make() {
    auto* handler = dynamic_cast<orn::IHandler*>(host_.CreateMacro(L"UniversalScroll"));
    // The context names no device; the handler gets it from the trigger passed to Go.
    if (handler) handler->SetContext(&host_, nullptr);
    return handler;
  }
  void Speed(int speed) { handler_->SetParam(L"Speed", std::to_wstring(speed).c_str()); }
  // The window is looked up afresh on each call. A missing one gives null, for which
  // IsWindowVisible is false, so hidden and destroyed count alike.
  HWND CruiseWindow() const { return FindWindowW(L"QvBrantorCruiseWindow", L"QvBrantorCruiseWindow"); }
  SIZE CruiseSize() const {
    RECT r{};
    GetWindowRect(CruiseWindow(), &r);
    return {r.right - r.left, r.bottom - r.top};
  }

  // Records from the device layer's thread; the number of callbacks called.
  int Move(int dx, int dy) {
    // The result tells whether anyone listened: 1 during a run, 0 once the callback is taken out.
    return device_->callbacks.Deliver(EventRecord(zephhost::kMoveEventKind, kHandle, zephhost::MoveParam(dx, dy)));
  }
  int Button(int button, int state) {
    return device_->callbacks.Deliver(
        EventRecord(zephhost::kButtonEventKind, kHandle, zephhost::ButtonParam(button, state)));
  }

  // Go over the window under the cursor, with both callbacks registered.
  void Start() {
    ASSERT_EQ(handler_->Go(L"", trigger_), 1);
    ASSERT_EQ(device_->callbacks.LiveCount(), 2u);
    // All() also lists registrations of earlier runs. The button callback is registered before the
    // move callback, so this run's pair is the last two.
    const auto all = device_->callbacks.All();
    button_ = all[all.size() - 2];
    move_ = all.back();
  }
  // The press ends it: the message reaches the handler's thread.
  void PressToEnd(int button = 1) {
    // The callback runs at once on the other thread, but the run ends on this one, so the window
    // disappears only while messages are pumped.
    ASSERT_EQ(Button(button, 1), 1);
    ASSERT_TRUE(zephtest::PumpUntil([&] { return !IsWindowVisible(CruiseWindow()); }));
    ExpectEnded();
  }
  // Every end leaves this behind.
  void ExpectEnded() {
    EXPECT_EQ(device_->callbacks.LiveCount(), 0u);
    const auto gone = device_->Unregistered();
    // Exactly one is demanded, so a callback that was forgotten and one that was unregistered
    // twice both fail.
    for (orn::RegistrationHandle h : {button_.handle, move_.handle})
      EXPECT_EQ(std::count(gone.begin(), gone.end(), h), 1) << h;
    ASSERT_FALSE(device_->settleTimes.empty());
    // A run begins with an entry whose first half is false and has to leave (true, 0) as the last
    // one.
    EXPECT_EQ(device_->settleTimes.back(), std::make_pair(true, DWORD{0}));
    EXPECT_FALSE(IsWindowVisible(CruiseWindow()));
    EXPECT_EQ(*exclusive_, nullptr);
  }
  // The scroll requests window `index` of the app received.
  static std::vector<AppMessage> Requests(const GuiApp& app, UINT message, int index = 0) {
    // A bar control sends its scroll messages to its parent, so the default index 0 picks those
    // that reached the host window.
    std::vector<AppMessage> out;
    for (const AppMessage& m : app.Messages(message))
      if (m.window == index) out.push_back(m);
    return out;
  }
  static void PointAt(const GuiApp& app, int index) {
    RECT r{};
    GetWindowRect(app.Window(index), &r);
    // Go takes the window under the real cursor, so the cursor is put in the middle of the one
    // wanted.
    SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }

  FakeEventMgr host_{zephtest::TestDir()};
  std::vector<std::wstring>* log_ = nullptr;
  orn::IHandler** exclusive_ = nullptr;
  FakePointingDevice* device_ = nullptr;
  FakeTrigger* trigger_ = nullptr;
  orn::IHandler* handler_ = nullptr;
  orn::IHandler* second_ = nullptr;
  zephhost::CallbackRegistration button_{}, move_{};
};

TEST_F(UniversalScrollTest, MessageModeLinesPagesAndTheEnd) {
  CStdStr<wchar_t> text;
  handler_->GetClassString(text);
  EXPECT_EQ(text, L"Class=\"UniversalScroll\"  ");

  struct Case {
    const wchar_t* program;
    int speed;
    int before;  // counts that must not scroll yet
    int dy;
    WPARAM code;
  };
  // At speed 10 a single count scrolls. At speed 1, 999 counts do nothing and the 1000th gives one
  // line. The program's name decides between lines and pages.
  const Case cases[] = {
      {L"outlook.exe", 10, 0, 1, SB_LINEDOWN},  {L"outlook.exe", 10, 0, -1, SB_LINEUP},
      {L"outlook.exe", 1, 999, 1, SB_LINEDOWN}, {L"rundll32.exe", 10, 0, 1, SB_PAGEDOWN},
      {L"rundll32.exe", 10, 0, -1, SB_PAGEUP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(zephtest::Narrow(c.program) + " speed " + std::to_string(c.speed) + " dy " + std::to_string(c.dy));
    GuiApp app;
    ASSERT_TRUE(app.Start(c.program, BarLayout(L"0,99,10,50")));
    ASSERT_TRUE(app.Activate());
    PointAt(app, 1);
    Speed(c.speed);
    // The list grows over all the cases, so its length now is the index of the entry that Start is
    // about to add.
    const size_t settles = device_->settleTimes.size();
    Start();
    EXPECT_EQ(device_->settleTimes[settles].first, false);
    EXPECT_EQ(button_.kind, zephhost::CallbackKind::kButton);
    EXPECT_EQ(button_.button, 0);
    // Registered with button 0 and state 3, the callback gets records for buttons 1 and 13 and for
    // both the press (1) and the release (2).
    EXPECT_EQ(button_.state, 3);
    EXPECT_EQ(button_.flags, 0x20002u);
    EXPECT_EQ(move_.kind, zephhost::CallbackKind::kMove);
    EXPECT_EQ(move_.flags, 0x20002u);
    EXPECT_EQ(*exclusive_, handler_);
    ASSERT_TRUE(IsWindowVisible(CruiseWindow()));
    // The window is one pixel larger than its picture in each direction.
    EXPECT_EQ(CruiseSize().cx, 8);  // the vertical picture, 7 x 23
    EXPECT_EQ(CruiseSize().cy, 24);

    if (c.before) {
      ASSERT_EQ(Move(0, c.before), 1);
      zephtest::PumpUntil([] { return false; }, 150);  // some fifteen ticks
      EXPECT_TRUE(Requests(app, WM_VSCROLL).empty());
    }
    ASSERT_EQ(Move(0, c.dy), 1);
    // A scroll is a pair of messages, the movement and then SB_ENDSCROLL, so the test waits for
    // both before reading them.
    ASSERT_TRUE(zephtest::PumpUntil([&] { return Requests(app, WM_VSCROLL).size() >= 2; }));
    const auto requests = Requests(app, WM_VSCROLL);
    EXPECT_EQ(requests[0].wParam, c.code);
    EXPECT_EQ(requests[1].wParam, static_cast<WPARAM>(SB_ENDSCROLL));
    // lParam has to name the bar control. A zero there would mean the window's own standard scroll
    // bar.
    for (const AppMessage& m : requests) EXPECT_EQ(m.lParam, reinterpret_cast<LPARAM>(app.Window(2)));

    // The release of a button does not end it; the next press does.
    EXPECT_EQ(Button(1, 2), 1);
    EXPECT_EQ(device_->callbacks.LiveCount(), 2u);
    PressToEnd();
    EXPECT_EQ(Button(1, 2), 0);  // nothing listens any more
    handler_->Cancel(nullptr);   // nor is anything taken out twice
    ExpectEnded();
  }
}

TEST_F(UniversalScrollTest, PositionModeMovesTheBarItself) {
  GuiApp app;
  ASSERT_TRUE(app.Start(L"zephguiapp.exe", BarLayout(L"0,99,10,20")));
  ASSERT_TRUE(app.Activate());
  HWND bar = app.Window(2);
  // The position is read from the bar itself, not from the messages, since in this mode the
  // handler sets it directly.
  auto position = [&] {
    SCROLLINFO info{sizeof(info), SIF_POS};
    GetScrollInfo(bar, SB_CTL, &info);
    return info.nPos;
  };
  PointAt(app, 1);
  Speed(3);
  Start();
  // 99 x 403 / 19980 truncates to 1: carried, nothing moves.
  ASSERT_EQ(Move(0, 403), 1);
  // The predicate is never true, so this is a fixed wait: long enough for ticks to pass and show
  // that the bar stays put.
  zephtest::PumpUntil([] { return false; }, 150);
  EXPECT_EQ(position(), 20);
  EXPECT_TRUE(Requests(app, WM_VSCROLL).empty());
  // The 404th count makes 2.
  ASSERT_EQ(Move(0, 1), 1);
  // 99 x 404 = 39996, just over 2 x 19980, so the bar goes from 20 to 22. Had the 403 counts been
  // dropped, the single new one would give 0.
  ASSERT_TRUE(zephtest::PumpUntil([&] { return position() == 22; }));
  ASSERT_TRUE(zephtest::PumpUntil([&] { return !Requests(app, WM_VSCROLL).empty(); }));
  auto requests = Requests(app, WM_VSCROLL);
  EXPECT_EQ(requests[0].wParam, static_cast<WPARAM>(MAKEWPARAM(SB_THUMBTRACK, 22)));
  EXPECT_EQ(requests[0].lParam, reinterpret_cast<LPARAM>(bar));
  // Never past maximum - page; and back to the minimum.
  ASSERT_EQ(Move(0, 20000), 1);
  // 20000 counts are worth 99 positions, which from 22 would be 121; the bar stops at 99 - 10 =
  // 89.
  ASSERT_TRUE(zephtest::PumpUntil([&] { return position() == 89; }));
  ASSERT_EQ(Move(0, -30000), 1);
  // -30000 counts are worth -148 positions, far below the minimum from 89, so the bar stops at 0.
  ASSERT_TRUE(zephtest::PumpUntil([&] { return position() == 0; }));
  PressToEnd();
}

TEST_F(UniversalScrollTest, KeyModeHoldsOneArrowAtATime) {
  // The scan codes come from the current keyboard layout, so the comparison below does not depend
  // on fixed numbers.
  const BYTE down = static_cast<BYTE>(MapVirtualKeyW(VK_DOWN, MAPVK_VK_TO_VSC));
  const BYTE up = static_cast<BYTE>(MapVirtualKeyW(VK_UP, MAPVK_VK_TO_VSC));
  GuiApp app;
  ASSERT_TRUE(app.Start(L"chrome.exe", {L"--window", L"Chrome_WidgetWin_1", L"--rect", L"150,150,300,200"}));
  ASSERT_TRUE(app.Activate());
  PointAt(app, 0);
  Speed(10);
  Start();
  EXPECT_EQ(CruiseSize().cx, 24);  // both directions, 23 x 23
  ASSERT_EQ(Move(0, 1), 1);
  // The first key must have arrived before the opposite movement is sent; otherwise +1 and -1
  // could meet in one tick and cancel out.
  ASSERT_TRUE(zephtest::PumpUntil([&] { return app.Messages(WM_KEYDOWN).size() >= 1; }));
  ASSERT_EQ(Move(0, -1), 1);
  ASSERT_TRUE(zephtest::PumpUntil([&] { return app.Messages(WM_KEYDOWN).size() >= 2; }));
  // The up arrow is still held at this point. Ending the run releases it, which is why the second
  // WM_KEYUP is awaited afterwards.
  PressToEnd();
  ASSERT_TRUE(zephtest::PumpUntil([&] { return app.Messages(WM_KEYUP).size() >= 2; }));
  struct Key {
    UINT message;
    WPARAM vk;
    BYTE scan;
  };
  std::vector<Key> keys;
  // Bits 16 to 23 of a key message's lParam hold the scan code.
  for (const AppMessage& m : app.Messages())
    if (m.message == WM_KEYDOWN || m.message == WM_KEYUP)
      keys.push_back({m.message, m.wParam, static_cast<BYTE>((m.lParam >> 16) & 0xFF)});
  // The order is the point: the down arrow is released before the up arrow is pressed, so the two
  // are never held together.
  const Key expected[] = {{WM_KEYDOWN, VK_DOWN, down}, {WM_KEYUP, VK_DOWN, down}, {WM_KEYDOWN, VK_UP, up},
                          {WM_KEYUP, VK_UP, up}};
  ASSERT_EQ(keys.size(), std::size(expected));
  for (size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(keys[i].message, expected[i].message) << i;
    EXPECT_EQ(keys[i].vk, expected[i].vk) << i;
    EXPECT_EQ(keys[i].scan, expected[i].scan) << i;
  }
}

TEST_F(UniversalScrollTest, ABrowserControlWithoutDocumentGetsKeysAtMostEvery200Ms) {
  GuiApp app;
  ASSERT_TRUE(app.Start(L"iexplore.exe", {L"--window", L"IEFrame", L"--rect", L"150,150,300,200", L"--child",
                                          L"Internet Explorer_Server", L"--rect", L"0,0,300,200"}));
  ASSERT_TRUE(app.Activate());
  PointAt(app, 1);
  Speed(10);
  Start();
  // Movement on every tick for a while: the keys are spaced by the pause.
  const double began = zephhost::NowMs();
  while (zephhost::NowMs() - began < 1000) {
    Move(0, 1);
    // The handler works on this thread, so its ticks run only while messages are pumped between
    // the movements.
    zephtest::PumpUntil([] { return false; }, 20);
  }
  // The loop can overrun its second on a slow machine, so the limit is worked out from the time
  // that really passed.
  const double elapsed = zephhost::NowMs() - began;
  PressToEnd();
  ASSERT_TRUE(zephtest::PumpUntil([&] { return !app.Messages(WM_KEYUP).empty(); }));
  size_t presses = 0;
  for (const AppMessage& m : app.Messages(WM_KEYDOWN)) presses += m.wParam == VK_DOWN;
  EXPECT_GE(presses, 2u);
  // 1000 ms allow 1000 / 200 = 5 presses; the 2 extra cover the one at the start and one at the
  // end.
  EXPECT_LE(presses, static_cast<size_t>(elapsed / 200) + 2);
}

TEST_F(UniversalScrollTest, RefusalsStopAndCancel) {
  // "illustrator.exe" is never scrolled.
  {
    // The inner scope closes this program before the next one starts, so its window cannot be the
    // one under the cursor.
    GuiApp app;
    ASSERT_TRUE(app.Start(L"illustrator.exe", BarLayout(L"0,99,10,50")));
    ASSERT_TRUE(app.Activate());
    PointAt(app, 1);
    // A refusal returns 0 and registers nothing, but the device is still left with the closing
    // (true, 0) entry.
    EXPECT_EQ(handler_->Go(L"", trigger_), 0);
    EXPECT_EQ(device_->callbacks.All().size(), 0u);
    EXPECT_EQ(device_->settleTimes.back(), std::make_pair(true, DWORD{0}));
  }
  GuiApp app;
  ASSERT_TRUE(app.Start(L"outlook.exe", BarLayout(L"0,99,10,50")));
  ASSERT_TRUE(app.Activate());
  PointAt(app, 1);
  EXPECT_EQ(handler_->Go(L"", nullptr), 0);

  // Stop with the trigger (the host's, on the release) goes on; a second
  // universal scroll is refused; Stop without one ends it.
  Start();
  EXPECT_EQ(handler_->Stop(L"", trigger_, 0), 1);
  EXPECT_EQ(device_->callbacks.LiveCount(), 2u);
  // Kept in the fixture's member, so that TearDown releases it even when an assertion leaves the
  // test early.
  second_ = Make();
  ASSERT_TRUE(second_);
  EXPECT_EQ(second_->Go(L"", trigger_), 0);
  EXPECT_EQ(device_->callbacks.LiveCount(), 2u);
  // An idle object's Cancel, Stop and Release leave the running one's run
  // alone: its hook, its window and its device.
  second_->Cancel(nullptr);
  EXPECT_EQ(second_->Stop(L"", nullptr, 0), 1);
  // This object never ran. Its destruction is a separate way in which another handler's run could
  // be disturbed.
  Make()->Release();
  EXPECT_EQ(device_->callbacks.LiveCount(), 2u);
  EXPECT_EQ(*exclusive_, handler_);
  EXPECT_TRUE(IsWindowVisible(CruiseWindow()));
  EXPECT_EQ(device_->settleTimes.back().first, false);
  EXPECT_EQ(handler_->Stop(L"", nullptr, 0), 1);
  ExpectEnded();
  // Cancel ends it too; and a move callback the device refuses undoes the
  // button registration.
  Start();
  handler_->Cancel(nullptr);
  ExpectEnded();
  device_->refuseMove = true;
  // Go returns 1 here although no run is going on, so its result alone does not tell whether
  // scrolling started.
  EXPECT_EQ(handler_->Go(L"", trigger_), 1);
  EXPECT_EQ(device_->callbacks.LiveCount(), 0u);
  const auto all = device_->callbacks.All();
  ASSERT_EQ(all.back().kind, zephhost::CallbackKind::kMove);
  // A handle of 0 marks the refused registration. The button's handle, registered just before it,
  // has to be the last one given back.
  EXPECT_EQ(all.back().handle, 0u);
  EXPECT_EQ(device_->Unregistered().back(), all[all.size() - 2].handle);
  EXPECT_EQ(device_->settleTimes.back(), std::make_pair(true, DWORD{0}));
  EXPECT_FALSE(IsWindowVisible(CruiseWindow()));
  // Nothing was left running.
  device_->refuseMove = false;
  PointAt(app, 1);
  // Another object can start now, which it could not if the failed run still held the exclusive
  // place.
  EXPECT_EQ(second_->Go(L"", trigger_), 1);
  EXPECT_EQ(device_->callbacks.LiveCount(), 2u);
  second_->Cancel(nullptr);
  EXPECT_EQ(device_->callbacks.LiveCount(), 0u);
}

TEST_F(UniversalScrollTest, TheAirButtonHandsOverToTheAloftHandler) {
  GuiApp app;
  ASSERT_TRUE(app.Start(L"outlook.exe", BarLayout(L"0,99,10,50")));
  ASSERT_TRUE(app.Activate());
  const std::wstring device = [&] {
    wchar_t text[32];
    // The pointer is converted to IDevice* before it is printed, because a base part of an object
    // can have a different address from the whole.
    swprintf(text, 32, L"%llx",
             static_cast<unsigned long long>(reinterpret_cast<ULONG_PTR>(static_cast<orn::IDevice*>(device_))));
    return std::wstring(text);
  }();
  auto lines = [&](const std::wstring& prefix) {
    std::vector<std::wstring> out;
    for (const std::wstring& l : *log_) {
      // A line is the handler's name with its number, a space and then the call. The prefix is
      // compared with what follows the first space, and an empty prefix matches every line.
      const size_t space = l.find(L' ');
      if (l.rfind(L"HandlerAloft#", 0) == 0 && l.compare(space + 1, prefix.size(), prefix) == 0) out.push_back(l);
    }
    return out;
  };

  // Not air-capable: the press ends it, nothing more.
  PointAt(app, 1);
  Start();
  PressToEnd(13);
  EXPECT_TRUE(lines(L"").empty());

  device_->airCapable = true;
  PointAt(app, 1);
  Start();
  PressToEnd(13);
  // Release is the last call of the handover, so once it is logged the Go line is there too.
  ASSERT_TRUE(zephtest::PumpUntil([&] { return !lines(L"Release").empty(); }));
  ASSERT_EQ(lines(L"Go ").size(), 1u);
  EXPECT_NE(lines(L"Go ")[0].find(L" Go " + device), std::wstring::npos) << zephtest::Narrow(lines(L"Go ")[0]);

  // Its release: the end, then Stop a second later.
  log_->clear();
  PointAt(app, 1);
  Start();
  // The time is taken before the release is sent, so the measured gap can be too long but not too
  // short.
  const double released = zephhost::NowMs();
  ASSERT_EQ(Button(13, 2), 1);
  ASSERT_TRUE(zephtest::PumpUntil([&] { return !lines(L"Release").empty(); }));
  // The run is checked again here because this end came from a release, not through PressToEnd.
  ExpectEnded();
  const auto stops = lines(L"Stop ");
  ASSERT_EQ(stops.size(), 1u);
  const std::wstring prefix = L" Stop " + device + L" ";
  const size_t at = stops[0].find(prefix);
  ASSERT_NE(at, std::wstring::npos) << zephtest::Narrow(stops[0]);
  // The number behind the device is the time of the call, comparable with NowMs.
  const double stopped = std::wcstod(stops[0].c_str() + at + prefix.size(), nullptr);
  EXPECT_GE(stopped - released, 1000.0);
  EXPECT_TRUE(lines(L"Go ").empty());
}

TEST_F(UniversalScrollTest, SettingsPanel) {
  // The slider's window class has to be registered before a panel that contains one is created.
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_BAR_CLASSES};
  InitCommonControlsEx(&controls);
  PanelOwner owner;
  // The speed is set before the panel exists, so the slider's 4 shows that the panel reads the
  // parameter when it opens.
  Speed(4);
  ASSERT_GT(handler_->CreateConfigWindow(&owner, 4, 6), 0);
  HWND panel = handler_->GetConfigWindow()->GetSafeHwnd();
  ASSERT_TRUE(panel);
  EXPECT_TRUE(IsWindowVisible(panel));
  wchar_t title[64] = {};
  GetWindowTextW(panel, title, 64);
  EXPECT_STREQ(title, L"Universal scroll");
  HWND slider = GetDlgItem(panel, 17011);
  EXPECT_EQ(SendMessageW(slider, TBM_GETRANGEMIN, 0, 0), 1);
  EXPECT_EQ(SendMessageW(slider, TBM_GETRANGEMAX, 0, 0), 10);
  EXPECT_EQ(SendMessageW(slider, TBM_GETPOS, 0, 0), 4);
  EXPECT_TRUE(IsWindowVisible(slider));
  for (int id : {15050, 17066, 17067}) EXPECT_TRUE(IsWindowVisible(GetDlgItem(panel, id))) << id;
  for (int id : {1, 17068, 17069, 17010}) EXPECT_FALSE(IsWindowVisible(GetDlgItem(panel, id))) << id;

  auto speed = [&] {
    CStdStr<wchar_t> value;
    handler_->GetParam(L"Speed", value);
    return std::wstring(value);
  };
  // Each move is written at once; the end of a drag is not a move.
  SendMessageW(slider, TBM_SETPOS, TRUE, 9);
  // TBM_SETPOS does not notify the parent, so the message a user's drag would cause is sent by
  // hand.
  SendMessageW(panel, WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, 9), reinterpret_cast<LPARAM>(slider));
  EXPECT_EQ(speed(), L"9");
  SendMessageW(slider, TBM_SETPOS, TRUE, 2);
  SendMessageW(panel, WM_HSCROLL, SB_ENDSCROLL, reinterpret_cast<LPARAM>(slider));
  // The slider stands at 2, but SB_ENDSCROLL writes nothing, so the 9 from the last move remains.
  EXPECT_EQ(speed(), L"9");
  EXPECT_EQ(handler_->DestroyConfigWindow(), 1);
  EXPECT_FALSE(IsWindow(panel));
}

}  // namespace

namespace {

// The automatic-scroll handler's panel, made by name like the host does.
TEST_F(UniversalScrollTest, TheAutomaticScrollPanel) {
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_BAR_CLASSES};
  InitCommonControlsEx(&controls);
  // This handler is a local and TearDown does not know it, so the test has to release it itself at
  // the end.
  auto* automatic = dynamic_cast<orn::IHandler*>(host_.CreateMacro(L"AutoScroll"));
  ASSERT_TRUE(automatic);
  CStdStr<wchar_t> value;
  automatic->GetClassString(value);
  EXPECT_EQ(value, L"Class=\"AutoScroll\"  ");
  automatic->GetParam(L"Speed", value);
  // No speed was set, so 50 is the handler's default; the slider is expected to open at the same
  // value.
  EXPECT_EQ(value, L"50");
  PanelOwner owner;
  ASSERT_GT(automatic->CreateConfigWindow(&owner, 0, 0), 0);
  HWND panel = automatic->GetConfigWindow()->GetSafeHwnd();
  wchar_t title[64] = {};
  GetWindowTextW(panel, title, 64);
  EXPECT_STREQ(title, L"Automatic scroll");
  HWND slider = GetDlgItem(panel, 15113);
  EXPECT_EQ(SendMessageW(slider, TBM_GETRANGEMIN, 0, 0), 0);
  EXPECT_EQ(SendMessageW(slider, TBM_GETRANGEMAX, 0, 0), 100);
  EXPECT_EQ(SendMessageW(slider, TBM_GETPOS, 0, 0), 50);
  for (int id : {15050, 17064, 17065, 15113}) EXPECT_TRUE(IsWindowVisible(GetDlgItem(panel, id))) << id;
  for (int id : {15053, 17063, 15052, 17008}) EXPECT_FALSE(IsWindowVisible(GetDlgItem(panel, id))) << id;
  SendMessageW(slider, TBM_SETPOS, TRUE, 80);
  // The new position is stored during the drag, without any confirmation; the end message sent
  // later, with the slider at 20, leaves the 80 alone.
  SendMessageW(panel, WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, 80), reinterpret_cast<LPARAM>(slider));
  automatic->GetParam(L"Speed", value);
  EXPECT_EQ(value, L"80");
  SendMessageW(slider, TBM_SETPOS, TRUE, 20);
  SendMessageW(panel, WM_HSCROLL, SB_ENDSCROLL, reinterpret_cast<LPARAM>(slider));
  automatic->GetParam(L"Speed", value);
  EXPECT_EQ(value, L"80");
  EXPECT_EQ(automatic->DestroyConfigWindow(), 1);
  automatic->Release();
}

}  // namespace
