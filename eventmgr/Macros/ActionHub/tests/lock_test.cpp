// The lock-key notice and beep, Scroll Lock, the workstation lock, the
// F-Lock notice and the screen saver, made in-process with a fake trigger
// and read at the on-screen display's state, the desktop's key hook and the
// recording seams; and the Caps Lock notice end to end: a key typed on the
// desktop, the real OrnMon.dll listener, the lock-key trigger, the notice
// on screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ActionHost.h"
#include "ActionHubModule.h"
#include "DesktopKit.h"
#include "Dib.h"
#include "GlobalOsd.h"
#include "InputSimulators.h"
#include "KeyHook.h"
#include "KeyObserver.h"
#include "LockHandlers.h"
#include "TestSupport.h"
#include "WindowPixels.h"

using namespace zephtest;
using orn::GetGlobalOsd;
using zephhost::FakeEventMgr;
using zephhost::FakeKeyboardDevice;
using zephhost::FakePointingDevice;
using zephhost::FakeTrigger;

namespace {

const char kStrings[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<Strings>
  <String Id="HELP_LOCK_CAPS_ON">Caps Lock is on</String>
  <String Id="HELP_LOCK_CAPS_OFF">Caps Lock is off</String>
  <String Id="HELP_LOCK_NUMS_ON">Num Lock is on</String>
  <String Id="HELP_LOCK_NUMS_OFF">Num Lock is off</String>
  <String Id="HELP_LOCK_SCROLL_ON">Scroll Lock is on</String>
  <String Id="HELP_LOCK_SCROLL_OFF">Scroll Lock is off</String>
</Strings>
)";

HWND OsdWindow() { return FindWindowW(orn::kOsdWindowClass, orn::kOsdWindowClass); }
bool Shown() {
  HWND window = OsdWindow();
  return window && IsWindowVisible(window);
}

std::vector<UINT> g_beeps;
BOOL WINAPI RecordBeep(UINT type) {
  g_beeps.push_back(type);
  return TRUE;
}
struct Posted {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};
std::vector<Posted> g_posts;
BOOL WINAPI RecordPost(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  g_posts.push_back({window, message, wParam, lParam});
  return TRUE;
}
int g_locks = 0;
BOOL WINAPI RecordLock() {
  ++g_locks;
  return TRUE;
}

std::wstring Param(orn::IXMLSaved* handler, const wchar_t* name) {
  CStdStr<wchar_t> value;
  handler->GetParam(name, value);
  return value.c_str();
}

// The event manager in this process: objects come from the library's core
// linked into the test, so that the display's state can be read.
class CoreHost : public FakeEventMgr {
 public:
  using FakeEventMgr::FakeEventMgr;
  orn::IMacro* CreateMacro(const wchar_t* className) override { return orn::CreateMacroByName(className); }
};

class LockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Pictures for the Caps Lock notice: red on, blue off.
    CreateDirectoryW(Images().c_str(), nullptr);
    const std::wstring fixtures = TestDir() + L"tarvosd_fixtures\\";
    CopyFileW((fixtures + L"picture.png").c_str(), (Images() + L"caps-lock_on.png").c_str(), FALSE);
    CopyFileW((fixtures + L"picture_blue.png").c_str(), (Images() + L"caps-lock_off.png").c_str(), FALSE);
    TDib::SetImagesDir(Images().c_str());
    ASSERT_TRUE(WriteFileBytes(dir_.Path() + L"strings.xml", kStrings));
    ASSERT_TRUE(WriteFileBytes(dir_.Path() + L"Velmaris.xml", "<Configuration/>"));
    ASSERT_TRUE(host_.SetConfiguration(dir_.Path() + L"Velmaris.xml"));
    orn::GetXMLParser()->SetCustomizationFile((TestDir() + L"Macros\\ActionHub.xml").c_str(), nullptr);
    orn::CHandlerLockNotification::ResetSharedStateForTests();
    orn::CHandlerLockBeep::ResetSharedStateForTests();
    orn::SetBeeper(&RecordBeep);
    orn::SetDesktopPoster(&RecordPost);
    g_beeps.clear();
    g_posts.clear();
    trigger_.SetContext(&host_, &keyboard_);
  }
  void TearDown() override {
    for (orn::IMacro* made : made_) made->Release();
    orn::SetBeeper(nullptr);
    orn::SetDesktopPoster(nullptr);
    orn::DestroyGlobalOsd();
    orn::SetOnScreenSwitch(true);
    PumpMessages();
  }
  std::wstring Images() const { return dir_.Path() + L"images\\"; }

  // A handler made by name with the host, its parameters set and loaded.
  orn::IHandler* Make(const wchar_t* name, const std::vector<std::pair<const wchar_t*, const wchar_t*>>& params = {}) {
    orn::IMacro* made = orn::CreateMacroByName(name);
    auto* handler = dynamic_cast<orn::IHandler*>(made);
    if (!handler) return nullptr;
    made_.push_back(made);
    handler->SetContext(&host_, nullptr);
    for (const auto& [param, value] : params) handler->SetParam(param, value);
    handler->OnParamsLoaded();
    return handler;
  }
  // What the notice showed for a code, "" when nothing appeared.
  std::wstring Notice(orn::IHandler* notice, const wchar_t* code, int* result = nullptr) {
    orn::DestroyGlobalOsd();
    const int answer = notice->Go(code, &trigger_);
    if (result) *result = answer;
    if (!Shown()) return L"";
    const orn::OsdState s = GetGlobalOsd()->State();
    return s.text + L" | " + s.imageFile;
  }

  TempDir dir_;
  FakeEventMgr host_{TestDir()};
  FakeKeyboardDevice keyboard_{0x20};
  FakeTrigger trigger_{&keyboard_};
  std::vector<orn::IMacro*> made_;
};

