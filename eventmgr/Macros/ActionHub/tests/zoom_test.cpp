// The zoom records and rules in-process over guiapp copies in front (their
// key, wheel, click and command records) and windows of the test, and the
// zoom keys made by name with the host's recording notification manager.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "ActionHost.h"
#include "ActionHubModule.h"
#include "DesktopKit.h"
#include "FakeServer.h"
#include "GuiApp.h"
#include "MediaInterfaces.h"
#include "RegTree.h"
#include "TestSupport.h"
#include "FakeViewControl.h"
#include "VelmarisCOM.h"
#include "ZoomBtns.h"
#include "ZoomRules.h"
#include "ZoomSupport.h"

using namespace zephtest;
using Keys = std::vector<KeyRecord>;

namespace {

const wchar_t* g_layout = L"00000409";
BOOL WINAPI TestLayout(LPWSTR name) {
  wcscpy(name, g_layout);
  return TRUE;
}

bool g_flip = false;
bool TestFlip() { return g_flip; }

using zephhost::MacroRelease;

class ZoomTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousLayout_ = orn::SetKeyboardLayoutNameSource(&TestLayout);
    g_layout = L"00000409";
    g_flip = false;
    orn::SetFlipViewQuery(&TestFlip);
  }
  void TearDown() override {
    orn::EndZoomSupport();
    orn::SetFlipViewQuery(nullptr);
    orn::SetKeyboardLayoutNameSource(previousLayout_);
  }
  orn::KeyboardLayoutNameSource previousLayout_ = nullptr;
};

TEST_F(ZoomTest, EnglishLayoutsByThePrimaryLanguage) {
  struct Case {
    const wchar_t* layout;
    bool english;
  };
  for (const Case& c : {Case{L"00000409", true}, Case{L"00000809", true}, Case{L"00000407", false},
                        Case{L"nonsense", false}}) {
    g_layout = c.layout;
    orn::StartZoomSupport();
    EXPECT_EQ(orn::ZoomEnglishLayout(), c.english) << c.layout;
    orn::EndZoomSupport();
  }
}

TEST_F(ZoomTest, UnregisteredOfficeProgramStaysUnresolvedAndIsTriedAgain) {
  orn::StartZoomSupport();
  CLSID clsid{};
  EXPECT_FALSE(orn::ZoomOfficeClassId(orn::OfficeProgram::kWord, clsid));
  // Registered later (a program id under the test prefix's classes), the
  // next start resolves it.
  const CLSID made = {0x5a1e0001, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};
  wchar_t text[64] = {};
  StringFromGUID2(made, text, 64);
  RegKeyTreeGuard guard(HKEY_CLASSES_ROOT, L"Word.Application");
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, L"Word.Application\\CLSID", 0, nullptr, 0,
                            KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                 static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
  orn::StartZoomSupport();
  EXPECT_TRUE(orn::ZoomOfficeClassId(orn::OfficeProgram::kWord, clsid));
  EXPECT_TRUE(IsEqualCLSID(clsid, made));
}

