// The wheel handlers of ActionHub.dll through the test host: the vertical-
// scroll handler hears the real foreground trigger, fed by the stand-in
// OrnMon.dll's kind-2 client, and its effects are read where the system
// shows them: the scroll lines this process reads, the user's stored
// value, the notice at guiapp and the records the fake device was sent.
#include <gtest/gtest.h>

#include <commctrl.h>

#include <bit>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ActionHost.h"
#include "DesktopKit.h"
#include "FakeOrnMon.h"
#include "GuiApp.h"
#include "HookTestKit.h"
#include "LogCapture.h"
#include "PanelOwner.h"
#include "ProcAddress.h"
#include "StageProgram.h"
#include "TiltSteps.h"
#include "TestSupport.h"
#include "RealInput.h"

namespace {

using zephhost::FakeButton;
using zephhost::FakePointingDevice;
using zephhost::FakeTrigger;
using zephtest::GuiApp;
using Words = std::vector<DWORD>;

constexpr UINT kHookMessage = WM_APP;

HMODULE FakeOrnMon() {
  static HMODULE module = LoadLibraryW((zephtest::TestDir() + L"fakeornmon\\OrnMon.dll").c_str());
  return module;
}

UINT ScrollLines() {
  UINT lines = 0;
  SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
  return lines;
}

// The user's stored value; empty when there is none.
std::wstring StoredScrollLines() {
  wchar_t text[32] = {};
  DWORD size = sizeof(text);
  if (RegGetValueW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", L"WheelScrollLines", RRF_RT_REG_SZ, nullptr, text,
                   &size) != ERROR_SUCCESS)
    return L"";
  return text;
}

DWORD Bits(float value) { return std::bit_cast<DWORD>(value); }
Words Speed(float factor) { return {12, Bits(factor), Bits(1.0f)}; }
Words Acceleration(float factor) { return {24, 1, 100, 1000, Bits(factor), Bits(1.0f)}; }
const Words kNoAcceleration = {24, 0, 0, 0, 0, 0};

std::wstring Text(HWND window, DWORD pid) {
  return std::to_wstring(static_cast<int>(reinterpret_cast<LONG_PTR>(window))) + L"," + std::to_wstring(pid);
}

// One pointing device whose wheel-mode button's trigger the handlers are
// assigned to, as the foreground trigger finds them.
struct WheelDevice {
  explicit WheelDevice(zephhost::FakeEventMgr& host) {
    device = new FakePointingDevice(0x4712);
    trigger = new FakeTrigger(device);
    button.SetTrigger(trigger);
    trigger->button = &button;
    device->shiftwell = {&button, true};
    host.AddDevice(device);
    host_ = &host;
  }
  ~WheelDevice() {
    host_->ForgetDevice(device);
    trigger->Release();
    std::free(device->wheelPlaces[1]);
    device->Release();
  }
  FakePointingDevice* device;
  FakeTrigger* trigger;
  FakeButton button;
  zephhost::FakeEventMgr* host_;
};

class WheelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(FakeOrnMon(), nullptr);
    calls_ = BindExport<FakeOrnMonCallsFn>(FakeOrnMon(), "FakeOrnMon_Calls")();
    ASSERT_TRUE(host_.LoadMacroDll(L"ActionHub"));
    base_ = ScrollLines();
    ASSERT_NE(base_, 0u);
    stored_ = StoredScrollLines();
  }
  void TearDown() override {
    for (orn::IHandler* handler : handlers_) handler->Release();
    if (foreground_) foreground_->Release();
    EXPECT_EQ(ScrollLines(), base_) << "the last handler put the user's value back";
    EXPECT_EQ(StoredScrollLines(), stored_) << "the user's stored value is never written";
    SystemParametersInfoW(SPI_SETWHEELSCROLLLINES, base_, nullptr, 0);
  }

  orn::IHandler* Make(WheelDevice& wheel, std::vector<std::pair<const wchar_t*, const wchar_t*>> params = {}) {
    auto* handler = dynamic_cast<orn::IHandler*>(host_.CreateMacro(L"VerticalScroll"));
    if (!handler) return nullptr;
    handler->SetContext(&host_, &wheel.button);
    for (const auto& [name, value] : params) handler->SetParam(name, value);
    handlers_.push_back(handler);
    host_.assignedHandlers.push_back({wheel.trigger, true, handler});
    return handler;
  }
  void Drop(orn::IHandler* handler) {
    std::erase(handlers_, handler);
    std::erase_if(host_.assignedHandlers, [&](const auto& a) { return a.handler == handler; });
    handler->Release();
  }
  // Starts the foreground trigger: the window in front is reported at once.
  HWND Watch() {
    foreground_ = dynamic_cast<orn::ITrigger*>(host_.CreateMacro(L"ForegroundWindowNotifications"));
    if (!foreground_) return nullptr;
    foreground_->SetContext(&host_, nullptr);
    foreground_->OnInitComplete();
    HWND client = nullptr;
    for (const FakeHookCall& call : *calls_)
      if (call.add && call.kind == 2 && call.message == kHookMessage) client = call.window;
    return client;
  }
  // The hook library reports the window as the new foreground window.
  void Front(HWND client, HWND window) {
    ASSERT_TRUE(PostMessageW(client, kHookMessage, reinterpret_cast<WPARAM>(window), 0));
    zephtest::PumpMessages();
  }
  static std::vector<zephtest::AppMessage> Notices(const GuiApp& app) { return app.Messages(WM_WININICHANGE); }

  zephhost::FakeEventMgr host_{zephtest::TestDir()};
  std::vector<FakeHookCall>* calls_ = nullptr;
  std::vector<orn::IHandler*> handlers_;
  orn::ITrigger* foreground_ = nullptr;
  UINT base_ = 0;
  std::wstring stored_;
};

TEST_F(WheelTest, ScrollLinesFollowTheProgramInFront) {
  WheelDevice wheel(host_);
  orn::IHandler* handler = Make(wheel, {{L"ScrollFactor", L"7"}});
  ASSERT_TRUE(handler);
  CStdStr<wchar_t> text;
  handler->GetClassString(text);
  EXPECT_EQ(text, L"Class=\"VerticalScroll\"  ");

  GuiApp app, dwm, rundll;
  ASSERT_TRUE(app.Start(L"zephguiapp.exe", {L"--window", L"WheelFront", L"--child", L"WheelChild", L"--window",
                                           L"WheelSecond"}));
  ASSERT_TRUE(dwm.Start(L"dwm.exe", {L"--window", L"WheelDwm"}));
  ASSERT_TRUE(rundll.Start(L"rundll32.exe", {L"--window", L"WheelRundll"}));
  ASSERT_TRUE(app.Activate());
  const HWND client = Watch();
  ASSERT_NE(client, nullptr);

  // The program in front gets its own value; its top-level window hears.
  EXPECT_EQ(ScrollLines(), 7u);
  ASSERT_TRUE(app.Settle());
  auto notices = Notices(app);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].window, 0);
  EXPECT_EQ(notices[0].wParam, WPARAM{SPI_SETWHEELSCROLLLINES});
  EXPECT_EQ(notices[0].lParam, 0);
  EXPECT_EQ(StoredScrollLines(), stored_);
  EXPECT_EQ(wheel.device->WheelRecords(L"Speed"), std::vector<Words>{Speed(1.0f)});
  EXPECT_TRUE(wheel.device->WheelRecords(L"Acceleration").empty()) << "no acceleration, none sent";
  EXPECT_TRUE(wheel.device->WheelRecords(L"Filter").empty());

  // Another window of the same process, its child first: nothing changes.
  Front(client, app.Window(1));
  Front(client, app.Window(2));
  ASSERT_TRUE(app.Settle(2));
  EXPECT_EQ(Notices(app).size(), 1u);
  EXPECT_EQ(wheel.device->wheelRecords.size(), 1u);

  // "rundll32.exe" keeps the user's value: the first program is told.
  Front(client, rundll.Window());
  EXPECT_EQ(ScrollLines(), base_);
  ASSERT_TRUE(app.Settle());
  notices = Notices(app);
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[1].window, 0) << "the top-level window recorded first";
  EXPECT_EQ(notices[1].wParam, WPARAM{SPI_SETWHEELSCROLLLINES});
  ASSERT_TRUE(rundll.Settle());
  EXPECT_TRUE(Notices(rundll).empty());

  // "dwm.exe" gets one line; a stop text that is a number is the new base,
  // any other changes nothing.
  Front(client, dwm.Window());
  EXPECT_EQ(ScrollLines(), 1u);
  ASSERT_TRUE(dwm.Settle());
  EXPECT_EQ(Notices(dwm).size(), 1u);
  EXPECT_EQ(handler->Stop(L"ButtonState=ButtonUp", wheel.trigger, 0), 1);
  EXPECT_EQ(handler->Stop(L"0", wheel.trigger, 0), 1);
  EXPECT_EQ(handler->Stop(L"5", wheel.trigger, 0), 1);
  Front(client, rundll.Window());
  EXPECT_EQ(ScrollLines(), 5u);
  handler->Stop(std::to_wstring(base_).c_str(), wheel.trigger, 0);

  // Destroying the handler restores the base.
  Front(client, app.Window());
  EXPECT_EQ(ScrollLines(), 7u);
  Drop(handler);
  EXPECT_EQ(ScrollLines(), base_);
  ASSERT_TRUE(app.Settle());
  EXPECT_EQ(Notices(app).size(), 4u);
}