TEST_F(LockTest, TheFirstNoticeHandlerWritesTheDefaultsAndLaterOnesKeepThem) {
  orn::IHandler* first = Make(L"LockNotif", {{L"NumSilent", L"1"}, {L"Silent", L"1"}});
  ASSERT_NE(first, nullptr);
  const struct {
    const wchar_t *image, *picture, *text, *words;
  } expected[] = {
      {L"CapsOnImage", L"caps-lock_on.png", L"CapsOnString", L"Caps Lock is on"},
      {L"CapsOffImage", L"caps-lock_off.png", L"CapsOffString", L"Caps Lock is off"},
      {L"NumsOnImage", L"num-lock_on.png", L"NumsOnString", L"Num Lock is on"},
      {L"NumsOffImage", L"num-lock_off.png", L"NumsOffString", L"Num Lock is off"},
      {L"ScrollOnImage", L"scroll-lock_on.png", L"ScrollOnString", L"Scroll Lock is on"},
      {L"ScrollOffImage", L"scroll-lock_off.png", L"ScrollOffString", L"Scroll Lock is off"},
  };
  for (const auto& e : expected) {
    EXPECT_EQ(Param(first, e.image), e.picture);
    EXPECT_EQ(Param(first, e.text), e.words);
  }
  EXPECT_EQ(Param(first, L"NumSilent"), L"0");
  EXPECT_EQ(Param(first, L"Silent"), L"0");

  orn::IHandler* second = Make(L"LockNotif", {{L"CapsOnImage", L"mine.png"}, {L"CapsOnString", L"Mine"}});
  EXPECT_EQ(Param(second, L"CapsOnImage"), L"mine.png");
  EXPECT_EQ(Notice(second, L"1"), L"Caps Lock is on | caps-lock_on.png");
}

TEST_F(LockTest, EachCodeShowsItsNoticeAndAnUnknownOneNothing) {
  orn::IHandler* notice = Make(L"LockNotif");
  ASSERT_NE(notice, nullptr);
  const struct {
    const wchar_t* code;
    int result;
    const wchar_t* shown;
  } cases[] = {
      {L"1", 1, L"Caps Lock is on | caps-lock_on.png"},     {L"2", 1, L"Caps Lock is off | caps-lock_off.png"},
      {L"3", 1, L"Num Lock is on | num-lock_on.png"},       {L"4", 1, L"Num Lock is off | num-lock_off.png"},
      {L"5", 1, L"Scroll Lock is on | scroll-lock_on.png"}, {L"6", 1, L"Scroll Lock is off | scroll-lock_off.png"},
      {L"7", 0, L""},                                       {L"x", 0, L""},
  };
  for (const auto& c : cases) {
    int result = -1;
    EXPECT_EQ(Notice(notice, c.code, &result), c.shown) << c.code;
    EXPECT_EQ(result, c.result) << c.code;
  }
}

TEST_F(LockTest, KeyboardSettingsOffSuppressesEveryNotice) {
  orn::IHandler* notice = Make(L"LockNotif");
  const struct {
    const wchar_t* option;
    const wchar_t* value;  // null: absent
    bool shown;
  } cases[] = {
      {L"ShowKeyboardSettings", L"0", false}, {L"ShowKeySettings", L"0", false},
      {L"ShowKeyboardSettings", L"", true},   {L"ShowKeyboardSettings", L"1", true},
      {L"ShowKeyboardSettings", nullptr, true},
  };
  for (const auto& c : cases) {
    host_.options.clear();
    if (c.value) host_.options[c.option] = c.value;
    for (const wchar_t* code : {L"1", L"4", L"6"}) {
      int result = -1;
      EXPECT_EQ(!Notice(notice, code, &result).empty(), c.shown) << c.option << "=" << (c.value ? c.value : L"-");
      EXPECT_EQ(result, 1);
    }
  }
}

