// The cruise-control handler of ActionHub.dll, made by name in the test
// host and pressed through a fake trigger and pointing device: the wheel
// notches it injects move Wine's notepad (its first visible line read
// across) and reach guiapp's copies; the test plays the device layer by
// posting the device-button message to the window it registered.
#include <gtest/gtest.h>

#include <commctrl.h>

#include <fstream>
#include <string>

#include "ActionHost.h"
#include "DesktopKit.h"
#include "GuiApp.h"
#include "PanelOwner.h"
#include "StdStrUtil.h"
#include "TestSupport.h"
#include "RealInput.h"

namespace {

using zephhost::FakeEventMgr;
using zephhost::FakePointingDevice;
using zephhost::FakeTrigger;
using zephtest::GuiApp;

constexpr UINT kDeviceButton = WM_USER + 110;

// Wine's notepad over a text of many lines, in front with the cursor on it.
class Notepad {
 public:
  bool Start(const std::wstring& folder) {
    const std::wstring file = folder + L"lines.txt";
    {
      std::ofstream out(file.c_str(), std::ios::binary);
      for (int i = 0; i < 400; ++i) out << "line " << i << "\r\n";
    }
    wchar_t system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    const std::wstring program = std::wstring(system) + L"\\notepad.exe";
    if (!child_.Start(program, L"notepad.exe \"" + file + L"\"")) return false;
    if (!zephtest::WaitFor([&] {
          for (HWND w : zephtest::TopLevelWindows(child_.Pid()))
            if ((edit_ = FindWindowExW(w, nullptr, L"Edit", nullptr))) {
              main_ = w;
              return true;
            }
          return false;
        }))
      return false;
    return Front();
  }
  bool Front() {
    SetForegroundWindow(main_);
    RECT r{};
    GetWindowRect(edit_, &r);
    SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    return zephtest::WaitFor([&] { return GetForegroundWindow() == main_; });
  }
  int FirstLine() const {
    return static_cast<int>(zephtest::SendAndWait(edit_, EM_GETFIRSTVISIBLELINE).value_or(0));
  }
  void ScrollTo(int line) {
    SendMessageW(edit_, EM_LINESCROLL, 0, line - FirstLine());
  }
  ~Notepad() { child_.Kill(); }

 private:
  zephtest::ChildProcess child_;
  HWND main_ = nullptr, edit_ = nullptr;
};

class CruiseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host_.LoadMacroDll(L"ActionHub"));
    device_ = new FakePointingDevice(0x4711);
    host_.AddDevice(device_);
    trigger_ = new FakeTrigger(device_);
    handler_ = Make();
    ASSERT_TRUE(handler_);
  }
  void TearDown() override {
    if (handler_) handler_->Release();
    trigger_->Release();
    host_.ForgetDevice(device_);
    device_->Release();
  }
  orn::IHandler* Make() {
    auto* handler = dynamic_cast<orn::IHandler*>(host_.CreateMacro(L"Cruise"));
    if (handler) handler->SetContext(&host_, nullptr);
    return handler;
  }
  void Set(const wchar_t* name, const wchar_t* value) { handler_->SetParam(name, value); }
  HWND CruiseWindow() const { return FindWindowW(L"QvBrantorCruiseWindow", L"QvBrantorCruiseWindow"); }
  // The run has ended as every end of a run must leave it.
  void ExpectEnded(orn::RegistrationHandle handle) {
    EXPECT_FALSE(IsWindowVisible(CruiseWindow()));
    ASSERT_FALSE(device_->settleTimes.empty());
    EXPECT_EQ(device_->settleTimes.back(), std::make_pair(true, DWORD{0}));
    ASSERT_FALSE(device_->unregistered.empty());
    EXPECT_EQ(device_->unregistered.back(), handle);
  }

  zephtest::TempDir temp_;
  FakeEventMgr host_{zephtest::TestDir()};
  FakePointingDevice* device_ = nullptr;
  FakeTrigger* trigger_ = nullptr;
  orn::IHandler* handler_ = nullptr;
};