TEST_F(WheelTest, ForcedFactorAndWheelRecordsFollowTheProgram) {
  WheelDevice wheel(host_);
  // Two handlers of one device: each change is sent once.
  ASSERT_TRUE(Make(wheel, {{L"ForceScrollFactor", L"5"}, {L"ScrollFactor", L"3"}, {L"Acceleration", L"40"}}));
  ASSERT_TRUE(Make(wheel, {{L"ForceScrollFactor", L"5"}, {L"ScrollFactor", L"3"}, {L"Acceleration", L"40"}}));
  GuiApp app, dwm, rundll;
  ASSERT_TRUE(app.Start(L"zephguiapp.exe", {L"--window", L"WheelForced"}));
  ASSERT_TRUE(dwm.Start(L"dwm.exe", {L"--window", L"WheelDwm"}));
  ASSERT_TRUE(rundll.Start(L"rundll32.exe", {L"--window", L"WheelRundll"}));
  ASSERT_TRUE(app.Activate());
  const HWND client = Watch();
  ASSERT_NE(client, nullptr);

  EXPECT_EQ(ScrollLines(), 5u);
  EXPECT_EQ(wheel.device->WheelRecords(L"Speed"), std::vector<Words>{Speed(3.0f)});
  EXPECT_EQ(wheel.device->WheelRecords(L"Acceleration"), std::vector<Words>{Acceleration(4.0f)});
  // The host names the first handler; the second, told the same, shares the
  // device's state and sends nothing more.
  handlers_[1]->Go(Text(app.Window(), app.Pid()).c_str(), wheel.trigger);
  EXPECT_EQ(wheel.device->wheelRecords.size(), 2u);

  Front(client, dwm.Window());
  EXPECT_EQ(ScrollLines(), 1u);
  EXPECT_EQ(wheel.device->WheelRecords(L"Speed"), (std::vector<Words>{Speed(3.0f), Speed(1.0f)}));
  EXPECT_EQ(wheel.device->WheelRecords(L"Acceleration"), (std::vector<Words>{Acceleration(4.0f), kNoAcceleration}));

  Front(client, rundll.Window());
  EXPECT_EQ(ScrollLines(), base_);
  EXPECT_EQ(wheel.device->WheelRecords(L"Speed"), (std::vector<Words>{Speed(3.0f), Speed(1.0f), Speed(3.0f)}));
  EXPECT_EQ(wheel.device->WheelRecords(L"Acceleration").size(), 3u);
  EXPECT_TRUE(wheel.device->WheelRecords(L"Filter").empty());
  EXPECT_EQ(wheel.device->wheelPlaces[0], nullptr) << "the first place is only asked";
  EXPECT_NE(wheel.device->wheelPlaces[1], nullptr);

  // A report without a program resends the last speed.
  handlers_[0]->Go(nullptr, wheel.trigger);
  handlers_[0]->Go(L"ButtonState=ButtonDown", wheel.trigger);
  EXPECT_EQ(wheel.device->WheelRecords(L"Speed").size(), 5u);
  EXPECT_EQ(wheel.device->WheelRecords(L"Speed").back(), Speed(3.0f));
}

// Settings read once per handler, into their ranges, seen in what the
// device and the system get for one program (a window of this process).
TEST_F(WheelTest, SettingsAndTheirRanges) {
  struct Case {
    std::vector<std::pair<const wchar_t*, const wchar_t*>> params;
    UINT lines;
    std::vector<Words> acceleration;
    std::vector<Words> filter;
  };
  const std::vector<Case> cases = {
      {{}, 3, {}, {}},
      {{{L"Acceleration", L"4"}}, 3, {Acceleration(1.0f)}, {}},
      {{{L"Acceleration", L"30"}, {L"MaxAcceleration", L"50"}}, 3, {Acceleration(6.0f)}, {}},
      {{{L"Acceleration", L"80"}, {L"MaxAcceleration", L"50"}}, 3, {Acceleration(10.0f)}, {}},
      // MaxAcceleration 5 is 10: min(100 / 10, 20 / 3) x 10.
      {{{L"Acceleration", L"10"}, {L"MaxAcceleration", L"5"}}, 3, {Acceleration(6.6f)}, {}},
      {{{L"Acceleration", L"10"}, {L"MaxAcceleration", L"250"}}, 3, {Acceleration(1.0f)}, {}},
      {{{L"Acceleration", L"10"}, {L"MaxAcceleration", L"-1"}}, 3, {Acceleration(1.0f)}, {}},
      {{{L"ForceScrollFactor", L"-3"}, {L"ScrollFactor", L"6"}}, 6, {}, {}},
      {{{L"ForceScrollFactor", L"25"}}, 20, {}, {}},
      {{{L"ScrollFactor", L"7"}, {L"MaxScrollFactor", L"4"}}, 4, {}, {}},
      {{{L"ScrollFactor", L"7"}, {L"MaxScrollFactor", L"-1"}}, 7, {}, {}},
      {{{L"AllowReverseScroll", L"1"}}, 3, {}, {{20, 200, 200, 0, 0}}},
  };
  HWND own = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  DWORD pid = 9000;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases.data()));
    WheelDevice wheel(host_);
    orn::IHandler* handler = Make(wheel, c.params);
    ASSERT_TRUE(handler);
    handler->Go(Text(own, ++pid).c_str(), wheel.trigger);
    EXPECT_EQ(ScrollLines(), c.lines);
    EXPECT_EQ(wheel.device->WheelRecords(L"Acceleration"), c.acceleration);
    EXPECT_EQ(wheel.device->WheelRecords(L"Filter"), c.filter);
    // Read once: a later change of a setting is not seen.
    handler->SetParam(L"AllowReverseScroll", L"1");
    handler->Go(Text(own, ++pid).c_str(), wheel.trigger);
    EXPECT_EQ(wheel.device->WheelRecords(L"Filter"), c.filter);
    Drop(handler);
    EXPECT_EQ(ScrollLines(), base_);
  }
  DestroyWindow(own);
}

// The panel: a real child window of a shown owner.
class WheelPanelTest : public WheelTest {
 protected:
  HWND Panel(orn::IHandler* handler) {
    if (handler->CreateConfigWindow(&owner_, 4, 4) <= 0) return nullptr;
    return handler->GetConfigWindow()->GetSafeHwnd();
  }
  static HWND Item(HWND panel, int id) { return GetDlgItem(panel, id); }
  static int Pos(HWND panel, int id) { return static_cast<int>(SendMessageW(Item(panel, id), TBM_GETPOS, 0, 0)); }
  static std::pair<int, int> Range(HWND panel, int id) {
    return {static_cast<int>(SendMessageW(Item(panel, id), TBM_GETRANGEMIN, 0, 0)),
            static_cast<int>(SendMessageW(Item(panel, id), TBM_GETRANGEMAX, 0, 0))};
  }
  // The slider moved to a position, as its drag reports it.
  static void Move(HWND panel, int id, int position) {
    SendMessageW(Item(panel, id), TBM_SETPOS, TRUE, position);
    SendMessageW(panel, WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, position), reinterpret_cast<LPARAM>(Item(panel, id)));
    SendMessageW(panel, WM_HSCROLL, MAKEWPARAM(SB_ENDSCROLL, 0), reinterpret_cast<LPARAM>(Item(panel, id)));
  }
  static int Param(orn::IHandler* handler, const wchar_t* name) {
    int value = -999;
    handler->GetParamInt(name, value);
    return value;
  }
  PanelOwner owner_;
};

