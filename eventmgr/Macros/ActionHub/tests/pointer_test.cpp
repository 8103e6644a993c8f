// The pointer-resolution switcher, the wheel-mode and resolution handlers
// and the drag lock in-process (their panels and cursor from the library's
// resources linked in, under the desktop) over recording pointing devices
// of the test host; the drag lock's button at a window of the test on a
// thread of its own, its cursors through the library's SetSystemCursor
// seam. (Wine's GetIconInfo cannot read another process's cursor, so the
// window under the pointer is this process's.)
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>
#include <mmsystem.h>

#include <memory>
#include <string>
#include <vector>

#include "ActionHost.h"
#include "ActionHubModule.h"
#include "DPISwitcher.h"
#include "DesktopKit.h"
#include "DragLock.h"
#include "PanelOwner.h"
#include "PowerHandlers.h"
#include "SystemCursor.h"
#include "TestSupport.h"
#include "WheelModes.h"
#include "WindowThread.h"
#include "RealInput.h"

using namespace zephtest;
using zephhost::FakeEventMgr;

namespace {

using zephhost::MacroRelease;

template <class T>
struct Made {
  std::unique_ptr<orn::IMacro, MacroRelease> macro;
  T* handler = nullptr;
};
template <class T>
Made<T> Make(const wchar_t* name) {
  Made<T> made;
  made.macro.reset(orn::CreateMacroByName(name));
  made.handler = dynamic_cast<T*>(made.macro.get());
  return made;
}

std::wstring Title(HWND window) {
  wchar_t text[128] = {};
  GetWindowTextW(window, text, 128);
  return text;
}

// Every one-line text of the panel fits its control: the labels, and the
// radio buttons and check boxes beside their 16-pixel box.
void ExpectTextsFit(HWND panel) {
  HDC dc = GetDC(panel);
  HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(panel, WM_GETFONT, 0, 0)));
  for (HWND child = GetWindow(panel, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    wchar_t cls[32] = {}, text[256] = {};
    GetClassNameW(child, cls, 32);
    const int length = GetWindowTextW(child, text, 256);
    const LONG style = GetWindowLongW(child, GWL_STYLE);
    const bool label = _wcsicmp(cls, L"Static") == 0 && (style & SS_TYPEMASK) != SS_ICON;
    const bool button = _wcsicmp(cls, L"Button") == 0 && !(style & BS_MULTILINE);
    if (!length || (!label && !button)) continue;
    SIZE extent{};
    GetTextExtentPoint32W(dc, text, length, &extent);
    RECT client{};
    GetClientRect(child, &client);
    EXPECT_LE(extent.cx + (button ? 16 : 0), client.right) << Narrow(text) << " is cut off";
  }
  SelectObject(dc, previous);
  ReleaseDC(panel, dc);
}

std::wstring Param(orn::IXMLSaved* handler, const wchar_t* name) {
  CStdStr<wchar_t> value;
  handler->GetParam(name, value);
  return value.c_str();
}

class PanelTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    orn::SetModuleInstance(GetModuleHandleW(nullptr));
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    orn::GetXMLParser()->SetCustomizationFile((TestDir() + L"Macros\\ActionHub.xml").c_str(), nullptr);
    // The switchers find devices through the first loaded one's host: one
    // for the whole program. The panels' owner too, left to the process's
    // end: Wine's X11 driver takes 2 s to let a shown top-level window go.
    static auto* host = new FakeEventMgr(TestDir());
    static auto* owner = new PanelOwner;
    host_ = host;
    owner_ = owner;
  }
  void SetUp() override {
    mouse_.host = host_;
    host_->AddDevice(&mouse_);
    trigger_.SetContext(host_, &mouse_);
  }
  void TearDown() override { host_->ForgetDevice(&mouse_); }

  static inline FakeEventMgr* host_ = nullptr;
  static inline PanelOwner* owner_ = nullptr;
  zephhost::FakePointingDevice mouse_{0x91};
  zephhost::FakeTrigger trigger_{&mouse_};
};

using DPISwitcherTest = PanelTest;