TEST_F(CruiseTest, ScrollsNotepadUntilTheDeviceReportsAButton) {
  Notepad notepad;
  ASSERT_TRUE(notepad.Start(temp_.Path()));
  CStdStr<wchar_t> text;
  handler_->GetClassString(text);
  EXPECT_EQ(text, L"Class=\"cruise\"  ");
  Set(L"ElapseTime", L"50");

  // Down: the first visible line grows, a notch at once and then per tick.
  const DWORD before = GetTickCount();
  ASSERT_EQ(handler_->Go(L"", trigger_), 1);
  ASSERT_EQ(device_->buttonMessages.size(), 1u);
  const zephhost::NotificationRegistration& r = device_->buttonMessages[0];
  EXPECT_EQ(r.button, 0);
  EXPECT_EQ(r.state, 3);
  EXPECT_EQ(r.window, CruiseWindow());
  EXPECT_EQ(r.message, kDeviceButton);
  EXPECT_EQ(r.flags, 0x10000u);
  EXPECT_TRUE(r.special);
  ASSERT_FALSE(device_->settleTimes.empty());
  EXPECT_FALSE(device_->settleTimes[0].first);
  EXPECT_GE(device_->settleTimes[0].second, before);
  EXPECT_TRUE(IsWindowVisible(CruiseWindow()));
  EXPECT_TRUE(zephtest::PumpUntil([&] { return notepad.FirstLine() > 0; }));
  const int first = notepad.FirstLine();
  EXPECT_TRUE(zephtest::PumpUntil([&] { return notepad.FirstLine() > first; }));

  // The device layer reports a button: the run ends, nothing scrolls on.
  PostMessageW(r.window, kDeviceButton, 0, 0);
  ASSERT_TRUE(zephtest::PumpUntil([&] { return !device_->unregistered.empty(); }));
  ExpectEnded(r.handle);
  zephtest::PumpUntil([] { return false; }, 400);  // eight periods
  const int stopped = notepad.FirstLine();
  zephtest::PumpUntil([] { return false; }, 400);
  EXPECT_EQ(notepad.FirstLine(), stopped);

  // Up, ended by the host's Stop; then by Cancel.
  notepad.ScrollTo(200);
  ASSERT_TRUE(notepad.Front());
  Set(L"Up", L"1");
  ASSERT_EQ(handler_->Go(L"", trigger_), 1);
  EXPECT_TRUE(zephtest::PumpUntil([&] { return notepad.FirstLine() < 190; }));
  EXPECT_EQ(handler_->Stop(L"", trigger_, 0), 1);
  ExpectEnded(device_->buttonMessages.back().handle);
  ASSERT_TRUE(notepad.Front());
  ASSERT_EQ(handler_->Go(L"", trigger_), 1);
  handler_->Cancel(trigger_);
  ExpectEnded(device_->buttonMessages.back().handle);
}

TEST_F(CruiseTest, ExcludedPrograms) {
  Notepad notepad;
  ASSERT_TRUE(notepad.Start(temp_.Path()));
  notepad.ScrollTo(100);
  Set(L"ExcludedApps", L"notepad;calculator");
  ASSERT_TRUE(notepad.Front());
  EXPECT_EQ(handler_->Go(L"", trigger_), 0);
  ASSERT_EQ(device_->buttonMessages.size(), 1u);
  ExpectEnded(device_->buttonMessages[0].handle);
  EXPECT_EQ(notepad.FirstLine(), 100);

  struct Case {
    const wchar_t* program;
    const wchar_t* excluded;
    int answer;
  };
  const Case cases[] = {
      {L"calc.exe", L"notepad;calculator", 0},
      {L"notepad2.exe", L"notepad;calculator", 1},
      {L"notepad2.exe", L"NOTEPAD2", 1},
  };
  for (const Case& c : cases) {
    GuiApp app;
    ASSERT_TRUE(app.Start(c.program, {L"--window", L"ScrCruise", L"--rect", L"200,200,300,200"}));
    ASSERT_TRUE(app.Activate());
    SetCursorPos(350, 300);
    Set(L"ExcludedApps", c.excluded);
    const size_t registered = device_->buttonMessages.size();
    EXPECT_EQ(handler_->Go(L"", trigger_), c.answer) << zephtest::Narrow(c.program);
    ASSERT_EQ(device_->buttonMessages.size(), registered + 1);
    if (c.answer) {
      EXPECT_TRUE(zephtest::PumpUntil([&] { return !app.Messages(WM_MOUSEWHEEL).empty(); }));
      handler_->Stop(L"", trigger_, 0);
    } else {
      ASSERT_TRUE(app.Settle());
      EXPECT_TRUE(app.Messages(WM_MOUSEWHEEL).empty());
    }
    ExpectEnded(device_->buttonMessages.back().handle);
  }
}

TEST_F(CruiseTest, RefusedPresses) {
  GuiApp app;
  ASSERT_TRUE(app.Start(L"notepad2.exe", {L"--window", L"ScrCruise", L"--rect", L"200,200,300,200"}));
  ASSERT_TRUE(app.Activate());
  SetCursorPos(350, 300);

  // No device: nothing is touched.
  FakeTrigger* bare = new FakeTrigger(nullptr);
  EXPECT_EQ(handler_->Go(L"", bare), 0);
  EXPECT_EQ(handler_->Go(L"", nullptr), 0);
  bare->Release();
  EXPECT_TRUE(device_->settleTimes.empty());

  // A second cruise handler while the first one runs.
  ASSERT_EQ(handler_->Go(L"", trigger_), 1);
  orn::IHandler* second = Make();
  ASSERT_TRUE(second);
  const size_t registered = device_->buttonMessages.size();
  EXPECT_EQ(second->Go(L"", trigger_), 0);
  EXPECT_EQ(device_->buttonMessages.size(), registered);  // nothing registered
  EXPECT_EQ(device_->settleTimes.back(), std::make_pair(true, DWORD{0}));
  EXPECT_TRUE(IsWindowVisible(CruiseWindow()));            // the first run goes on
  EXPECT_EQ(handler_->Go(L"", trigger_), 0);                // and is not started twice
  second->Release();
  EXPECT_TRUE(IsWindow(CruiseWindow()));  // the shared window stays with the first handler
  handler_->Stop(L"", trigger_, 0);
  ExpectEnded(device_->buttonMessages.back().handle);
  // Escape on the window ends a run too.
  ASSERT_EQ(handler_->Go(L"", trigger_), 1);
  SendMessageW(CruiseWindow(), WM_CHAR, VK_ESCAPE, 0);
  ExpectEnded(device_->buttonMessages.back().handle);
}