TEST_F(WheelPanelTest, SlidersAndBox) {
  orn::IHandler* lone = dynamic_cast<orn::IHandler*>(host_.CreateMacro(L"VerticalScroll"));
  ASSERT_TRUE(lone);
  EXPECT_EQ(lone->CreateConfigWindow(&owner_, 4, 4), 0) << "no device, no panel";
  lone->Release();

  WheelDevice wheel(host_);
  wheel.device->shiftwell = {};
  orn::IHandler* handler = Make(wheel, {{L"ScrollFactor", L"25"}, {L"Acceleration", L"50"}});
  const HWND panel = Panel(handler);
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(handler->CreateConfigWindow(&owner_, 4, 4), 0) << "the panel exists";
  EXPECT_TRUE(IsWindowVisible(panel));
  EXPECT_EQ(GetParent(panel), owner_.GetSafeHwnd());
  wchar_t title[64] = {};
  GetWindowTextW(panel, title, 64);
  EXPECT_STREQ(title, L"Wheel scrolling");
  EXPECT_EQ(Range(panel, 17039), std::make_pair(1, 20));
  EXPECT_EQ(Pos(panel, 17039), 20) << "25 shown at the maximum";
  EXPECT_EQ(Range(panel, 17040), std::make_pair(0, 19));
  EXPECT_EQ(Pos(panel, 17040), 9);
  EXPECT_TRUE(IsWindowVisible(Item(panel, 17040)));
  EXPECT_FALSE(IsWindowVisible(Item(panel, 15083))) << "hidden unless asked for";

  // A factor move is stored and reaches the system only at the next change.
  const UINT before = ScrollLines();
  Move(panel, 17039, 11);
  EXPECT_EQ(Param(handler, L"ScrollFactor"), 11);
  EXPECT_EQ(ScrollLines(), before);
  Move(panel, 17040, 9);
  EXPECT_EQ(Param(handler, L"Acceleration"), 48);
  handler->DestroyConfigWindow();
  EXPECT_FALSE(IsWindow(panel));

  // The box: shown on request and ticked from the setting; a click stores it.
  handler->SetParam(L"ShowSmoothScroll", L"1");
  handler->SetParam(L"AllowSmoothScroll", L"1");
  HWND shown = Panel(handler);
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(IsWindowVisible(Item(shown, 15083)));
  EXPECT_EQ(SendMessageW(Item(shown, 15083), BM_GETCHECK, 0, 0), BST_CHECKED);
  ASSERT_TRUE(zephtest::ClickAndHandle(shown, 15083));
  bool smooth = true;
  handler->GetParamBool(L"AllowSmoothScroll", smooth);
  EXPECT_FALSE(smooth);
  handler->DestroyConfigWindow();

  // A device with a wheel-mode button never shows it.
  wheel.device->shiftwell = {&wheel.button, true};
  shown = Panel(handler);
  ASSERT_NE(shown, nullptr);
  EXPECT_FALSE(IsWindowVisible(Item(shown, 15083)));
  handler->DestroyConfigWindow();
}

TEST_F(WheelPanelTest, AccelerationStepsBothWays) {
  struct Case {
    const wchar_t* maximum;
    const wchar_t* acceleration;
    int steps, step;       // the slider's range end and position shown
    int moveTo, stored;    // a move and the acceleration it stores
  };
  const Case cases[] = {
      {L"100", L"0", 19, 0, 1, 10},   {L"100", L"4", 19, 1, 0, 0},    {L"100", L"10", 19, 1, 19, 100},
      {L"100", L"50", 19, 9, 9, 48},  {L"100", L"150", 19, 19, 2, 15}, {L"50", L"30", 19, 11, 11, 31},
      {L"15", L"12", 6, 3, 3, 12},    {L"15", L"15", 6, 6, 5, 13},     {L"10", L"10", 1, 1, 0, 0},
  };
  WheelDevice wheel(host_);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    orn::IHandler* handler = Make(wheel, {{L"MaxAcceleration", c.maximum}, {L"Acceleration", c.acceleration}});
    const HWND panel = Panel(handler);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(Range(panel, 17040), std::make_pair(0, c.steps));
    EXPECT_EQ(Pos(panel, 17040), c.step);
    Move(panel, 17040, c.moveTo);
    EXPECT_EQ(Param(handler, L"Acceleration"), c.stored);
    Drop(handler);
  }
}

// ---------------------------------------------------------------------------
// Tilt curves, through the probe staged in a folder of its own.

class TiltCurvesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::set<std::string> staged;
    StageWithImports(zephtest::TestDir() + L"tiltprobe.exe", dir_.Path() + L"tiltprobe.exe", dir_.Path(), "", staged);
  }
  void WriteCurves(const std::string& body) {
    std::ofstream out((dir_.Path() + L"tiltwheelcurves.xml").c_str(), std::ios::binary);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Tilt>\n<Curves>\n" << body << "</Curves>\n</Tilt>\n";
  }
  void StagePelorin() {
    ASSERT_TRUE(CopyFileW((zephtest::TestDir() + L"fakepelorin\\Pelorin.dll").c_str(),
                          (dir_.Path() + L"Pelorin.dll").c_str(), FALSE));
  }
  // The probe's lines for the "<amount>:<kind>" items.
  std::vector<std::string> Run(const std::vector<std::wstring>& items) {
    const std::wstring output = dir_.Path() + L"out.txt";
    std::wstring command = L"tiltprobe.exe \"" + output + L"\"";
    for (const std::wstring& item : items) command += L" " + item;
    zephtest::ChildProcess probe;
    if (!probe.Start(dir_.Path() + L"tiltprobe.exe", command)) return {"not started"};
    if (probe.Wait(zephtest::kLongWaitMs) != std::optional<DWORD>(0)) return {"failed"};
    std::ifstream in(output.c_str());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // A list of 127 values (or `count`), value i being first + i, separated
  // by the given text.
  static std::string List(int first, int count = 127, const std::string& separator = ",") {
    std::ostringstream out;
    for (int i = 0; i < count; ++i) out << (i ? separator : "") << first + i;
    return out.str();
  }

  zephtest::TempDir dir_;
};

TEST_F(TiltCurvesTest, DefaultTables) {
  EXPECT_EQ(Run({L"127:thumb", L"-1:thumb", L"1:ie", L"3:ie", L"-64:ie", L"5:rough", L"-127:rough", L"0:ie",
                 L"128:thumb", L"-128:thumb", L"3:x", L"3:"}),
            (std::vector<std::string>{"1000 1000", "-1 -1", "1 1", "5 5", "-235 -235", "30 30", "-1000 -1000", "0 0",
                                      "0 0", "0 0", "0 0", "0 0", "calls -1"}));
}

TEST_F(TiltCurvesTest, AFilesListsReplaceTheirTables) {
  // One element with two curve attributes changes only the first of the
  // order; a list of 128 or of 126 values is dropped; values beyond 16 bits
  // wrap; runs of separators of any kind.
  std::string ie = List(100, 126, ",\r\n") + ",&#13;&#10;,70000";
  WriteCurves("<A thumbPositive=\"" + List(500) + "\" iePositive=\"" + ie + "\"/>\n" +
              "<B roughNegative=\"" + List(300, 128) + "\"/>\n" +
              "<C thumbNegative=\"" + List(300, 126) + "\"/>\n" +
              "<D other=\"1\"/>\ntext\n<E ieNegative=\"" + List(-20) + "\" thumbNegative=\"" + List(900) + "\"/>\n");
  EXPECT_EQ(Run({L"1:ie", L"126:ie", L"127:ie", L"1:thumb", L"127:thumb", L"-2:rough", L"-2:thumb", L"-1:ie"}),
            (std::vector<std::string>{"100 100", "225 225", "4464 4464", "1 1", "1000 1000", "-10 -10", "-5 -5",
                                      "20 20", "calls -1"}));
}