TEST_F(ZoomTest, OneRecordPerWindowItsLevelCarriedAndClosedWindowsGone) {
  orn::StartZoomSupport();
  GuiApp first, second;
  ASSERT_TRUE(first.Start(L"medivane.exe"));
  ASSERT_TRUE(second.Start(L"firefox.exe"));
  ASSERT_TRUE(first.Activate());
  orn::CZoomedApp record;
  ASSERT_TRUE(orn::LookupZoomedApp(record));
  EXPECT_EQ(std::wstring(record.m_processName.c_str()), L"medivane.exe");
  EXPECT_EQ(record.m_window, first.Window());
  EXPECT_EQ(record.m_known, 1);
  record.m_zoomLevel = 110;
  orn::WriteBackZoomedApp(record);
  // The support's window adds to the foreground record's level.
  ASSERT_NE(orn::ZoomSupportWindow(), nullptr);
  orn::ZoomSupportWindow()->SendMessageW(orn::CZoomBtnsWnd::kAdjustZoomLevel, 0, 5);
  orn::CZoomedApp again;
  EXPECT_TRUE(orn::LookupZoomedApp(again));
  EXPECT_EQ(again.m_window, first.Window());
  EXPECT_EQ(again.m_zoomLevel, 115);
  EXPECT_EQ(orn::ZoomedAppCount(), 1u);

  first.Stop();
  ASSERT_TRUE(second.Activate());
  orn::CZoomedApp other;
  ASSERT_TRUE(orn::LookupZoomedApp(other));
  EXPECT_EQ(other.m_window, second.Window());
  EXPECT_EQ(orn::ZoomedAppCount(), 1u) << "the closed window's record went";
  // A step's record written back after its window's entry went (a slow
  // slider step outlives the lookup) changes nothing and makes no entry.
  again.m_zoomLevel = 90;
  orn::WriteBackZoomedApp(again);
  EXPECT_EQ(orn::ZoomedAppCount(), 1u);
  orn::CZoomedApp still;
  ASSERT_TRUE(orn::LookupZoomedApp(still));
  EXPECT_EQ(still.m_window, second.Window());
  EXPECT_EQ(still.m_zoomLevel, other.m_zoomLevel);
  orn::EndZoomSupport();
  EXPECT_EQ(orn::ZoomedAppCount(), 0u);
}

// A program the automation-server directory serves (a scripted server
// registered for its executable) is zoomed through its view control alone:
// a step adds its notches to the view value, a reset resets the view, and
// no key or wheel reaches the program.
TEST_F(ZoomTest, AProgramOfTheServerDirectoryIsZoomedThroughItsViewControl) {
  ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
  {
    FakeServerLog log;
    FakeServerSpec spec;
    spec.classId = L"{7E5A0007-0000-4000-8000-0000000000A7}";
    spec.name = L"Viewer";
    spec.applications = {L"zephguiapp.exe"};
    spec.objects = {GuidText(MediaInterfaceId(kMediaViewControl))};
    FakeServer server(spec, log);
    // Held for the run, as the event manager holds it: the directory is
    // read once, half a second after its first reference.
    VelmarisCOMDir::CVelmarisCOM* directory = VelmarisCOMDir::CVelmarisCOM::Construct();
    ASSERT_TRUE(directory);
    ASSERT_TRUE(WaitFor([&] { return directory->IsLoaded(); }));
    orn::StartZoomSupport();
    GuiApp app;
    ASSERT_TRUE(app.Start(L"zephguiapp.exe"));
    ASSERT_TRUE(app.Activate());
    app.DrainKeys();
    orn::ZoomStep(240, nullptr);
    EXPECT_EQ(log.Count("put_ViewValue 2"), 1u) << ::testing::PrintToString(log.Lines());
    orn::ZoomReset();
    EXPECT_EQ(log.Count("ResetView"), 1u) << ::testing::PrintToString(log.Lines());
    EXPECT_EQ(app.DrainKeys(), Keys{});
    ASSERT_TRUE(app.Settle());
    EXPECT_TRUE(app.Messages(WM_MOUSEWHEEL).empty());
    app.Stop();
    VelmarisCOMDir::CVelmarisCOM::Destroy();
  }
  CoUninitialize();
}