TEST_F(DPISwitcherTest, EachPressFlipsTheLevelAndTheIndicatorResetsAfterTheLast) {
  auto made = Make<orn::CHandlerDPISwitcher>(L"DPISwitcher");
  ASSERT_NE(made.handler, nullptr);
  made.handler->SetContext(host_, nullptr);
  made.handler->OnParamsLoaded();
  EXPECT_EQ(made.handler->Go(L"", &trigger_), 1);
  EXPECT_EQ(made.handler->Go(L"", &trigger_), 1);
  const double last = zephhost::NowMs();
  EXPECT_EQ(mouse_.pointerCalls,
            (std::vector<std::wstring>{L"SetResolution 200", L"Indicator 0", L"SetResolution 1000", L"Indicator 1"}));
  ASSERT_TRUE(PumpUntil([&] { return mouse_.pointerCalls.size() == 5; }));
  EXPECT_EQ(mouse_.pointerCalls.back(), L"ResetIndicator");
  EXPECT_GE(mouse_.pointerCallTimes.back() - last, 1400.0) << "1500 ms after the last press";
  EXPECT_FALSE(made.handler->IndicatorTimerRunning());

  // A keyboard's press flips the level and writes nothing.
  zephhost::FakeKeyboardDevice keyboard(0x92);
  zephhost::FakeTrigger keys(&keyboard);
  keys.SetContext(host_, &keyboard);
  EXPECT_EQ(made.handler->Go(L"", &keys), 1);
  EXPECT_FALSE(made.handler->IsHigh());
  EXPECT_FALSE(made.handler->IndicatorTimerRunning());
  EXPECT_EQ(mouse_.pointerCalls.size(), 5u);
  EXPECT_EQ(made.handler->Go(L"", nullptr), 1);
  EXPECT_TRUE(made.handler->IsHigh());
}

TEST_F(DPISwitcherTest, OnlyTheFirstHandlerOnAMouseWritesTheHighLevelAtLoad) {
  zephhost::FakeButton button;
  button.SetTrigger(&trigger_);
  auto first = Make<orn::CHandlerDPISwitcher>(L"DPISwitcher");
  auto second = Make<orn::CHandlerDPISwitcher>(L"DPISwitcher");
  first.handler->SetContext(host_, &button);
  second.handler->SetContext(host_, &button);
  first.handler->SetParam(L"DPIHighValue", L"1200");
  EXPECT_EQ(first.handler->OnParamsLoaded(), 1);
  EXPECT_EQ(second.handler->OnParamsLoaded(), 1);
  EXPECT_EQ(mouse_.pointerCalls, (std::vector<std::wstring>{L"SetResolution 1200", L"SuppressDefaultDPI"}));
  EXPECT_TRUE(second.handler->IsHigh());

  // The refresh writes the current level again, without the indicator.
  mouse_.pointerCalls.clear();
  first.handler->Go(L"", &trigger_);
  first.handler->Refresh();
  EXPECT_EQ(mouse_.pointerCalls,
            (std::vector<std::wstring>{L"SetResolution 200", L"Indicator 0", L"SetResolution 200"}));
}

TEST_F(DPISwitcherTest, TheSlidersWriteBothLevelsInHundreds) {
  auto made = Make<orn::CHandlerDPISwitcher>(L"DPISwitcher");
  made.handler->SetParam(L"DPILowValue", L"300");
  ASSERT_GT(made.handler->CreateConfigWindow(owner_, 4, 6), 0);
  HWND panel = made.handler->GetConfigWindow()->GetSafeHwnd();
  ASSERT_TRUE(panel);
  EXPECT_EQ(Title(panel), L"Pointer resolution");
  ExpectTextsFit(panel);
  HWND high = GetDlgItem(panel, orn::CHandlerDPISwitcherDialog::IDC_HIGH);
  HWND low = GetDlgItem(panel, orn::CHandlerDPISwitcherDialog::IDC_LOW);
  EXPECT_EQ(SendMessageW(high, TBM_GETPOS, 0, 0), 10);
  EXPECT_EQ(SendMessageW(low, TBM_GETPOS, 0, 0), 3);
  EXPECT_EQ(SendMessageW(high, TBM_GETRANGEMIN, 0, 0), 1);
  EXPECT_EQ(SendMessageW(high, TBM_GETRANGEMAX, 0, 0), 15);
  SendMessageW(high, TBM_SETPOS, TRUE, 8);
  SendMessageW(panel, WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, 8), reinterpret_cast<LPARAM>(high));
  EXPECT_EQ(Param(made.handler, L"DPIHighValue"), L"800");
  EXPECT_EQ(Param(made.handler, L"DPILowValue"), L"300");
  SendMessageW(low, TBM_SETPOS, TRUE, 15);
  SendMessageW(panel, WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, 15), reinterpret_cast<LPARAM>(low));
  EXPECT_EQ(Param(made.handler, L"DPILowValue"), L"1500");
  EXPECT_EQ(made.handler->DestroyConfigWindow(), 1);
  EXPECT_FALSE(IsWindow(panel));
}