TEST_F(TiltCurvesTest, TheOutsideTransformIsUsedAndTheFileNotRead) {
  WriteCurves("<A iePositive=\"" + List(100) + "\"/>\n");
  StagePelorin();
  EXPECT_EQ(Run({L"5:ie", L"-1:thumb", L"127:rough"}),
            (std::vector<std::string>{"17 10", "2 -1", "386 1000", "calls 3"}));
}

// ---------------------------------------------------------------------------
// The horizontal (tilt) scroll handler, effects at guiapp.

std::wstring HexText(DWORD value) {
  wchar_t text[16];
  swprintf(text, 16, L"%lx", static_cast<unsigned long>(value));
  return text;
}

// A host window with a pane and a horizontal bar control below it.
std::vector<std::wstring> HorizontalBarLayout(std::vector<std::wstring> extra = {}) {
  std::vector<std::wstring> layout = {L"--window", L"TiltHost", L"--style", HexText(WS_POPUP | WS_VISIBLE),
                                      L"--rect", L"100,100,320,240", L"--child", L"TiltPane", L"--rect",
                                      L"0,0,300,200", L"--child", L"SCROLLBAR", L"--style", L"0", L"--rect",
                                      L"0,200,300,18", L"--in", L"0", L"--range", L"0,99,10,50"};
  layout.insert(layout.end(), extra.begin(), extra.end());
  return layout;
}

class TiltTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host_.LoadMacroDll(L"ActionHub"));
    device_ = new FakePointingDevice(0x4713);
    host_.AddDevice(device_);
    trigger_ = new FakeTrigger(device_);
    button_.SetTrigger(trigger_);
    button_.SetNumber(7);
    trigger_->button = &button_;
    handler_ = Make();
    ASSERT_TRUE(handler_);
  }
  void TearDown() override {
    if (handler_) handler_->Release();
    EXPECT_EQ(zephhost::SharedActiveHandler(), nullptr);
    trigger_->Release();
    host_.ForgetDevice(device_);
    device_->Release();
  }
  orn::IHandler* Make() {
    auto* handler = dynamic_cast<orn::IHandler*>(host_.CreateMacro(L"HorizontalScroll"));
    if (handler) handler->SetContext(&host_, &button_);
    return handler;
  }
  static void PointAt(const GuiApp& app, int index) {
    RECT r{};
    GetWindowRect(app.Window(index), &r);
    SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
  // Starts the copy, brings it to the front and puts the cursor on its
  // window `index`.
  static testing::AssertionResult Under(GuiApp& app, const wchar_t* name, const std::vector<std::wstring>& options,
                                        int index) {
    if (!app.Start(name, options)) return testing::AssertionFailure() << "no " << zephtest::Narrow(name);
    if (!app.Activate()) return testing::AssertionFailure() << "not in front";
    PointAt(app, index);
    return testing::AssertionSuccess();
  }
  // One press without repeat: Go, and the stop timer's end.
  testing::AssertionResult PressOnce() {
    if (handler_->Go(L"", trigger_) != 1) return testing::AssertionFailure() << "Go failed";
    if (!zephtest::PumpUntil([&] { return Live().empty(); })) return testing::AssertionFailure() << "no end";
    return testing::AssertionSuccess();
  }
  // The handler's do-nothing button registrations that are live.
  std::vector<zephhost::CallbackRegistration> Live() const {
    std::vector<zephhost::CallbackRegistration> live;
    for (const auto& r : device_->callbacks.All())
      if (r.live) live.push_back(r);
    return live;
  }

  zephhost::FakeEventMgr host_{zephtest::TestDir()};
  FakePointingDevice* device_ = nullptr;
  FakeTrigger* trigger_ = nullptr;
  FakeButton button_;
  orn::IHandler* handler_ = nullptr;
};

TEST_F(TiltTest, AWindowAnsweringTheHorizontalWheelGetsItWhileBeingPrepared) {
  zephtest::LogCapture trace;
  GuiApp app;
  ASSERT_TRUE(Under(app, L"zephguiapp.exe", {L"--window", L"TiltNative", L"--rect", L"100,100,300,200", L"--hwheel",
                                           L"1"}, 0));
  CStdStr<wchar_t> text;
  handler_->GetClassString(text);
  EXPECT_EQ(text, L"Class=\"HorizontalScroll\"  ");
  handler_->SetParam(L"Repeat", L"0");

  // Without repeat: the test, two steps and the stop timer's end.
  ASSERT_EQ(handler_->Go(L"", trigger_), 1);
  EXPECT_EQ(zephhost::SharedActiveHandler(), handler_);
  const auto live = Live();
  ASSERT_EQ(live.size(), 3u) << "buttons 1, 2 and 3 while tilting";
  for (size_t i = 0; i < live.size(); ++i) {
    EXPECT_EQ(live[i].button, static_cast<int>(i) + 1);
    EXPECT_EQ(live[i].state, 3);
    EXPECT_EQ(live[i].flags, 0x20002u);
  }
  ASSERT_TRUE(app.Settle());
  auto wheels = app.Messages(WM_MOUSEHWHEEL);
  ASSERT_EQ(wheels.size(), 3u);
  for (const auto& m : wheels) EXPECT_EQ(m.wParam, WPARAM{0x00780000});
  EXPECT_EQ(trace.Count(L"testing"), 1u) << "the native test only: it answered";
  ASSERT_TRUE(zephtest::PumpUntil([&] { return Live().empty(); })) << "the stop timer ends it";
  EXPECT_EQ(zephhost::SharedActiveHandler(), nullptr);
  ASSERT_TRUE(app.Settle());
  EXPECT_EQ(app.Messages(WM_MOUSEHWHEEL).size(), 3u);

  // Left, with repeat: one per tick until Stop.
  handler_->SetParam(L"Right", L"0");
  handler_->SetParam(L"Repeat", L"1");
  ASSERT_EQ(handler_->Go(L"", trigger_), 1);
  ASSERT_TRUE(zephtest::PumpUntil([&] { return app.Messages(WM_MOUSEHWHEEL).size() >= 7; }));
  EXPECT_EQ(handler_->Stop(L"", trigger_, 0), 1);
  EXPECT_TRUE(Live().empty());
  ASSERT_TRUE(app.Settle());
  wheels = app.Messages(WM_MOUSEHWHEEL);
  EXPECT_EQ(wheels.back().wParam, WPARAM{0xFF880000});
  const size_t stopped = wheels.size();
  zephtest::PumpUntil([] { return false; }, 300);
  ASSERT_TRUE(app.Settle());
  EXPECT_EQ(app.Messages(WM_MOUSEHWHEEL).size(), stopped);
}

TEST_F(TiltTest, ScrollMessagesGoToTheBarsParentKeysAreHeldUntilStop) {
  {
    GuiApp app;
    ASSERT_TRUE(Under(app, L"outlook.exe", HorizontalBarLayout(), 1));
    ASSERT_EQ(handler_->Go(L"", trigger_), 1);
    ASSERT_TRUE(zephtest::PumpUntil([&] { return app.Messages(WM_HSCROLL).size() >= 3; }));
    handler_->Stop(L"", trigger_, 0);
    ASSERT_TRUE(app.Settle());
    const auto scrolls = app.Messages(WM_HSCROLL);
    for (size_t i = 0; i + 1 < scrolls.size(); ++i) {
      EXPECT_EQ(scrolls[i].window, 0) << "the bar's parent";
      EXPECT_EQ(scrolls[i].wParam, WPARAM{SB_LINERIGHT});
      EXPECT_EQ(scrolls[i].lParam, reinterpret_cast<LPARAM>(app.Window(2)));
    }
    EXPECT_EQ(scrolls.back().wParam, WPARAM{SB_ENDSCROLL});
  }
  {
    GuiApp app;
    ASSERT_TRUE(Under(app, L"chrome.exe", {L"--window", L"Chrome_WidgetWin_1", L"--rect", L"100,100,300,200"}, 0));
    ASSERT_EQ(handler_->Go(L"", trigger_), 1);
    handler_->Stop(L"", trigger_, 0);
    const auto keys = app.DrainKeys();
    ASSERT_GE(keys.size(), 2u);
    for (size_t i = 0; i + 1 < keys.size(); ++i) {
      EXPECT_EQ(keys[i].vk, VK_RIGHT);
      EXPECT_FALSE(keys[i].up);
    }
    EXPECT_EQ(keys.back().vk, VK_RIGHT);
    EXPECT_TRUE(keys.back().up) << "released at Stop";
  }
}