TEST_F(LockTest, NumSilentSkipsNoticesUntilNumLockTurnsOff) {
  orn::IHandler* silent = Make(L"LockNotif", {{L"CapsOnImage", L"x.png"}, {L"NumSilent", L"1"}});
  ASSERT_NE(silent, nullptr);
  EXPECT_EQ(Notice(silent, L"1"), L"");
  EXPECT_EQ(Notice(silent, L"2"), L"");
  // The defaults clear the silence; each silenced change left the skip set.
  orn::CHandlerLockNotification::ForgetSharedNoticesForTests();
  orn::IHandler* fresh = Make(L"LockNotif");
  EXPECT_EQ(Param(fresh, L"NumSilent"), L"0");
  EXPECT_EQ(Notice(fresh, L"1"), L"");
  EXPECT_EQ(Notice(fresh, L"3"), L"");
  EXPECT_EQ(Notice(fresh, L"4"), L"") << "Num Lock off ends the skip and shows nothing";
  EXPECT_EQ(Notice(fresh, L"1"), L"Caps Lock is on | caps-lock_on.png");
}

TEST_F(LockTest, BeepsFollowTheOption) {
  orn::IHandler* beep = Make(L"LockBeep");
  ASSERT_NE(beep, nullptr);
  for (const wchar_t* code : {L"1", L"2"}) EXPECT_EQ(beep->Go(code, &trigger_), 1);
  EXPECT_TRUE(g_beeps.empty()) << "no option, no beep";
  host_.options[L"BeepKeyboardSettings"] = L"1";
  for (const wchar_t* code : {L"1", L"2", L"3", L"4", L"5", L"6"}) EXPECT_EQ(beep->Go(code, &trigger_), 1);
  EXPECT_EQ(g_beeps, (std::vector<UINT>{MB_ICONEXCLAMATION, MB_OK, MB_ICONEXCLAMATION, MB_OK, MB_ICONEXCLAMATION,
                                        MB_OK}));
  g_beeps.clear();
  EXPECT_EQ(beep->Go(L"7", &trigger_), 0);
  EXPECT_EQ(beep->Go(L"1", nullptr), 0);
  host_.options[L"BeepKeyboardSettings"] = L"0";
  EXPECT_EQ(beep->Go(L"1", &trigger_), 1);
  EXPECT_TRUE(g_beeps.empty());

  // Once one beep handler was silent, every one is.
  host_.options[L"BeepKeyboardSettings"] = L"1";
  Make(L"LockBeep", {{L"NumSilent", L"1"}});
  orn::IHandler* later = Make(L"LockBeep");
  EXPECT_EQ(later->Go(L"1", &trigger_), 1);
  EXPECT_EQ(beep->Go(L"7", &trigger_), 1);
  EXPECT_TRUE(g_beeps.empty());
}

TEST_F(LockTest, ScrollLockOrInsertByTheKeyboardsFLock) {
  KeyHook hook;
  ASSERT_TRUE(hook.Installed());
  orn::IHandler* toggle = Make(L"ToggleScrollLock");
  ASSERT_NE(toggle, nullptr);
  FakePointingDevice mouse(0x21);
  FakeTrigger mouseTrigger(&mouse);
  EXPECT_EQ(toggle->Go(L"", &mouseTrigger), 0);
  EXPECT_EQ(toggle->Go(L"", nullptr), 0);
  keyboard_.flockFails = true;
  EXPECT_EQ(toggle->Go(L"", &trigger_), 0);
  EXPECT_TRUE(hook.Drain().empty());

  keyboard_.flockFails = false;
  keyboard_.flockState = 1;
  EXPECT_EQ(toggle->Go(L"", &trigger_), 1);
  EXPECT_EQ(Seen(hook.Drain()), Seen(Tap(VK_INSERT)));
  keyboard_.flockState = 0;
  EXPECT_EQ(toggle->Go(L"", &trigger_), 1);
  EXPECT_EQ(toggle->Go(L"", &trigger_), 1);  // back as it was
  EXPECT_EQ(Seen(hook.Drain()), Seen(Tap(VK_SCROLL) + Tap(VK_SCROLL)));
}