TEST_F(CruiseTest, SettingsPanel) {
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_BAR_CLASSES};
  InitCommonControlsEx(&controls);
  PanelOwner owner;
  const int height = handler_->CreateConfigWindow(&owner, 4, 6);
  ASSERT_GT(height, 0);
  HWND panel = handler_->GetConfigWindow()->GetSafeHwnd();
  ASSERT_TRUE(panel);
  EXPECT_TRUE(IsWindowVisible(panel));
  wchar_t title[64] = {};
  GetWindowTextW(panel, title, 64);
  EXPECT_STREQ(title, L"Cruise control");
  HWND slider = GetDlgItem(panel, 17077);
  ASSERT_TRUE(slider);
  EXPECT_EQ(SendMessageW(slider, TBM_GETPOS, 0, 0), 175);  // "ElapseTime" 75
  EXPECT_EQ(SendMessageW(slider, TBM_GETRANGEMIN, 0, 0), 50);
  EXPECT_EQ(SendMessageW(slider, TBM_GETRANGEMAX, 0, 0), 200);
  EXPECT_EQ(IsDlgButtonChecked(panel, 17014), BST_CHECKED);

  // The slider's left end, as the user's Home key puts it there.
  SetForegroundWindow(owner.GetSafeHwnd());
  SetFocus(slider);
  ASSERT_TRUE(zephtest::PumpUntil([&] { return GetFocus() == slider; }));
  zephtest::PressKey(VK_HOME);
  ASSERT_TRUE(zephtest::PumpUntil([&] {
    CStdStr<wchar_t> value;
    handler_->GetParam(L"ElapseTime", value);
    return value == L"200";
  }));
  EXPECT_EQ(SendMessageW(slider, TBM_GETPOS, 0, 0), 50);

  // Medium acceleration.
  ASSERT_TRUE(zephtest::ClickAndHandle(panel, 17016));
  CStdStr<wchar_t> acceleration;
  handler_->GetParam(L"Acceleration", acceleration);
  EXPECT_EQ(acceleration, L"2");
  EXPECT_EQ(IsDlgButtonChecked(panel, 17014), BST_UNCHECKED);

  EXPECT_EQ(handler_->DestroyConfigWindow(), 1);
  EXPECT_FALSE(IsWindow(panel));

  // Opened again with an acceleration out of range: "None" is checked.
  handler_->SetParam(L"Acceleration", L"7");
  handler_->SetParam(L"ElapseTime", L"120");
  ASSERT_GT(handler_->CreateConfigWindow(&owner, 0, 0), 0);
  panel = handler_->GetConfigWindow()->GetSafeHwnd();
  EXPECT_EQ(IsDlgButtonChecked(panel, 17014), BST_CHECKED);
  EXPECT_EQ(SendMessageW(GetDlgItem(panel, 17077), TBM_GETPOS, 0, 0), 130);
  handler_->DestroyConfigWindow();
}

TEST(StdStrUtilTest, Replace) {
  struct Case {
    const wchar_t* text;
    const wchar_t* needle;
    const wchar_t* replacement;
    int count;
    const wchar_t* result;
  };
  const Case cases[] = {
      {L"a.exe.exe", L".exe", nullptr, 2, L"a"},
      {L"a.exe.exe", L"", nullptr, 0, L"a.exe.exe"},
      {L"a.exe.exe", nullptr, L"x", 0, L"a.exe.exe"},
      {L"aaa", L"a", L"aa", 3, L"aaaaaa"},  // searching goes on after each replacement
      {L"abcabc", L"bc", L"-", 2, L"a-a-"},
      {L"", L"x", L"y", 0, L""},
      {L"notepad", L"notepad2", L"", 0, L"notepad"},
      {L"xx", L"xx", L"", 1, L""},
  };
  for (const Case& c : cases) {
    CStdStr<wchar_t> text = c.text;
    EXPECT_EQ(orn::StdStrReplace(text, c.needle, c.replacement), c.count) << zephtest::Narrow(c.text);
    EXPECT_EQ(text, c.result) << zephtest::Narrow(c.text);
  }
  CStdStr<wchar_t> name = L"NotePad.EXE";
  EXPECT_EQ(orn::StdStrMakeLower(name), L"notepad.exe");
}

}  // namespace