TEST_F(TiltTest, DirectionTextsStepOnceEachAndEndAfterHalfASecond) {
  GuiApp app;
  ASSERT_TRUE(Under(app, L"outlook.exe", HorizontalBarLayout(), 1));
  handler_->SetParam(L"ElapseTime", L"20");
  auto lines = [&](WPARAM code) {
    size_t n = 0;
    for (const auto& m : app.Messages(WM_HSCROLL)) n += m.wParam == code;
    return n;
  };
  ASSERT_EQ(handler_->Go(L"/+", nullptr), 1);
  EXPECT_TRUE(Live().empty()) << "direction texts register no buttons";
  ASSERT_TRUE(app.Settle());
  EXPECT_EQ(lines(SB_LINERIGHT), 1u) << "the second step of the first text is paced away";
  zephtest::PumpUntil([] { return false; }, 60);  // past the pace
  ASSERT_EQ(handler_->Go(L"/+", nullptr), 1);
  ASSERT_TRUE(app.Settle());
  EXPECT_EQ(lines(SB_LINERIGHT), 2u);
  EXPECT_EQ(lines(SB_ENDSCROLL), 0u);
  ASSERT_TRUE(zephtest::PumpUntil([&] { return lines(SB_ENDSCROLL) == 1; })) << "the stop timer";
  // "/-" turns and prepares again.
  ASSERT_EQ(handler_->Go(L"/-", nullptr), 1);
  ASSERT_TRUE(app.Settle());
  EXPECT_EQ(lines(SB_LINELEFT), 1u);
  ASSERT_TRUE(zephtest::PumpUntil([&] { return lines(SB_ENDSCROLL) == 2; }));
}

TEST_F(TiltTest, WheelInputAndCtrlWheelAreInjected) {
  handler_->SetParam(L"Repeat", L"0");
  {
    zephtest::LogCapture trace;
    GuiApp app;
    ASSERT_TRUE(Under(app, L"zephguiapp.exe", {L"--window", L"TosAVApp", L"--rect", L"100,100,300,200"}, 0));
    ASSERT_EQ(handler_->Go(L"", trigger_), 1);
    // The test message, then two injected steps.
    ASSERT_TRUE(zephtest::PumpUntil([&] { return app.Messages(WM_MOUSEHWHEEL).size() == 3; }));
    for (const auto& m : app.Messages(WM_MOUSEHWHEEL)) EXPECT_EQ(static_cast<short>(HIWORD(m.wParam)), 120);
    EXPECT_EQ(trace.Count(L"testing"), 2u) << "the native test, then the raw one";
    ASSERT_TRUE(zephtest::PumpUntil([&] { return Live().empty(); }));
  }
  {
    GuiApp app;
    ASSERT_TRUE(Under(app, L"illustrator.exe", HorizontalBarLayout(), 1));
    ASSERT_EQ(handler_->Go(L"", trigger_), 1);
    ASSERT_TRUE(zephtest::PumpUntil([&] { return !app.Messages(WM_MOUSEWHEEL).empty(); }));
    ASSERT_TRUE(zephtest::PumpUntil([&] { return Live().empty(); }));
    ASSERT_TRUE(app.Settle(1));
    // The pane's own (its default procedure hands each to the host window).
    std::vector<zephtest::AppMessage> wheels;
    for (const auto& m : app.Messages(WM_MOUSEWHEEL))
      if (m.window == 1) wheels.push_back(m);
    ASSERT_EQ(wheels.size(), 1u) << "Ctrl+wheel on every second step";
    EXPECT_EQ(static_cast<short>(HIWORD(wheels[0].wParam)), -600);
    EXPECT_TRUE(LOWORD(wheels[0].wParam) & MK_CONTROL);
    EXPECT_TRUE(app.Messages(WM_HSCROLL).empty());
  }
}

TEST_F(TiltTest, NoModeForAWindowUnderTheNetUiToolWindow) {
  GuiApp app;
  ASSERT_TRUE(app.Start(L"outlook.exe", HorizontalBarLayout()));
  ASSERT_TRUE(app.Activate());
  GuiApp tool;
  ASSERT_TRUE(tool.Start(L"zephguiapp.exe", {L"--window", L"Net UI Tool Window", L"--rect", L"600,100,50,50"}));
  ASSERT_TRUE(tool.Activate());
  PointAt(app, 1);
  EXPECT_EQ(handler_->Go(L"", trigger_), 0);
  EXPECT_TRUE(Live().empty()) << "the registrations undone";
  EXPECT_EQ(device_->callbacks.All().size(), 3u);
  EXPECT_EQ(zephhost::SharedActiveHandler(), nullptr);
  ASSERT_TRUE(app.Settle());
  EXPECT_TRUE(app.Messages(WM_HSCROLL).empty());
}

TEST_F(TiltTest, TheHandlerGoneIsNoLongerTheDevicesScrollReceiver) {
  GuiApp app;
  ASSERT_TRUE(Under(app, L"outlook.exe", HorizontalBarLayout(), 1));
  FakeTrigger notifier(device_);
  device_->hscrollNotifier = &notifier;
  ASSERT_EQ(handler_->Go(L"", trigger_), 1);
  EXPECT_EQ(device_->helper, static_cast<void*>(handler_)) << "button 7 with analog tilt";
  ASSERT_TRUE(app.Settle());
  EXPECT_TRUE(app.Messages(WM_HSCROLL).empty()) << "the amounts drive it";
  EXPECT_EQ(handler_->Go(L"*-128", nullptr), 1);
  ASSERT_TRUE(zephtest::PumpUntil([&] { return !app.Messages(WM_HSCROLL).empty(); }));
  EXPECT_EQ(app.Messages(WM_HSCROLL)[0].wParam, WPARAM{SB_LINERIGHT}) << "the direction is \"Right\"'s";
  handler_->Release();
  handler_ = nullptr;
  EXPECT_EQ(device_->helper, nullptr);
  EXPECT_TRUE(Live().empty());
  zephhost::SharedActiveHandler() = nullptr;
}

// "ElapseTime" 3 or less (the fastest slider end) pages; so does 0, taken
// as 1; 4 steps by lines.
TEST_F(TiltTest, TheFastestIntervalsPageInPlainMode) {
  GuiApp app;
  ASSERT_TRUE(Under(app, L"outlook.exe", HorizontalBarLayout(), 1));
  handler_->SetParam(L"Repeat", L"0");
  const std::pair<const wchar_t*, WPARAM> cases[] = {
      {L"3", SB_PAGERIGHT}, {L"0", SB_PAGERIGHT}, {L"4", SB_LINERIGHT}, {L"200", SB_LINERIGHT}};
  for (const auto& [elapse, code] : cases) {
    SCOPED_TRACE(testing::Message() << "ElapseTime " << zephtest::Narrow(elapse));
    handler_->SetParam(L"ElapseTime", elapse);
    const size_t before = app.Messages(WM_HSCROLL).size();
    ASSERT_TRUE(PressOnce());
    ASSERT_TRUE(app.Settle());
    const auto scrolls = app.Messages(WM_HSCROLL);
    ASSERT_EQ(scrolls.size(), before + 3) << "two steps and the end";
    EXPECT_EQ(scrolls[before].wParam, code);
    EXPECT_EQ(scrolls[before + 1].wParam, code);
    EXPECT_EQ(scrolls[before + 2].wParam, WPARAM{SB_ENDSCROLL});
  }
}

