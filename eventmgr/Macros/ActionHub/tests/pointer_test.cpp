// The pointer-resolution switcher, the wheel-mode and resolution handlers
// in-process (their panels from the library's templates linked in, under
// the desktop) over recording pointing devices of the test host.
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
#include "PanelOwner.h"
#include "PowerHandlers.h"
#include "TestSupport.h"
#include "WheelModes.h"

using namespace zephtest;
using zephhost::FakeEventMgr;

namespace {

struct MacroRelease {
  void operator()(orn::IMacro* m) const { m->Release(); }
};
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
    // for the whole program.
    host_ = new FakeEventMgr(TestDir());
  }
  static void TearDownTestSuite() {
    delete host_;
    host_ = nullptr;
  }
  void SetUp() override {
    mouse_.host = host_;
    host_->AddDevice(&mouse_);
    trigger_.SetContext(host_, &mouse_);
  }
  void TearDown() override { host_->ForgetDevice(&mouse_); }

  static inline FakeEventMgr* host_ = nullptr;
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
  PanelOwner owner;
  ASSERT_GT(made.handler->CreateConfigWindow(&owner, 4, 6), 0);
  HWND panel = made.handler->GetConfigWindow()->GetSafeHwnd();
  ASSERT_TRUE(panel);
  EXPECT_EQ(Title(panel), L"Pointer resolution");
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
  PanelOwner owner;
  ASSERT_GT(made.handler->CreateConfigWindowEx(&owner, 0, 0, &mouse_), 0);
  HWND panel = made.handler->GetConfigWindow()->GetSafeHwnd();
  ASSERT_TRUE(panel);
  EXPECT_EQ(Title(panel), L"Wheel mode");
  for (int id : {17031, 17032, 17045, 17027})
    EXPECT_EQ(IsDlgButtonChecked(panel, id), id == 17045 ? BST_CHECKED : BST_UNCHECKED) << id;
  HWND slider = GetDlgItem(panel, 17013);
  EXPECT_EQ(SendMessageW(slider, TBM_GETPOS, 0, 0), 10);
  EXPECT_EQ(SendMessageW(slider, TBM_GETRANGEMAX, 0, 0), 100);

  SendMessageW(GetDlgItem(panel, 17032), BM_CLICK, 0, 0);
  EXPECT_EQ(Param(made.handler, L"EnabledShiftwellMode"), L"2");
  EXPECT_TRUE(mouse_.wheelRecords.empty()) << "no press has brought a device yet";

  made.handler->Go(L"press", &trigger_);
  mouse_.wheelRecords.clear();
  SendMessageW(GetDlgItem(panel, 17031), BM_CLICK, 0, 0);
  SendMessageW(GetDlgItem(panel, 17027), BM_CLICK, 0, 0);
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
  EXPECT_EQ(made.handler->CreateConfigWindowEx(&owner, 0, 0, &mouse_), 0);
  EXPECT_EQ(made.handler->CreateConfigWindow(&owner, 0, 0), 0);
}

TEST_F(ShiftwellTest, PanelTwoOnAnAirMouseTogglesInertia) {
  mouse_.airCapable = true;
  auto made = Make<orn::CHandlerShiftwell>(L"Shiftwell");
  made.handler->SetParam(L"AutoGlideAtHighSpeed", L"0");
  made.handler->SetParam(L"EnabledShiftwellMode", L"2");
  made.handler->Go(L"press", &trigger_);
  mouse_.wheelRecords.clear();
  PanelOwner owner;
  ASSERT_GT(made.handler->CreateConfigWindowEx(&owner, 0, 0, &mouse_), 0);
  HWND panel = made.handler->GetConfigWindow()->GetSafeHwnd();
  EXPECT_EQ(Title(panel), L"Wheel mode");
  HWND box = GetDlgItem(panel, 17079);
  ASSERT_TRUE(box);
  EXPECT_EQ(IsDlgButtonChecked(panel, 17079), BST_CHECKED);
  SendMessageW(box, BM_CLICK, 0, 0);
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

}  // namespace