// Each program in front gets its own key strokes for a step in and out.
TEST_F(ZoomTest, StepsByTheProgramsName) {
  orn::StartZoomSupport();
  struct Case {
    const wchar_t* program;
    Keys in, out;
  };
  const Case cases[] = {
      {L"medivane.exe", Keys{Down(VK_CONTROL)} + Tap('I') + Keys{Up(VK_CONTROL)},
       Keys{Down(VK_CONTROL)} + Tap('O') + Keys{Up(VK_CONTROL)}},
      {L"firefox.exe", Keys{Down(VK_CONTROL)} + Tap(VK_OEM_PLUS) + Keys{Up(VK_CONTROL)},
       Keys{Down(VK_CONTROL)} + Tap(VK_OEM_MINUS) + Keys{Up(VK_CONTROL)}},
      {L"opera.exe", Tap(VK_ADD), Tap(VK_SUBTRACT)},
      {L"bridge.exe", Tap(VK_RIGHT), Tap(VK_LEFT)},
  };
  for (const Case& c : cases) {
    GuiApp app;
    ASSERT_TRUE(app.Start(c.program));
    ASSERT_TRUE(app.Activate());
    app.DrainKeys();
    orn::ZoomStep(120, nullptr);
    EXPECT_EQ(app.DrainKeys(), c.in) << c.program << ": " << Describe(app.Keys());
    orn::ZoomStep(-120, nullptr);
    EXPECT_EQ(app.DrainKeys(), c.out) << c.program << ": " << Describe(app.Keys());
    EXPECT_EQ(orn::QueryZoomPercent(), 0);
  }
}

// An unknown program gets Ctrl with the wheel; with a target window the
// wheel is posted to it with MK_CONTROL and no real Ctrl; the open flip
// view only sends the wheel, without a record.
TEST_F(ZoomTest, TheWheelWithCtrlTargetedOrInjected) {
  orn::StartZoomSupport();
  GuiApp app;
  ASSERT_TRUE(app.Start(L"zephguiapp.exe"));
  ASSERT_TRUE(app.Activate());
  RECT rect{};
  GetWindowRect(app.Window(), &rect);
  SetCursorPos((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
  app.DrainKeys();

  orn::ZoomStep(360, app.Window());
  ASSERT_TRUE(app.Settle());
  auto wheels = app.Messages(WM_MOUSEWHEEL);
  ASSERT_EQ(wheels.size(), 1u);
  EXPECT_EQ(LOWORD(wheels[0].wParam), MK_CONTROL);
  EXPECT_EQ(static_cast<short>(HIWORD(wheels[0].wParam)), 360);
  EXPECT_EQ(static_cast<short>(LOWORD(wheels[0].lParam)), (rect.left + rect.right) / 2);
  EXPECT_EQ(orn::QueryZoomPercent(), 0) << "an unknown program's marker is -1 only for known names";
  // The sequence around the posted wheel: the presser's Ctrl, then Shift.
  const Keys around = Keys{Down(VK_CONTROL), Up(VK_CONTROL)} + Tap(VK_SHIFT);
  EXPECT_EQ(app.DrainKeys(), around) << Describe(app.Keys());

  orn::EndZoomSupport();
  orn::StartZoomSupport();
  g_flip = true;
  orn::ZoomStep(-120, app.Window());
  ASSERT_TRUE(app.Settle());
  wheels = app.Messages(WM_MOUSEWHEEL);
  ASSERT_EQ(wheels.size(), 2u);
  EXPECT_EQ(static_cast<short>(HIWORD(wheels[1].wParam)), -120);
  EXPECT_EQ(orn::ZoomedAppCount(), 0u) << "the flip view's step looks nothing up";
  EXPECT_EQ(app.DrainKeys(), Keys{});
}

TEST_F(ZoomTest, PhotoOrganizerSliderOutsideEnglishLayouts) {
  g_layout = L"00000407";
  orn::StartZoomSupport();
  GuiApp app;
  ASSERT_TRUE(app.Start(L"photoshopalbum.exe", {L"--window", L"ZephGuiApp", L"--rect", L"40,40,400,200", L"--child",
                                                 L"ZephSlider", L"--title", L"desktop.thumbnail.size.slider",
                                                 L"--rect", L"10,10,250,20"}));
  ASSERT_TRUE(app.Activate());
  RECT slider{};
  GetWindowRect(app.Window(1), &slider);
  const LONG w = slider.right - slider.left;
  const LONG span = w * 120 / 125 + 5;

  orn::ZoomStep(120, nullptr);  // from 0 in: 120, the slider's right end
  orn::CZoomedApp record;
  orn::LookupZoomedApp(record);
  EXPECT_EQ(record.m_zoomLevel, 120);
  orn::ZoomStep(120, nullptr);  // would leave 80..120: nothing
  orn::LookupZoomedApp(record);
  EXPECT_EQ(record.m_zoomLevel, 120);
  orn::ZoomStep(-120, nullptr);  // from 120 a notch out counts three
  orn::LookupZoomedApp(record);
  EXPECT_EQ(record.m_zoomLevel, 117);
  ASSERT_TRUE(app.Settle(1));
  const auto downs = app.Messages(WM_LBUTTONDOWN);
  ASSERT_EQ(downs.size(), 2u);
  EXPECT_EQ(downs[0].window, 1);
  EXPECT_EQ(LOWORD(downs[0].lParam), span * 40 / 40);
  EXPECT_EQ(LOWORD(downs[1].lParam), span * 37 / 40);
  EXPECT_EQ(app.Messages(WM_LBUTTONUP).size(), 2u);
  EXPECT_EQ(app.DrainKeys(), Keys{});

  // A new window's first step out lands at 80.
  orn::EndZoomSupport();
  orn::StartZoomSupport();
  orn::ZoomStep(-120, nullptr);
  orn::LookupZoomedApp(record);
  EXPECT_EQ(record.m_zoomLevel, 80);
}

TEST_F(ZoomTest, ResetsByTheProgramsName) {
  orn::StartZoomSupport();
  {
    GuiApp app;
    ASSERT_TRUE(app.Start(L"paint shop pro x.exe"));
    ASSERT_TRUE(app.Activate());
    orn::ZoomReset();
    ASSERT_TRUE(app.Settle());
    const auto commands = app.Messages(WM_COMMAND);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].wParam, 32775u);
    EXPECT_EQ(commands[0].lParam, 0);
  }
  {
    GuiApp app;
    ASSERT_TRUE(app.Start(L"medivane.exe"));
    ASSERT_TRUE(app.Activate());
    app.DrainKeys();
    orn::ZoomReset();
    EXPECT_EQ(app.DrainKeys(), Keys{Down(VK_CONTROL)} + Tap('F') + Keys{Up(VK_CONTROL)});
  }
  {
    // A step rule but no reset rule.
    GuiApp app;
    ASSERT_TRUE(app.Start(L"bridge.exe"));
    ASSERT_TRUE(app.Activate());
    app.DrainKeys();
    orn::ZoomReset();
    EXPECT_EQ(app.DrainKeys(), Keys{});
  }
}