// Any other program's bar has its thumb moved, read back from the control;
// a step below one unit moves it by one only now and then: without repeat
// the two steps of one press move it once (the first at once), twice for a
// step worth a move each, and a step over a unit by whole units.
TEST_F(TiltTest, OtherProgramsHaveTheirThumbMoved) {
  struct Case {
    const wchar_t* elapse;
    bool right;
    int position;  // from 50
  };
  const Case cases[] = {{L"200", true, 51}, {L"25", true, 52}, {L"10", false, 44}};
  handler_->SetParam(L"Repeat", L"0");
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "ElapseTime " << zephtest::Narrow(c.elapse));
    GuiApp app;
    ASSERT_TRUE(Under(app, L"zephguiapp.exe", HorizontalBarLayout(), 1));
    handler_->SetParam(L"ElapseTime", c.elapse);
    handler_->SetParam(L"Right", c.right ? L"1" : L"0");
    ASSERT_TRUE(PressOnce());
    ASSERT_TRUE(app.Settle());
    SCROLLINFO info{sizeof(info), SIF_POS};
    ASSERT_TRUE(GetScrollInfo(app.Window(2), SB_CTL, &info));
    EXPECT_EQ(info.nPos, c.position);
    const auto scrolls = app.Messages(WM_HSCROLL);
    ASSERT_FALSE(scrolls.empty());
    for (const auto& m : scrolls) {
      EXPECT_EQ(m.window, 0) << "the bar's parent";
      EXPECT_EQ(LOWORD(m.wParam), SB_THUMBTRACK) << "no end message in thumb mode";
      EXPECT_EQ(m.lParam, reinterpret_cast<LPARAM>(app.Window(2)));
    }
    EXPECT_EQ(static_cast<int>(HIWORD(scrolls.back().wParam)), c.position);
  }
}

// Windows the handler knows by class or program without a bar of their own:
// a web view (horizontal wheel input on Windows 6.x, else arrow keys), and
// the digital-pen programs' list views and forms bars.
TEST_F(TiltTest, KnownWindowsWithoutABarOfTheirOwn) {
  handler_->SetParam(L"Repeat", L"0");
  {
    GuiApp app;
    ASSERT_TRUE(Under(app, L"zephguiapp.exe", {L"--window", L"WebViewWindowClass", L"--rect", L"100,100,300,200"}, 0));
    ASSERT_TRUE(PressOnce());
    OSVERSIONINFOW version{sizeof(version)};
    ASSERT_TRUE(GetVersionExW(&version));
    if (version.dwMajorVersion == 6) {
      ASSERT_TRUE(zephtest::PumpUntil([&] { return app.Messages(WM_MOUSEHWHEEL).size() == 3; }));
    } else {
      const auto keys = app.DrainKeys();
      ASSERT_GE(keys.size(), 3u) << "two steps down, released at Stop";
      for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(keys[i].vk, VK_RIGHT);
        EXPECT_EQ(keys[i].up, i + 1 == keys.size());
      }
    }
  }
  // The list view: the window itself, no bar.
  {
    GuiApp app;
    ASSERT_TRUE(Under(app, L"TarvPenNotes.exe", {L"--window", L"WindowsForms10.SysListView32.app.0.1",
                                                L"--rect", L"100,100,300,200"}, 0));
    ASSERT_TRUE(PressOnce());
    ASSERT_TRUE(app.Settle());
    const auto scrolls = app.Messages(WM_HSCROLL);
    ASSERT_EQ(scrolls.size(), 3u);
    for (const auto& m : scrolls) {
      EXPECT_EQ(m.window, 0);
      EXPECT_EQ(m.lParam, 0);
    }
    EXPECT_EQ(scrolls[0].wParam, WPARAM{SB_LINERIGHT});
    EXPECT_EQ(scrolls[2].wParam, WPARAM{SB_ENDSCROLL});
  }
  // A forms window: the first horizontal forms bar among its grandparent's
  // children (a vertical one passed over) goes with the messages.
  {
    GuiApp app;
    ASSERT_TRUE(app.Start(
        L"TarvPenSketch.exe",
        {L"--window", L"WindowsForms10.Window.8.app.0.1", L"--style", HexText(WS_POPUP | WS_VISIBLE), L"--rect",
         L"100,100,320,260", L"--child", L"WindowsForms10.Window.8.app.0.2", L"--rect", L"0,0,300,200", L"--child",
         L"WindowsForms10.Window.8.app.0.3", L"--in", L"1", L"--rect", L"0,0,300,200", L"--child",
         L"WindowsForms10.SCROLLBAR.app.0.1", L"--style", HexText(SBS_VERT), L"--rect", L"300,0,18,200",
         L"--child", L"WindowsForms10.SCROLLBAR.app.0.1", L"--style", L"0", L"--rect", L"0,200,300,18"}));
    ASSERT_TRUE(app.Activate());
    PointAt(app, 2);
    ASSERT_TRUE(PressOnce());
    ASSERT_TRUE(app.Settle(2));
    const auto scrolls = app.Messages(WM_HSCROLL);
    ASSERT_EQ(scrolls.size(), 3u);
    for (const auto& m : scrolls) {
      EXPECT_EQ(m.window, 2) << "the window under the cursor";
      EXPECT_EQ(m.lParam, reinterpret_cast<LPARAM>(app.Window(4)));
    }
    EXPECT_EQ(scrolls[2].wParam, WPARAM{SB_ENDSCROLL});
  }
}

// The step arithmetic, as tables where time is not the point.
TEST(TiltStepsTest, LevelFourDecaysAsItShortens) {
  int level = 4, interval = 1000, counter = 0, decay = 0;
  std::vector<int> levels;  // the level after each shortening
  for (int call = 1; call <= 66; ++call) {
    const int before = interval;
    orn::tilt::AccelerateInterval(level, interval, counter, decay);
    if (call % 3 != 0) {
      EXPECT_EQ(interval, before) << "call " << call;
      continue;
    }
    levels.push_back(level);
  }
  // Down to 3 at the 5th shortening (the 15th call), 2 at the 6th, 1 at the
  // 10th and 0 at the 20th.
  const std::vector<int> expected = {4, 4, 4, 4, 3, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0};
  EXPECT_EQ(levels, expected);
  EXPECT_EQ(interval, 1000 - 5 * 30 - 20 - 4 * 10 - 10 * 3) << "each by the level before its drop";

  struct Case {
    int level, interval, after;  // after nine calls
  };
  for (const Case& c : {Case{5, 200, 50}, Case{0, 200, 200}, Case{5, 60, 1}, Case{1, 100, 91}}) {
    int l = c.level, i = c.interval, n = 0, d = 0;
    for (int call = 0; call < 9; ++call) orn::tilt::AccelerateInterval(l, i, n, d);
    EXPECT_EQ(i, c.after) << "level " << c.level << " from " << c.interval;
    if (c.level == 5) {
      EXPECT_EQ(l, 5) << "level 5 never decays";
    }
  }
}

TEST(TiltStepsTest, ThumbMovesBelowAUnitNowAndThen) {
  struct Case {
    int step, range;
    std::vector<int> moves;  // of the first twenty calls after Go
  };
  auto at = [](std::initializer_list<int> calls, int move) {
    std::vector<int> moves(20, 0);
    for (int call : calls) moves[call - 1] = move;
    return moves;
  };
  const Case cases[] = {
      {-1, 99, at({1, 10, 19}, -1)},                  // every 9th
      {20, 99, at({1, 4, 7, 10, 13, 16, 19}, 1)},     // 0.099 of a unit: every 3rd
      {2, 99, at({1, 8, 15}, 1)},                     // 0.0099: every 7th
      {-700, 99, std::vector<int>(20, -3)},           // whole units each call
      {0, 99, std::vector<int>(20, 0)},
  };
  for (const Case& c : cases) {
    int subCounter = 100;  // as Go leaves it
    std::vector<int> moves;
    for (int call = 0; call < 20; ++call) moves.push_back(orn::tilt::ThumbMove(c.step, c.range, subCounter));
    EXPECT_EQ(moves, c.moves) << "step " << c.step;
  }
}

TEST(TiltStepsTest, AnalogIntervals) {
  struct Case {
    int magnitude;
    bool rundll;
    int base, interval;
  };
  const Case cases[] = {
      {127, false, 15, 15}, {127, true, 15, 30},  {126, false, 15, 15}, {1, false, 15, 200},
      {1, true, 15, 200},   {64, false, 15, 106}, {64, true, 15, 114},  {64, false, 100, 161},
  };
  for (const Case& c : cases)
    EXPECT_EQ(orn::tilt::AnalogInterval(c.magnitude, c.rundll, c.base), c.interval)
        << c.magnitude << (c.rundll ? " rundll32" : "") << " base " << c.base;
}

class TiltPanelTest : public TiltTest {
 protected:
  PanelOwner owner_;
};