// ---------------------------------------------------------------------------
using ShiftwellTest = PanelTest;

std::vector<DWORD> Words(std::initializer_list<DWORD> words) { return words; }

TEST_F(ShiftwellTest, ThePressWritesTheRecordOfTheMode) {
  auto made = Make<orn::CHandlerShiftwell>(L"Shiftwell");
  ASSERT_NE(made.handler, nullptr);
  const struct {
    const wchar_t* automatic;
    const wchar_t* mode;
    std::vector<DWORD> record;
  } cases[] = {
      {L"1", L"3", Words({20, 5, 190, 190, 0})},  // "ForceLevel" 10
      {L"0", L"1", Words({20, 8, 0, 0, 0})},
      {L"0", L"2", Words({20, 3, 0, 0, 0})},
      {L"0", L"3", Words({20, 4, 0, 0, 0})},
      {L"0", L"4", Words({20, 8, 3, 0, 0})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.mode));
    mouse_.wheelRecords.clear();
    made.handler->SetParam(L"AutoGlideAtHighSpeed", c.automatic);
    made.handler->SetParam(L"EnabledShiftwellMode", c.mode);
    EXPECT_EQ(made.handler->Go(L"press", &trigger_), 1);
    EXPECT_EQ(mouse_.WheelRecords(L"3GWheel"), std::vector<std::vector<DWORD>>{c.record});
  }
  mouse_.wheelRecords.clear();
  EXPECT_EQ(made.handler->Go(L"", &trigger_), 1) << "an empty argument";
  EXPECT_EQ(made.handler->Go(nullptr, &trigger_), 1);
  made.handler->SetParam(L"EnabledShiftwellMode", L"7");
  EXPECT_EQ(made.handler->Go(L"press", &trigger_), 0) << "a mode outside the table";
  EXPECT_TRUE(mouse_.wheelRecords.empty());
  made.handler->SetParam(L"EnabledShiftwellMode", L"2");
  mouse_.wheelStateStatus = 0x80000001;
  EXPECT_EQ(made.handler->Go(L"press", &trigger_), 0) << "the driver refused";
  mouse_.wheelStateStatus = 0;

  auto fresh = Make<orn::CHandlerShiftwell>(L"Shiftwell");
  EXPECT_EQ(fresh.handler->Go(L"press", nullptr), 0) << "no device yet";
}

TEST_F(ShiftwellTest, TheThresholdBetweenItsPoints) {
  const int cases[][2] = {{0, 160}, {10, 190}, {33, 260}, {50, 332}, {66, 400}, {99, 600}, {100, 600}};
  for (const auto& c : cases) EXPECT_EQ(orn::AutoShiftThreshold(c[0]), c[1]) << c[0];
}