// The zoom keys made by name: steps per press, the reset, and the level
// 500 ms after the last release.
class ZoomBtnsTest : public ZoomTest {
 protected:
  void SetUp() override {
    ZoomTest::SetUp();
    keyboard_.host = &host_;
    host_.AddDevice(&keyboard_);
    trigger_.SetContext(&host_, &keyboard_);
    made_.reset(orn::CreateMacroByName(L"ZoomBtns"));
    keys_ = dynamic_cast<orn::CHandlerZoomBtns*>(made_.get());
    ASSERT_NE(keys_, nullptr);
    ASSERT_TRUE(app_.Start(L"zephguiapp.exe"));
    ASSERT_TRUE(app_.Activate());
  }
  void TearDown() override {
    made_.reset();
    ZoomTest::TearDown();
  }
  std::wstring Target() const { return std::to_wstring(reinterpret_cast<INT_PTR>(app_.Window())); }

  zephhost::FakeEventMgr host_{TestDir()};
  zephhost::FakeKeyboardDevice keyboard_{0x55};
  zephhost::FakeTrigger trigger_{&keyboard_};
  std::unique_ptr<orn::IMacro, MacroRelease> made_;
  orn::CHandlerZoomBtns* keys_ = nullptr;
  GuiApp app_;
};

TEST_F(ZoomBtnsTest, StepsPerPressAndOneLevelAfterTheLastRelease) {
  CStdStr<wchar_t> text;
  keys_->GetClassString(text);
  EXPECT_EQ(std::wstring(text.c_str()), L"Class=\"ZoomBtns\"  ");
  ASSERT_TRUE(orn::CHandlerZoomBtns::HasStateTimer());
  keys_->SetActionName(3);
  EXPECT_EQ(keys_->Go(Target().c_str(), &trigger_), 1);
  EXPECT_EQ(keys_->Stop(L"", &trigger_, 0), 1);
  EXPECT_EQ(keys_->Go(Target().c_str(), &trigger_), 1);
  EXPECT_EQ(keys_->Stop(L"", &trigger_, 0), 1);
  const double released = PreciseMs();
  ASSERT_TRUE(app_.Settle());
  const auto wheels = app_.Messages(WM_MOUSEWHEEL);
  ASSERT_EQ(wheels.size(), 2u);
  EXPECT_EQ(static_cast<short>(HIWORD(wheels[0].wParam)), 360);

  ASSERT_TRUE(PumpUntil([&] { return !host_.notifications.received.empty(); }));
  EXPECT_GE(PreciseMs() - released, 450.0);
  ASSERT_EQ(host_.notifications.received.size(), 1u) << "one level for the run of presses";
  const auto& level = host_.notifications.received[0];
  EXPECT_TRUE(level.information);
  EXPECT_EQ(level.kind, 13);
  EXPECT_EQ(level.type, 1) << "a zoom level, not a volume";
  EXPECT_EQ(level.value, 0);
  EXPECT_EQ(level.duration, 2000);
  EXPECT_EQ(level.device, 0x55u);
}