TEST_F(TiltPanelTest, SpeedPositionsAndStoredIntervals) {
  struct Case {
    const wchar_t* stored;
    int shown;
    int moveTo;
    int written;
  };
  const Case cases[] = {{L"100", 4, 9, 3}, {L"150", 2, 0, 200}, {L"200", 0, 2, 157}, {L"3", 9, 8, 25},
                        {L"150", 2, 5, 91}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "stored " << zephtest::Narrow(c.stored));
    handler_->SetParam(L"ElapseTime", c.stored);
    ASSERT_GT(handler_->CreateConfigWindowEx(&owner_, 4, 4, device_), 0);
    const HWND panel = handler_->GetConfigWindow()->GetSafeHwnd();
    const HWND speed = GetDlgItem(panel, 17000);
    EXPECT_EQ(SendMessageW(speed, TBM_GETRANGEMIN, 0, 0), 0);
    EXPECT_EQ(SendMessageW(speed, TBM_GETRANGEMAX, 0, 0), 9);
    EXPECT_EQ(SendMessageW(speed, TBM_GETPOS, 0, 0), c.shown);
    SendMessageW(speed, TBM_SETPOS, TRUE, c.moveTo);
    SendMessageW(panel, WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, c.moveTo), reinterpret_cast<LPARAM>(speed));
    int written = 0;
    handler_->GetParamInt(L"ElapseTime", written);
    EXPECT_EQ(written, c.written);
    handler_->DestroyConfigWindow();
  }

  // Acceleration: 0 to 5; hidden with its labels on a device with analog tilt.
  handler_->SetParam(L"Acceleration", L"9");
  ASSERT_GT(handler_->CreateConfigWindowEx(&owner_, 4, 4, device_), 0);
  HWND panel = handler_->GetConfigWindow()->GetSafeHwnd();
  wchar_t title[64] = {};
  GetWindowTextW(panel, title, 64);
  EXPECT_STREQ(title, L"Tilt scrolling");
  const HWND acceleration = GetDlgItem(panel, 17043);
  EXPECT_EQ(SendMessageW(acceleration, TBM_GETRANGEMAX, 0, 0), 5);
  EXPECT_EQ(SendMessageW(acceleration, TBM_GETPOS, 0, 0), 5);
  SendMessageW(acceleration, TBM_SETPOS, TRUE, 2);
  SendMessageW(panel, WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, 2), reinterpret_cast<LPARAM>(acceleration));
  int stored = 0;
  handler_->GetParamInt(L"Acceleration", stored);
  EXPECT_EQ(stored, 2);
  EXPECT_TRUE(IsWindowVisible(acceleration));
  handler_->DestroyConfigWindow();
  FakeTrigger notifier(device_);
  device_->hscrollNotifier = &notifier;
  ASSERT_GT(handler_->CreateConfigWindowEx(&owner_, 4, 4, device_), 0);
  panel = handler_->GetConfigWindow()->GetSafeHwnd();
  for (int id : {17043, 17044, 17042}) EXPECT_FALSE(IsWindowVisible(GetDlgItem(panel, id))) << id;
  for (int id : {17000, 15049, 15051}) EXPECT_TRUE(IsWindowVisible(GetDlgItem(panel, id))) << id;
  handler_->DestroyConfigWindow();
  device_->hscrollNotifier = nullptr;
}

// ---------------------------------------------------------------------------
// The horizontal-scroll trigger: tilt records from the fake device's thread.

class HScrollTriggerTest : public TiltTest {
 protected:
  orn::DeviceEventRecord Tilt(int amount) const {
    return zephhost::EventRecord(zephhost::kHScrollEventKind, device_->GetHandle(), zephhost::HScrollParam(amount));
  }
  int Deliver(int amount) { return device_->callbacks.Deliver(Tilt(amount)); }
};

TEST_F(HScrollTriggerTest, AmountsReachTheScrollReceiverOneAtATime) {
  device_->host = &host_;
  device_->analogTilt = true;
  orn::ITrigger* trigger = device_->GetHScrollNotifier();
  ASSERT_NE(trigger, nullptr);
  EXPECT_EQ(device_->GetHScrollNotifier(), trigger) << "made once";
  EXPECT_TRUE(trigger->SupportsEvents(L"softtrigger"));
  EXPECT_FALSE(trigger->SupportsEvents(nullptr));
  EXPECT_EQ(trigger->GetDevice(), nullptr);
  const auto all = device_->callbacks.All();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].kind, zephhost::CallbackKind::kHScroll);
  EXPECT_EQ(all[0].flags, 0x20002u);

  // No receiver: consumed and dropped.
  EXPECT_EQ(Deliver(40), 1);
  zephtest::PumpMessages();

  hooktest::RecordingHandler receiver;
  device_->helper = static_cast<orn::IHandler*>(&receiver);
  struct Case {
    int amount;
    const wchar_t* text;  // null: no call
  };
  const Case cases[] = {{-128, L"*-127"}, {127, L"*127"}, {-1, L"*-1"}, {0, nullptr}};
  for (const Case& c : cases) {
    receiver.calls.clear();
    Deliver(c.amount);
    zephtest::PumpMessages();
    if (c.text) {
      EXPECT_EQ(receiver.calls, (std::vector<hooktest::Call>{{L"Go", c.text, nullptr, 0}})) << c.amount;
    } else {
      EXPECT_TRUE(receiver.calls.empty()) << c.amount;
    }
  }
  // A wheel record given to the callback is not a tilt.
  receiver.calls.clear();
  device_->callbacks.DeliverTo(all[0].handle, zephhost::EventRecord(zephhost::kWheelEventKind, 0, 0x50000));
  zephtest::PumpMessages();
  EXPECT_TRUE(receiver.calls.empty());

  // A burst while the window's thread is busy: one call.
  for (int i = 1; i <= 5; ++i) Deliver(i * 10);
  zephtest::PumpMessages();
  EXPECT_EQ(receiver.calls, (std::vector<hooktest::Call>{{L"Go", L"*10", nullptr, 0}}));
  Deliver(60);
  zephtest::PumpMessages();
  EXPECT_EQ(receiver.calls.size(), 2u) << "the first event after the handler ran is taken";
  device_->helper = nullptr;
}

TEST_F(HScrollTriggerTest, ATriggerReleasedWithANoticeQueuedLeavesTheOthersWorking) {
  FakePointingDevice* other = new FakePointingDevice(0x4714);
  for (FakePointingDevice* d : {device_, other}) {
    d->host = &host_;
    d->analogTilt = true;
    ASSERT_NE(d->GetHScrollNotifier(), nullptr);
  }
  hooktest::RecordingHandler receiver;
  other->helper = static_cast<orn::IHandler*>(&receiver);
  Deliver(30);  // queued for the first device's trigger
  device_->DropNotifier();
  EXPECT_TRUE(device_->callbacks.All()[0].live == false) << "unregistered";
  other->callbacks.Deliver(
      zephhost::EventRecord(zephhost::kHScrollEventKind, other->GetHandle(), zephhost::HScrollParam(-20)));
  zephtest::PumpMessages();
  EXPECT_EQ(receiver.calls, (std::vector<hooktest::Call>{{L"Go", L"*-20", nullptr, 0}}));
  other->helper = nullptr;
  other->Release();
}

TEST_F(HScrollTriggerTest, AnalogTiltScrollsAtTheCurvesPace) {
  GuiApp app;
  ASSERT_TRUE(Under(app, L"outlook.exe", HorizontalBarLayout(), 1));
  device_->host = &host_;
  device_->analogTilt = true;
  handler_->SetParam(L"Right", L"0");
  ASSERT_EQ(handler_->Go(L"", trigger_), 1);
  ASSERT_EQ(device_->helper, static_cast<void*>(handler_));
  // The amount's sign does not choose the direction: "Right" does.
  Deliver(127);
  zephtest::PumpMessages();
  ASSERT_TRUE(zephtest::PumpUntil([&] { return app.Messages(WM_HSCROLL).size() >= 3; }));
  for (const auto& m : app.Messages(WM_HSCROLL)) EXPECT_EQ(m.wParam, WPARAM{SB_LINELEFT});
  handler_->Stop(nullptr, nullptr, 0);
  EXPECT_EQ(device_->helper, nullptr);
  ASSERT_TRUE(app.Settle());
  EXPECT_EQ(app.Messages(WM_HSCROLL).back().wParam, WPARAM{SB_ENDSCROLL});
  // No receiver any more: the amounts are dropped.
  const size_t before = app.Messages(WM_HSCROLL).size();
  Deliver(50);
  zephtest::PumpMessages();
  ASSERT_TRUE(app.Settle());
  EXPECT_EQ(app.Messages(WM_HSCROLL).size(), before);
}