TEST_F(ShiftwellTest, PanelOneShowsTheModeAndAppliesEachChangeToTheLastDevice) {
  auto made = Make<orn::CHandlerShiftwell>(L"Shiftwell");
  made.handler->SetParam(L"AutoGlideAtHighSpeed", L"0");
  made.handler->SetParam(L"EnabledShiftwellMode", L"1");
  ASSERT_GT(made.handler->CreateConfigWindowEx(owner_, 0, 0, &mouse_), 0);
  HWND panel = made.handler->GetConfigWindow()->GetSafeHwnd();
  ASSERT_TRUE(panel);
  EXPECT_EQ(Title(panel), L"Wheel mode");
  ExpectTextsFit(panel);
  for (int id : {17031, 17032, 17045, 17027})
    EXPECT_EQ(IsDlgButtonChecked(panel, id), id == 17045 ? BST_CHECKED : BST_UNCHECKED) << id;
  HWND slider = GetDlgItem(panel, 17013);
  EXPECT_EQ(SendMessageW(slider, TBM_GETPOS, 0, 0), 10);
  EXPECT_EQ(SendMessageW(slider, TBM_GETRANGEMAX, 0, 0), 100);

  ASSERT_TRUE(zephtest::ClickAndHandle(panel, 17032));
  EXPECT_EQ(Param(made.handler, L"EnabledShiftwellMode"), L"2");
  EXPECT_TRUE(mouse_.wheelRecords.empty()) << "no press has brought a device yet";

  made.handler->Go(L"press", &trigger_);
  mouse_.wheelRecords.clear();
  ASSERT_TRUE(zephtest::ClickAndHandle(panel, 17031));
  ASSERT_TRUE(zephtest::ClickAndHandle(panel, 17027));
  SendMessageW(panel, WM_HSCROLL, SB_LINERIGHT, reinterpret_cast<LPARAM>(slider));
  SendMessageW(panel, WM_HSCROLL, SB_RIGHT, reinterpret_cast<LPARAM>(slider));
  EXPECT_EQ(Param(made.handler, L"ForceLevel"), L"100");
  const int eleven = orn::AutoShiftThreshold(11);
  EXPECT_EQ(mouse_.WheelRecords(L"3GWheel"),
            (std::vector<std::vector<DWORD>>{Words({20, 4, 0, 0, 0}), Words({20, 5, 190, 190, 0}),
                                             Words({20, 5, DWORD(eleven), DWORD(eleven), 0}),
                                             Words({20, 5, 600, 600, 0})}));
  EXPECT_EQ(made.handler->DestroyConfigWindow(), 1);
  EXPECT_EQ(made.handler->GetConfigWindow(), nullptr);
  made.handler->SetParam(L"ShowUIDlg", L"0");
  EXPECT_EQ(made.handler->CreateConfigWindowEx(owner_, 0, 0, &mouse_), 0);
  EXPECT_EQ(made.handler->CreateConfigWindow(owner_, 0, 0), 0);
}

TEST_F(ShiftwellTest, PanelTwoOnAnAirMouseTogglesInertia) {
  mouse_.airCapable = true;
  auto made = Make<orn::CHandlerShiftwell>(L"Shiftwell");
  made.handler->SetParam(L"AutoGlideAtHighSpeed", L"0");
  made.handler->SetParam(L"EnabledShiftwellMode", L"2");
  made.handler->Go(L"press", &trigger_);
  mouse_.wheelRecords.clear();
  ASSERT_GT(made.handler->CreateConfigWindowEx(owner_, 0, 0, &mouse_), 0);
  HWND panel = made.handler->GetConfigWindow()->GetSafeHwnd();
  EXPECT_EQ(Title(panel), L"Wheel mode");
  ExpectTextsFit(panel);
  HWND box = GetDlgItem(panel, 17079);
  ASSERT_TRUE(box);
  EXPECT_EQ(IsDlgButtonChecked(panel, 17079), BST_CHECKED);
  ASSERT_TRUE(zephtest::ClickAndHandle(panel, 17079));
  EXPECT_EQ(Param(made.handler, L"EnabledShiftwellMode"), L"3");
  EXPECT_EQ(mouse_.WheelRecords(L"3GWheel"), std::vector<std::vector<DWORD>>{Words({20, 4, 0, 0, 0})});
}

// What the sound seam was asked.
std::vector<std::wstring> g_sounds;
BOOL WINAPI RecordSound(LPCWSTR sound, HMODULE, DWORD) {
  g_sounds.push_back(sound ? sound : L"");
  return TRUE;
}