TEST_F(LockTest, LockPcLocksThroughTheSeam) {
  const auto previous = orn::CHandlerKeyStrokeSimulator::SetLocker(&RecordLock);
  g_locks = 0;
  orn::IHandler* lock = Make(L"LockPc");
  ASSERT_NE(lock, nullptr);
  EXPECT_EQ(lock->Go(L"", &trigger_), TRUE);
  EXPECT_EQ(g_locks, 1);
  orn::CHandlerKeyStrokeSimulator::SetLocker(previous);
}

TEST_F(LockTest, FLockNoticesAndTheScreenSaver) {
  orn::IHandler* flock = Make(L"FLockChange");
  ASSERT_NE(flock, nullptr);
  const std::wstring standard = orn::GetXMLParser()->LoadStringW(L"IDS_OSD_STANDARD_FKEYS");
  const std::wstring enhanced = orn::GetXMLParser()->LoadStringW(L"IDS_OSD_ENHANCED_FKEYS");
  ASSERT_NE(standard, L"IDS_OSD_STANDARD_FKEYS");
  const struct {
    const wchar_t* state;
    std::wstring shown;
  } cases[] = {
      {L"1", standard + L" | f-mode_off.png"}, {L"7", standard + L" | f-mode_off.png"},
      {L"0", enhanced + L" | f-mode_on.png"},  {L"x", enhanced + L" | f-mode_on.png"},
      {L"-1", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(Notice(flock, c.state), c.shown) << c.state;

  orn::IHandler* saver = Make(L"StartScreenSaver");
  ASSERT_NE(saver, nullptr);
  EXPECT_EQ(saver->Go(L"", nullptr), 1);
  ASSERT_EQ(g_posts.size(), 1u);
  EXPECT_EQ(g_posts[0].window, GetDesktopWindow());
  EXPECT_EQ(g_posts[0].message, static_cast<UINT>(WM_SYSCOMMAND));
  EXPECT_EQ(g_posts[0].wParam, static_cast<WPARAM>(SC_SCREENSAVE));
  EXPECT_EQ(g_posts[0].lParam, 0);
}

// Caps Lock typed on the desktop: the real listener tells the lock-key
// trigger, whose notice handler shows the state the key now has.
TEST_F(LockTest, CapsLockTypedShowsItsNoticeEndToEnd) {
  FocusWindow focus;
  ASSERT_EQ(GetForegroundWindow(), focus.Handle());
  CoreHost host(TestDir());
  ASSERT_TRUE(host.SetConfiguration(dir_.Path() + L"Velmaris.xml"));
  orn::IMacro* made = orn::CreateMacroByName(L"LockKeyNotifications");
  auto* trigger = dynamic_cast<orn::ITrigger*>(made);
  ASSERT_NE(trigger, nullptr);
  trigger->SetContext(&host, nullptr);
  trigger->OnParamsLoaded();
  ASSERT_NE(trigger->OnInitComplete(), 0);

  // The listener may start late: other keys until it hears them, so that
  // each Caps Lock stroke below is typed once.
  KeyObserver observer;
  WaitForListener(observer);
  ASSERT_FALSE(HasFatalFailure());

  const WORD kCaps = VK_CAPITAL;
  auto capsOn = [] { return (GetKeyState(VK_CAPITAL) & 1) != 0; };
  for (int stroke = 0; stroke < 2; ++stroke) {
    orn::DestroyGlobalOsd();
    PressKey(kCaps);
    ASSERT_TRUE(PumpUntil(Shown)) << stroke;
    focus.Pump();
    const orn::OsdState s = GetGlobalOsd()->State();
    const bool on = capsOn();
    EXPECT_EQ(s.text, on ? L"Caps Lock is on" : L"Caps Lock is off") << stroke;
    EXPECT_EQ(s.imageFile, on ? L"caps-lock_on.png" : L"caps-lock_off.png") << stroke;
    if (on) {
      // What the notice looks like: its text and picture in their places.
      ASSERT_TRUE(PumpUntil([] { return !GetUpdateRect(OsdWindow(), nullptr, FALSE); }));
      const WindowPixels pixels(OsdWindow());
      pixels.Save(TestDir() + L"actionhub_capslock.ppm");
      const auto white = pixels.Count(RGB(255, 255, 255), s.textRect);
      EXPECT_GT(white.first, 50);
      EXPECT_EQ(white.second, 0);
      const auto red = pixels.Count(RGB(255, 0, 0), s.imageRect);
      EXPECT_GT(red.first, 500);
      EXPECT_EQ(red.second, 0);
    }
  }
  // Caps Lock left off for the rest of the desktop.
  if (capsOn()) {
    orn::DestroyGlobalOsd();
    PressKey(kCaps);
    PumpUntil(Shown);
  }
  made->Release();
}

}  // namespace