// ---------------------------------------------------------------------------
// The high-resolution wheel manager over the stand-in OrnMon.dll, Ctrl
// really held.

void PressCtrl(bool down) {
  if (down)
    zephtest::KeyDown(VK_CONTROL);
  else
    zephtest::KeyUp(VK_CONTROL);
  zephtest::WaitFor([&] { return (GetAsyncKeyState(VK_CONTROL) < 0) == down; });
}

class HiResTest : public WheelTest {
 protected:
  void TearDown() override {
    PressCtrl(false);
    WheelTest::TearDown();
  }
  // The manager's window: the last kind-2 client, also a kind-0 client.
  HWND ManagerWindow() const {
    HWND window = nullptr;
    for (const FakeHookCall& call : *calls_)
      if (call.add && call.kind == 2) window = call.window;
    return window;
  }
  bool Registered(HWND window, int kind) const {
    int n = 0;
    for (const FakeHookCall& call : *calls_)
      if (call.window == window && call.kind == kind && call.message == kHookMessage) n += call.add ? 1 : -1;
    return n > 0;
  }
  static void Foreground(HWND manager, HWND window) {
    ASSERT_TRUE(PostMessageW(manager, kHookMessage, reinterpret_cast<WPARAM>(window), 0));
    zephtest::PumpMessages();
  }
  static void CtrlNotice(HWND manager, bool down) {
    PressCtrl(down);
    ASSERT_TRUE(PostMessageW(manager, kHookMessage, down ? 1 : 0, VK_CONTROL));
    zephtest::PumpMessages();
  }
};

TEST_F(HiResTest, ResolutionFollowsTheProgramAndCtrl) {
  GuiApp chrome, chrome2, outlook, dialog;
  ASSERT_TRUE(chrome.Start(L"chrome.exe", {L"--window", L"Chrome_WidgetWin_1"}));
  ASSERT_TRUE(chrome2.Start(L"chrome.exe", {L"--window", L"Chrome_WidgetWin_1"}));
  ASSERT_TRUE(outlook.Start(L"outlook.exe", {L"--window", L"rctrl_renwnd32"}));
  ASSERT_TRUE(dialog.Start(L"chrome.exe", {L"--window", L"#32770"}));
  FakePointingDevice* a = new FakePointingDevice(0x4801);
  FakePointingDevice* b = new FakePointingDevice(0x4802);
  for (FakePointingDevice* d : {a, b}) d->host = &host_;

  // Standard resolution for outlook.exe without version 12: the first
  // attach decides before its device is listed, so nothing is sent.
  ASSERT_TRUE(outlook.Activate());
  a->EnableHiResManager(true);
  ASSERT_NE(a->hiRes, nullptr);
  const HWND manager = ManagerWindow();
  ASSERT_NE(manager, nullptr);
  EXPECT_TRUE(Registered(manager, 2));
  EXPECT_TRUE(Registered(manager, 0));
  b->EnableHiResManager(true);
  EXPECT_EQ(b->hiRes, a->hiRes) << "one manager";
  EXPECT_TRUE(a->resolutions.empty());

  using R = std::vector<ULONG>;
  Foreground(manager, chrome.Window());
  EXPECT_EQ(a->resolutions, R{1});
  EXPECT_EQ(b->resolutions, R{1});
  Foreground(manager, chrome2.Window());
  EXPECT_EQ(a->resolutions, R{1}) << "two passing programs in turn send nothing more";

  // Ctrl down turns it off at once, also across a foreground change; up
  // on again. Another key changes nothing.
  CtrlNotice(manager, true);
  EXPECT_EQ(a->resolutions, (R{1, 2}));
  Foreground(manager, chrome.Window());
  EXPECT_EQ(a->resolutions, (R{1, 2})) << "Ctrl still held";
  ASSERT_TRUE(PostMessageW(manager, kHookMessage, 1, 'A'));
  zephtest::PumpMessages();
  CtrlNotice(manager, false);
  EXPECT_EQ(a->resolutions, (R{1, 2, 1}));
  EXPECT_EQ(b->resolutions, (R{1, 2, 1}));

  // A dialog window of a listed program; a window gone.
  Foreground(manager, dialog.Window());
  EXPECT_EQ(a->resolutions, (R{1, 2, 1, 2}));
  Foreground(manager, chrome.Window());
  EXPECT_EQ(a->resolutions, (R{1, 2, 1, 2, 1}));
  const HWND gone = chrome2.Window();
  chrome2.Stop();
  Foreground(manager, gone);
  EXPECT_EQ(a->resolutions, (R{1, 2, 1, 2, 1, 2}));

  // The last detach ends the manager with both registrations; a new attach
  // evaluates at once (outlook.exe in front: off, not sent), so the next
  // program in front sends on.
  Foreground(manager, chrome.Window());
  a->EnableHiResManager(false);
  EXPECT_TRUE(IsWindow(manager)) << "b is still attached";
  b->EnableHiResManager(false);
  EXPECT_FALSE(IsWindow(manager));
  EXPECT_FALSE(Registered(manager, 2));
  EXPECT_FALSE(Registered(manager, 0));
  ASSERT_TRUE(outlook.Activate());
  const size_t sent = a->resolutions.size();
  a->EnableHiResManager(true);
  const HWND second = ManagerWindow();
  ASSERT_NE(second, manager);
  EXPECT_EQ(a->resolutions.size(), sent);
  Foreground(second, chrome.Window());
  EXPECT_EQ(a->resolutions.back(), 1u);
  EXPECT_EQ(a->resolutions.size(), sent + 1);
  a->EnableHiResManager(false);
  a->Release();
  b->Release();
}

// A listed program from its minimum product version on gets high
// resolution; an older version standard. Each row after a dialog and then
// chrome.exe in front, so that high resolution was just sent and the row
// either turns it off or sends nothing.
TEST_F(HiResTest, ListedProgramsFromTheirMinimumVersion) {
  struct Row {
    const wchar_t* copy;
    const wchar_t* windowClass;
    ULONG resolution;
  };
  const Row rows[] = {
      {L"outlook.exe", L"rctrl_renwnd32", 2},          // 3.1
      {L"v12\\outlook.exe", L"rctrl_renwnd32", 1},     // 12.0
      {L"v2\\firefox.exe", L"MozillaWindowClass", 2},  // 2.0
      {L"v4\\firefox.exe", L"MozillaWindowClass", 1},  // every major from 3
      // Not iexplore.exe: Wine answers its own version for any file of that name.
      {L"v10\\winword.exe", L"OpusApp", 2},
      {L"v11\\winword.exe", L"OpusApp", 1},
  };
  GuiApp dialog, chrome;
  ASSERT_TRUE(dialog.Start(L"chrome.exe", {L"--window", L"#32770"}));
  ASSERT_TRUE(chrome.Start(L"chrome.exe", {L"--window", L"Chrome_WidgetWin_1"}));
  FakePointingDevice* device = new FakePointingDevice(0x4803);
  device->host = &host_;
  ASSERT_TRUE(dialog.Activate());
  device->EnableHiResManager(true);
  const HWND manager = ManagerWindow();
  ASSERT_NE(manager, nullptr);
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << zephtest::Narrow(row.copy));
    GuiApp app;
    ASSERT_TRUE(app.Start(row.copy, {L"--window", row.windowClass}));
    Foreground(manager, dialog.Window());
    Foreground(manager, chrome.Window());
    ASSERT_FALSE(device->resolutions.empty());
    ASSERT_EQ(device->resolutions.back(), 1u);
    const size_t sent = device->resolutions.size();
    Foreground(manager, app.Window());
    EXPECT_EQ(device->resolutions.back(), row.resolution);
    EXPECT_EQ(device->resolutions.size(), sent + (row.resolution == 1 ? 0 : 1));
  }
  device->EnableHiResManager(false);
  device->Release();
}

}  // namespace