TEST_F(ShiftwellTest, ResolutionStepsAndCyclesWithTheSoundOnlyForSteps) {
  orn::PowerCalls calls;
  calls.playSound = &RecordSound;
  orn::SetPowerCalls(calls);
  g_sounds.clear();
  host_->options[L"GameModeNotification"] = L"1";
  const struct {
    const wchar_t* up;
    const wchar_t* toggle;
    const wchar_t* call;
    const wchar_t* sound;
  } cases[] = {
      {L"1", L"1", L"Cycle", nullptr},
      {L"1", L"0", L"Increase", L"AG_IncreaseResolution"},
      {L"0", L"0", L"Decrease", L"AG_DecreaseResolution"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.call));
    mouse_.pointerCalls.clear();
    g_sounds.clear();
    auto made = Make<orn::CHandlerSensitivity>(L"HandlerSensitivity");
    ASSERT_NE(made.handler, nullptr);
    made.handler->SetParam(L"SensitivityUp", c.up);
    made.handler->SetParam(L"SensitivityToggle", c.toggle);
    EXPECT_EQ(made.handler->Go(L"", &trigger_), 1);
    EXPECT_EQ(mouse_.pointerCalls, std::vector<std::wstring>{c.call});
    EXPECT_EQ(g_sounds, c.sound ? std::vector<std::wstring>{c.sound} : std::vector<std::wstring>{});
  }
  host_->options.erase(L"GameModeNotification");
  g_sounds.clear();
  auto made = Make<orn::CHandlerSensitivity>(L"HandlerSensitivity");
  made.handler->SetParam(L"SensitivityUp", L"1");
  EXPECT_EQ(made.handler->Go(L"", &trigger_), 1);
  EXPECT_TRUE(g_sounds.empty()) << "no notification option, no sound";
  zephhost::FakeKeyboardDevice keyboard(0x93);
  zephhost::FakeTrigger keys(&keyboard);
  EXPECT_EQ(made.handler->Go(L"", &keys), 0);
  EXPECT_EQ(made.handler->Go(L"", nullptr), 0);
  orn::SetPowerCalls({});
}

TEST_F(ShiftwellTest, TheManualShiftLooksUpTheWheelsHandlerAndChangesNothing) {
  zephhost::FakeButton wheel;
  zephhost::FakeTrigger wheelTrigger(&mouse_);
  wheel.SetTrigger(&wheelTrigger);
  mouse_.shiftwell.button = &wheel;
  auto made = Make<orn::cHandlerManualShift>(L"HandlerManualShift");
  ASSERT_NE(made.handler, nullptr);
  EXPECT_TRUE(made.handler->Init());
  EXPECT_EQ(made.handler->Go(L"", &trigger_), 1);
  ASSERT_EQ(host_->handlerQueries.size(), 1u);
  EXPECT_EQ(host_->handlerQueries[0].trigger, &wheelTrigger);
  EXPECT_EQ(host_->handlerQueries[0].event, L"ButtonDownUp");
  EXPECT_TRUE(mouse_.wheelRecords.empty());
  EXPECT_TRUE(mouse_.pointerCalls.empty());
  host_->handlerQueries.clear();
}

// ---------------------------------------------------------------------------
constexpr DWORD kOcrNormal = 32512, kOcrNo = 32648;

// What reached the seam: the standard cursor each one matches (-1, none,
// for the drag-lock cursor; -2 for no cursor at all) and the system id.
struct CursorCall {
  int standard;
  DWORD id;
  bool operator==(const CursorCall& other) const { return standard == other.standard && id == other.id; }
};
std::ostream& operator<<(std::ostream& out, const CursorCall& call) {
  return out << "{" << call.standard << ", " << call.id << "}";
}
std::vector<CursorCall> g_cursors;
BOOL WINAPI RecordCursor(HCURSOR cursor, DWORD id) {
  g_cursors.push_back({cursor ? orn::MatchStandardCursor(cursor) : -2, id});
  DestroyCursor(cursor);  // SetSystemCursor would take it
  return TRUE;
}
const std::vector<CursorCall> kLocked = {{-1, kOcrNormal}, {-1, kOcrNo}};
const std::vector<CursorCall> kLockedAndBack = {{-1, kOcrNormal}, {-1, kOcrNo}, {1, kOcrNormal}, {6, kOcrNo}};