// A step waiting on a slow program holds the step's busy flag; zoom keys
// made meanwhile clear it first, so that their press steps. The press comes
// while the first step reads the program's value, while it puts the new
// one, or after it: each time the program ends two notches in, and the
// press does not wait for the program.
zephtest::FakeViewControl* g_slowView = nullptr;
IVelmarisViewControl* SlowViewOf(const CStdStr<wchar_t>&) { return g_slowView; }

TEST_F(ZoomBtnsTest, KeysMadeWhileAStepWaitsOnItsProgramStillStep) {
  enum class When { Reading, Putting, Done };
  const struct {
    When when;
    const char* name;
  } cases[] = {{When::Reading, "while the first step reads"},
               {When::Putting, "while the first step puts"},
               {When::Done, "after the first step"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    zephtest::FakeViewControl view;
    g_slowView = &view;
    orn::SetViewControlSource(&SlowViewOf);
    if (c.when == When::Reading) ResetEvent(view.gate);
    if (c.when == When::Putting) ResetEvent(view.putGate);
    auto step = [](void*) -> DWORD {
      orn::ZoomStep(120, nullptr);
      return 0;
    };
    HANDLE waiting = CreateThread(nullptr, 0, step, nullptr, 0, nullptr);
    ASSERT_NE(waiting, nullptr);
    if (c.when == When::Reading)
      ASSERT_EQ(WaitForSingleObject(view.entered, kLongWaitMs), WAIT_OBJECT_0) << "the first step reads the view";
    if (c.when == When::Putting)
      ASSERT_EQ(WaitForSingleObject(view.putEntered, kLongWaitMs), WAIT_OBJECT_0) << "the first step puts";
    if (c.when == When::Done) ASSERT_EQ(WaitForSingleObject(waiting, kLongWaitMs), WAIT_OBJECT_0);
    std::unique_ptr<orn::IMacro, MacroRelease> later(orn::CreateMacroByName(L"ZoomBtns"));
    auto* keys = dynamic_cast<orn::CHandlerZoomBtns*>(later.get());
    ASSERT_NE(keys, nullptr);
    struct Press {
      orn::CHandlerZoomBtns* keys;
      zephhost::FakeTrigger* trigger;
    } press{keys, &trigger_};
    HANDLE pressing = CreateThread(
        nullptr, 0,
        [](void* p) -> DWORD {
          auto* press = static_cast<Press*>(p);
          return static_cast<DWORD>(press->keys->Go(L"0", press->trigger));
        },
        &press, 0, nullptr);
    ASSERT_NE(pressing, nullptr);
    EXPECT_EQ(WaitForSingleObject(pressing, kLongWaitMs), WAIT_OBJECT_0)
        << "the press waits while the program holds the first step";
    SetEvent(view.gate);
    SetEvent(view.putGate);
    for (HANDLE thread : {waiting, pressing}) {
      EXPECT_EQ(WaitForSingleObject(thread, kLongWaitMs), WAIT_OBJECT_0);
      CloseHandle(thread);
    }
    EXPECT_EQ(view.Current(), 2) << "changes: " << ::testing::PrintToString(view.Changes());
    later.reset();
    orn::SetViewControlSource(nullptr);
    g_slowView = nullptr;
  }
}

TEST_F(ZoomBtnsTest, AResetPressShowsNoLevelAndZeroTargetsNothing) {
  app_.DrainKeys();
  keys_->SetActionName(0);
  EXPECT_EQ(keys_->Go(nullptr, &trigger_), 1);
  EXPECT_EQ(keys_->Stop(L"", &trigger_, 0), 1);
  keys_->SetActionName(-1);
  // "0": a step without target, the wheel injected with Ctrl held.
  EXPECT_EQ(keys_->Go(L"0", &trigger_), 1);
  const Keys keys = app_.DrainKeys();
  ASSERT_FALSE(keys.empty());
  EXPECT_EQ(keys.front(), Down(VK_CONTROL)) << Describe(keys);
  // Only the stepping press's release gives a level.
  EXPECT_EQ(keys_->Stop(L"", &trigger_, 0), 1);
  ASSERT_TRUE(PumpUntil([&] { return !host_.notifications.received.empty(); }));
  EXPECT_EQ(host_.notifications.received.size(), 1u);
}

// The device goes within the 500 ms after the release: the level is shown
// for nobody; its trigger is not asked for the device again.
TEST_F(ZoomBtnsTest, ADeviceThatWentBeforeTheLevelGetsNone) {
  zephhost::FakeKeyboardDevice other{0x66};
  other.host = &host_;
  host_.AddDevice(&other);
  zephhost::FakeTrigger trigger{&other};
  trigger.SetContext(&host_, &other);
  keys_->SetActionName(1);
  EXPECT_EQ(keys_->Go(Target().c_str(), &trigger), 1);
  EXPECT_EQ(keys_->Stop(L"", &trigger, 0), 1);
  host_.ForgetDevice(&other);
  EXPECT_FALSE(PumpUntil([&] { return !host_.notifications.received.empty(); }, 800));
}

TEST_F(ZoomBtnsTest, WithoutTheTimerReleasesShowNothing) {
  // Another zoom-capable handler started the support first: the second
  // keys' handler has no timer (kept as the rules have it).
  std::unique_ptr<orn::IMacro, MacroRelease> second(orn::CreateMacroByName(L"ZoomBtns"));
  made_.reset();  // ends the support and deletes the timer
  EXPECT_FALSE(orn::CHandlerZoomBtns::HasStateTimer());
  auto* keys = dynamic_cast<orn::CHandlerZoomBtns*>(second.get());
  keys->SetActionName(1);
  keys->Go(Target().c_str(), &trigger_);
  keys->Stop(L"", &trigger_, 0);
  EXPECT_FALSE(PumpUntil([&] { return !host_.notifications.received.empty(); }, 800));
}

}  // namespace