void PointAt(HWND window) {
  const RECT r = WindowRect(window);
  const POINT centre = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  ASSERT_TRUE(WaitFor([&] {
    MoveCursor(centre);
    POINT at = {};
    GetCursorPos(&at);
    return at.x == centre.x && at.y == centre.y;
  }));
}

// A window of the test under the pointer, in front, showing the arrow.
class DragLockTest : public PanelTest {
 protected:
  // The window lives as long as the process, as the panels' owner does.
  static void SetUpTestSuite() {
    PanelTest::SetUpTestSuite();
    windows_ = new WindowThread;
    window_ = windows_->MakeAt(L"DragLockTarget", L"target", WS_POPUP | WS_VISIBLE, 0, nullptr, 600, 400, 300, 200);
  }
  void SetUp() override {
    PanelTest::SetUp();
    previous_ = orn::ReplaceSetSystemCursor(&RecordCursor);
    g_cursors.clear();
    ASSERT_TRUE(window_);
    windows_->ClearMessages();
    ShowCursorOf(IDC_ARROW);
    made_ = Make<orn::CHandlerDragLock>(L"DragLock");
    ASSERT_NE(made_.handler, nullptr);
  }
  void TearDown() override {
    made_.macro.reset();
    orn::ReplaceSetSystemCursor(previous_);
    PanelTest::TearDown();
  }
  // The window in front with this class cursor, the pointer on it.
  void ShowCursorOf(const wchar_t* id) {
    HCURSOR cursor = LoadCursorW(nullptr, id);
    windows_->Run([&] {
      SetClassLongPtrW(window_, GCLP_HCURSOR, reinterpret_cast<LONG_PTR>(cursor));
      SetForegroundWindow(window_);
      SetCursor(cursor);
    });
    PointAt(window_);
    const int expected = orn::MatchStandardCursor(cursor);
    ASSERT_TRUE(WaitFor([&] { return orn::MatchStandardCursor(orn::CurrentCursor()) == expected; }))
        << "the pointer shows " << orn::MatchStandardCursor(orn::CurrentCursor());
  }
  size_t Clicks(UINT message) {
    size_t n = 0;
    for (const auto& seen : windows_->Messages(window_)) n += seen.message == message;
    return n;
  }
  bool WaitForClicks(size_t downs, size_t ups) {
    return PumpUntil([&] { return Clicks(WM_LBUTTONDOWN) == downs && Clicks(WM_LBUTTONUP) == ups; });
  }

  orn::SetSystemCursorFunction previous_ = nullptr;
  static inline WindowThread* windows_ = nullptr;
  static inline HWND window_ = nullptr;
  Made<orn::CHandlerDragLock> made_;
};

TEST_F(DragLockTest, TheDevicesNextPressReleasesOnTheHandlersThread) {
  orn::IHandler* lock = made_.handler;
  EXPECT_EQ(lock->Go(L"", &trigger_), 1);
  EXPECT_TRUE(made_.handler->IsActive());
  EXPECT_EQ(g_cursors, kLocked);
  ASSERT_EQ(mouse_.settleTimes.size(), 1u);
  EXPECT_FALSE(mouse_.settleTimes[0].first);
  const auto registrations = mouse_.callbacks.All();
  ASSERT_EQ(registrations.size(), 1u);
  EXPECT_EQ(registrations[0].button, 0);
  EXPECT_EQ(registrations[0].state, 1);
  EXPECT_EQ(registrations[0].flags, 0x20002u);
  ASSERT_TRUE(WaitForClicks(1, 0));

  EXPECT_EQ(lock->Go(L"", &trigger_), 1) << "a second press while held";
  EXPECT_TRUE(made_.handler->IsActive());
  EXPECT_EQ(mouse_.callbacks.All().size(), 1u);

  EXPECT_EQ(mouse_.callbacks.Deliver(zephhost::EventRecord(zephhost::kButtonEventKind, 0x91,
                                                           zephhost::ButtonParam(5, 1))),
            1);
  EXPECT_TRUE(made_.handler->IsActive()) << "the device's thread only posted the release";
  ASSERT_TRUE(PumpUntil([&] { return !made_.handler->IsActive(); }));
  EXPECT_EQ(g_cursors, kLockedAndBack);
  EXPECT_EQ(mouse_.Unregistered(), std::vector<orn::RegistrationHandle>{registrations[0].handle});
  ASSERT_EQ(mouse_.settleTimes.size(), 2u);
  EXPECT_TRUE(mouse_.settleTimes[1].first);
  EXPECT_EQ(mouse_.settleTimes[1].second, 0u);
  EXPECT_TRUE(WaitForClicks(1, 1));
  EXPECT_EQ(made_.handler->Release(0), 0) << "nothing held";
}

TEST_F(DragLockTest, WithoutADeviceTheNextPressOrTheEndReleases) {
  orn::IHandler* lock = made_.handler;
  EXPECT_EQ(lock->Go(L"", nullptr), 1);
  ASSERT_TRUE(WaitForClicks(1, 0));
  EXPECT_EQ(made_.handler->Release(0x1234), 1) << "another device's release changes nothing";
  EXPECT_TRUE(made_.handler->IsActive());
  EXPECT_EQ(lock->Go(L"", nullptr), 1);
  EXPECT_FALSE(made_.handler->IsActive());
  EXPECT_TRUE(WaitForClicks(1, 1));
  EXPECT_EQ(g_cursors, kLockedAndBack);

  EXPECT_EQ(lock->Go(L"", nullptr), 1);
  made_.macro.reset();
  EXPECT_TRUE(WaitForClicks(2, 2)) << "the handler's end let go";
}

TEST_F(DragLockTest, AFailedRegistrationUndoesEverything) {
  mouse_.refuseCallbacks = true;
  EXPECT_EQ(made_.handler->Go(L"", &trigger_), 0);
  EXPECT_FALSE(made_.handler->IsActive());
  EXPECT_EQ(g_cursors, kLockedAndBack);
  ASSERT_EQ(mouse_.settleTimes.size(), 2u);
  EXPECT_FALSE(mouse_.settleTimes[0].first);
  EXPECT_TRUE(mouse_.settleTimes[1].first);
  EXPECT_TRUE(WaitForClicks(1, 1));
  mouse_.refuseCallbacks = false;
  EXPECT_EQ(made_.handler->Go(L"", &trigger_), 1) << "the next press locks afresh";
  EXPECT_EQ(made_.handler->Release(0x91), 1);
  EXPECT_TRUE(WaitForClicks(2, 2));
}

TEST_F(DragLockTest, TheWaitCursorIsLeftAlone) {
  ShowCursorOf(IDC_WAIT);
  EXPECT_EQ(made_.handler->Go(L"", &trigger_), 1);
  EXPECT_EQ(made_.handler->MatchedCursor(), 13);
  EXPECT_TRUE(g_cursors.empty());
  ASSERT_TRUE(WaitForClicks(1, 0));
  EXPECT_EQ(made_.handler->Release(0), 1);
  EXPECT_TRUE(g_cursors.empty());
  EXPECT_TRUE(WaitForClicks(1, 1));
}

TEST(DragLockCursors, TheStandardCursorsAreToldApartByTheirBits) {
  const struct {
    const wchar_t* id;
    int index;
  } cases[] = {{IDC_ARROW, 1}, {IDC_HAND, 3}, {IDC_IBEAM, 5}, {IDC_NO, 6}, {IDC_WAIT, 13}};
  for (const auto& c : cases) EXPECT_EQ(orn::MatchStandardCursor(LoadCursorW(nullptr, c.id)), c.index) << c.index;
  orn::SetModuleInstance(GetModuleHandleW(nullptr));
  HCURSOR lock = orn::LoadLibraryCursor(orn::kDragLockCursor);
  ASSERT_NE(lock, nullptr);
  EXPECT_EQ(orn::MatchStandardCursor(lock), -1);
  DestroyCursor(lock);
  EXPECT_EQ(orn::MatchStandardCursor(nullptr), -1);
}

}  // namespace
