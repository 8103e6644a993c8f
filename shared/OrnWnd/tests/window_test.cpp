// Hidden windows, the two timers and the process monitor on real windows,
// timers and processes.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>

#include "DesktopKit.h"
#include "GuiApp.h"
#include "HiddenWnd.h"
#include "ProcessFinder.h"
#include "ProcessMonitor.h"
#include "TestSupport.h"

using namespace zephtest;

namespace {

void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// Pumps this thread's messages until the condition holds.
bool PumpUntil(const std::function<bool()>& condition, DWORD timeoutMs = kLongWaitMs) {
  const DWORD start = GetTickCount();
  for (;;) {
    Pump();
    if (condition()) return true;
    if (GetTickCount() - start > timeoutMs) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
}

std::wstring ClassOf(HWND window) {
  wchar_t name[128] = {};
  GetClassNameW(window, name, 128);
  return name;
}

TEST(HiddenWndTest, InvisibleToolWindowsOfOneClass) {
  CHiddenWnd first, second, named, again;
  ASSERT_TRUE(first.Create(nullptr, nullptr));
  ASSERT_TRUE(second.Create(nullptr, nullptr));  // the class is there already
  EXPECT_EQ(ClassOf(first), L"BrantorHiddenWndClass");
  EXPECT_EQ(FindWindowW(L"BrantorHiddenWndClass", nullptr) != nullptr, true);
  EXPECT_FALSE(IsWindowVisible(first));
  EXPECT_EQ(first.GetStyle() & (WS_POPUP | WS_CHILD | WS_VISIBLE), static_cast<DWORD>(WS_POPUP));
  EXPECT_TRUE(first.GetExStyle() & WS_EX_TOOLWINDOW);
  CRect r;
  first.GetWindowRect(&r);
  EXPECT_EQ(r, CRect(0, 0, 1, 1));
  EXPECT_EQ(GetParent(first), nullptr);
  EXPECT_EQ(WindowText(first), L"");

  ASSERT_TRUE(named.Create(L"OrnWndTestHiddenClass", L"titled"));
  ASSERT_TRUE(again.Create(L"OrnWndTestHiddenClass", nullptr));
  EXPECT_EQ(ClassOf(again), L"OrnWndTestHiddenClass");
  EXPECT_EQ(WindowText(named), L"titled");
  WNDCLASSW wc{};
  ASSERT_TRUE(GetClassInfoW(GetModuleHandleW(nullptr), L"OrnWndTestHiddenClass", &wc));
  EXPECT_EQ(wc.lpfnWndProc, AfxWndProc);
  EXPECT_EQ(wc.style, 0u);
  EXPECT_EQ(wc.hbrBackground, nullptr);

  // Shutdown closes the window; the destructor destroys one still there.
  HWND closed = named, left = again;
  named.Shutdown();
  EXPECT_FALSE(IsWindow(closed));
  EXPECT_EQ(named.GetSafeHwnd(), nullptr);
  named.Shutdown();  // nothing to close
  {
    CHiddenWnd scoped;
    ASSERT_TRUE(scoped.Create(nullptr, nullptr));
    left = scoped;
  }
  EXPECT_FALSE(IsWindow(left));
}

TEST(HiddenWndTest, ShutdownGivesUpOnAWindowThatDoesNotAnswer) {
  HANDLE made = CreateEventW(nullptr, TRUE, FALSE, nullptr), release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  CHiddenWnd* window = nullptr;
  std::thread owner([&] {
    window = new CHiddenWnd;
    window->Create(nullptr, nullptr);
    SetEvent(made);
    WaitForSingleObject(release, INFINITE);  // no messages handled meanwhile
    Pump();
    delete window;
  });
  WaitForSingleObject(made, INFINITE);
  HWND handle = *window;
  const DWORD start = GetTickCount();
  window->Shutdown();  // 2 s at the most
  EXPECT_LT(GetTickCount() - start, 30000u);
  EXPECT_TRUE(IsWindow(handle));
  SetEvent(release);
  owner.join();
  EXPECT_FALSE(IsWindow(handle));
  CloseHandle(made);
  CloseHandle(release);
}

struct Ticks {
  static int counts[4];
  static long long values[4];
  static void Count(long long value) {
    ++counts[value % 4];
    values[value % 4] = value;
  }
};
int Ticks::counts[4];
long long Ticks::values[4];

TEST(TimerWndTest, OneShotPeriodicAndOtherTimers) {
  Ticks::counts[1] = Ticks::counts[2] = 0;
  CTimerWnd oneShot, periodic;
  ASSERT_TRUE(oneShot.Create(nullptr, nullptr));
  ASSERT_TRUE(periodic.Create(nullptr, nullptr));
  EXPECT_FALSE(oneShot.IsTimerRunning());
  oneShot.SetNotifyOneShot();
  oneShot.StartTimer(10, Ticks::Count, 0x500000001LL);
  periodic.StartTimer(10, Ticks::Count, 6);
  EXPECT_TRUE(oneShot.IsTimerRunning());
  // Five ticks of the periodic timer: the one-shot one came once.
  ASSERT_TRUE(PumpUntil([] { return Ticks::counts[2] >= 5 && Ticks::counts[1] >= 1; }));
  EXPECT_EQ(Ticks::counts[1], 1);
  EXPECT_EQ(Ticks::values[1], 0x500000001LL);  // the whole 64-bit value
  EXPECT_FALSE(oneShot.IsTimerRunning());
  EXPECT_TRUE(periodic.IsTimerRunning());

  // Another timer of the window gets default processing, not the callback.
  const int before = Ticks::counts[2];
  periodic.KillTimer();
  EXPECT_FALSE(periodic.IsTimerRunning());
  periodic.SendMessage(WM_TIMER, 7);
  Pump();
  EXPECT_EQ(Ticks::counts[2], before);

  // Destroying the window ends its timer.
  periodic.StartTimer(10, Ticks::Count, 2);
  ASSERT_TRUE(PumpUntil([&] { return Ticks::counts[2] > before; }));
  periodic.DestroyWindow();
  EXPECT_FALSE(periodic.IsTimerRunning());
}

class CountingTimer : public CTimerClass {
 public:
  explicit CountingTimer(int* counter) : counter_(counter) {}
  using CTimerClass::StartTimer;
  using CTimerClass::StopTimer;
  static bool Mapped(UINT_PTR id) { return TimerMap_.count(id) != 0; }
  UINT_PTR Id() const { return m_timerId; }

 protected:
  void TimerProc(UINT id, UINT) override {
    EXPECT_EQ(id, static_cast<UINT>(m_timerId));
    ++*counter_;
  }

 private:
  int* counter_;
};

TEST(TimerClassTest, ADestroyedObjectGetsNoFurtherCalls) {
  int destroyedTicks = 0, otherTicks = 0;
  auto destroyed = std::make_unique<CountingTimer>(&destroyedTicks);
  CountingTimer other(&otherTicks);
  EXPECT_FALSE(destroyed->TimerIsStarted());
  const UINT_PTR id = destroyed->StartTimer(10);
  ASSERT_NE(id, 0u);
  EXPECT_TRUE(destroyed->TimerIsStarted());
  EXPECT_TRUE(CountingTimer::Mapped(id));
  ASSERT_TRUE(PumpUntil([&] { return destroyedTicks >= 2; }));
  // A restart replaces the timer.
  const UINT_PTR restarted = destroyed->StartTimer(10);
  EXPECT_NE(restarted, 0u);
  if (restarted != id) {
    EXPECT_FALSE(CountingTimer::Mapped(id));
  }
  destroyed.reset();
  EXPECT_FALSE(CountingTimer::Mapped(restarted));
  const int atDestruction = destroyedTicks;

  ASSERT_NE(other.StartTimer(10), 0u);
  ASSERT_TRUE(PumpUntil([&] { return otherTicks >= 5; }));
  EXPECT_EQ(destroyedTicks, atDestruction);
  other.StopTimer();
  EXPECT_FALSE(other.TimerIsStarted());
  EXPECT_FALSE(CountingTimer::Mapped(other.Id()));
}

// ---------------------------------------------------------------------------
// Records the WM_COMMAND messages of the process monitor.
class CommandWindow : public CHiddenWnd {
 public:
  std::vector<std::pair<WPARAM, LPARAM>> commands;
  size_t Count(WPARAM command) const {
    size_t n = 0;
    for (const auto& c : commands) n += c.first == command;
    return n;
  }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_COMMAND) commands.emplace_back(wParam, lParam);
    return CHiddenWnd::WindowProc(message, wParam, lParam);
  }
};

// The monitor for one test; every use is given back.
class MonitorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Polls come often: the tests wait on each one they count.
    ProcessMonitor::SetPollPeriodForTests(500);
    monitor_ = ProcessMonitor::Construct();
    ASSERT_NE(monitor_, nullptr);
    ASSERT_TRUE(window_.Create(nullptr, nullptr));
    // The test itself runs all along: its start marks each poll.
    clock_ = monitor_->RegisterForProccess(CString(L"ornwnd_window_test.exe"), window_, kClock, kClockEnd, 0,
                                           CString());
  }
  void TearDown() override {
    monitor_->Destroy();
    ProcessMonitor::SetPollPeriodForTests(0);
  }

  // Pumps until the poll after this call has run.
  bool NextPoll() {
    monitor_->ReRegisterForProccess(clock_);
    const size_t before = window_.Count(kClock);
    return PumpUntil([&] { return window_.Count(kClock) > before; });
  }
  bool WaitCommand(WPARAM command, size_t count = 1) {
    return PumpUntil([&] { return window_.Count(command) >= count; });
  }

  static constexpr WPARAM kClock = 900, kClockEnd = 901;
  ProcessMonitor* monitor_ = nullptr;
  CommandWindow window_;
  HANDLE clock_ = nullptr;
};

// A copy of the test window program under another name.
std::wstring ProgramNamed(const TempDir& dir, const wchar_t* name) {
  const std::wstring path = dir.Path() + name;
  CopyFileW((TestDir() + L"zephtestwin.exe").c_str(), path.c_str(), FALSE);
  return path;
}

TEST_F(MonitorTest, StartAndEndWithTheRegistrationsValue) {
  TempDir dir;
  const std::wstring program = ProgramNamed(dir, L"ornwnd_watched.exe");
  HANDLE plain = monitor_->RegisterForProccess(CString(L"ornwnd_watched.exe"), window_, 10, 11, -77, CString());
  HANDLE classed = monitor_->RegisterForProccess(CString(L"ORNWND_WATCHED.EXE"), window_, 20, 21, 5,
                                                 CString(L"ZephTestWindow"));
  HANDLE missing = monitor_->RegisterForProccess(CString(L"ornwnd_watched.exe"), window_, 30, 31, 6,
                                                 CString(L"NoSuchWindowClass"));
  EXPECT_EQ(reinterpret_cast<INT_PTR>(plain), reinterpret_cast<INT_PTR>(clock_) + 1);
  EXPECT_EQ(reinterpret_cast<INT_PTR>(missing), reinterpret_cast<INT_PTR>(clock_) + 3);
  ASSERT_TRUE(NextPoll());
  EXPECT_EQ(window_.Count(10), 0u);

  ChildProcess child;
  ASSERT_TRUE(StartTestWindows(child, program, {L"h:watched"}));
  ASSERT_TRUE(WaitCommand(10));
  ASSERT_TRUE(WaitCommand(20));
  for (const auto& c : window_.commands) {
    if (c.first == 10) {
      EXPECT_EQ(c.second, -77);
    }
    if (c.first == 20) {
      EXPECT_EQ(c.second, 5);
    }
  }
  ASSERT_TRUE(NextPoll());
  ASSERT_TRUE(NextPoll());
  EXPECT_EQ(window_.Count(10), 1u);  // once while it runs
  EXPECT_EQ(window_.Count(30), 0u);  // its window class does not exist

  // Asked again, the start comes again.
  monitor_->ReRegisterForProccess(plain);
  ASSERT_TRUE(WaitCommand(10, 2));
  monitor_->UnRegisterForProccess(classed);
  monitor_->UnRegisterForProccess(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(4711)));  // unknown: ignored

  child.Kill();
  ASSERT_TRUE(WaitCommand(11));
  for (const auto& c : window_.commands)
    if (c.first == 11) {
      EXPECT_EQ(c.second, -77);
    }
  ASSERT_TRUE(NextPoll());
  EXPECT_EQ(window_.Count(21), 0u);  // unregistered before the end
  EXPECT_EQ(window_.Count(31), 0u);
  EXPECT_EQ(window_.Count(11), 1u);
}

TEST_F(MonitorTest, ARunBetweenTwoPollsIsNotSeen) {
  TempDir dir;
  const std::wstring program = ProgramNamed(dir, L"ornwnd_brief.exe");
  monitor_->RegisterForProccess(CString(L"ornwnd_brief.exe"), window_, 40, 41, 0, CString());
  ASSERT_TRUE(NextPoll());
  // No message is handled while the program runs, so no poll sees it.
  {
    ChildProcess child;
    ASSERT_TRUE(child.Start(program, L"\"" + program + L"\" h:brief"));
    ASSERT_TRUE(WaitFor([&] { return !TopLevelWindows(child.Pid(), false).empty(); }));
    child.Kill();
    ASSERT_TRUE(WaitFor([] { return !CProcessFinder::Instance(false)->IsProcessRunning(L"ornwnd_brief.exe", false); }));
  }
  ASSERT_TRUE(NextPoll());
  ASSERT_TRUE(NextPoll());
  EXPECT_EQ(window_.Count(40), 0u);
  EXPECT_EQ(window_.Count(41), 0u);
}

TEST_F(MonitorTest, ThePlayerCountsWhileAWindowOfItIsShown) {
  monitor_->RegisterForProccess(CString(L"wmplayer.exe"), window_, 50, 51, 0, CString(L"WMPlayerApp"));
  const std::vector<std::wstring> hiddenPlayer = {L"--window", L"WMPlayerApp", L"--show", L"hidden"};
  auto with = [&](std::vector<std::wstring> more) {
    more.insert(more.begin(), hiddenPlayer.begin(), hiddenPlayer.end());
    return more;
  };
  // The process and its hidden window alone do not count.
  GuiApp player;
  ASSERT_TRUE(player.Start(L"wmplayer.exe", hiddenPlayer));
  ASSERT_TRUE(NextPoll());
  ASSERT_TRUE(NextPoll());
  EXPECT_EQ(window_.Count(50), 0u);

  // Minimised to its band under the (hidden) taskbar: the band's own
  // visible bit counts.
  {
    GuiApp band;
    ASSERT_TRUE(band.Start(L"wmplayer.exe",
                           with({L"--child", L"WMP9DeskBand", L"--parent-class", L"Shell_TrayWnd"})));
    ASSERT_TRUE(WaitCommand(50));
  }
  ASSERT_TRUE(WaitCommand(51));
  {
    GuiApp band;
    ASSERT_TRUE(band.Start(L"wmplayer.exe", with({L"--child", L"WMP9DeskBand", L"--parent-class", L"Shell_TrayWnd",
                                                  L"--show", L"hidden"})));
    ASSERT_TRUE(NextPoll());
    ASSERT_TRUE(NextPoll());
    EXPECT_EQ(window_.Count(50), 1u);
  }

  // Its skin window shown, then its own window shown.
  {
    GuiApp skin;
    ASSERT_TRUE(skin.Start(L"wmplayer.exe", {L"--window", L"WMP Skin Host"}));
    ASSERT_TRUE(WaitCommand(50, 2));
  }
  ASSERT_TRUE(WaitCommand(51, 2));
  {
    GuiApp shown;
    ASSERT_TRUE(shown.Start(L"wmplayer.exe", {L"--window", L"WMPlayerApp"}));
    ASSERT_TRUE(WaitCommand(50, 3));
  }
  ASSERT_TRUE(WaitCommand(51, 3));
}

TEST(MonitorLifeTest, UsersAreCounted) {
  ProcessMonitor* first = ProcessMonitor::Construct();
  ProcessMonitor* second = ProcessMonitor::Construct();
  EXPECT_EQ(first, second);
  EXPECT_EQ(ProcessMonitor::m_RefCount, 2);
  EXPECT_EQ(ProcessMonitor::m_pProcessMonitor, first);
  HWND window = *first;
  EXPECT_EQ(ClassOf(window), L"BrantorHiddenWndClass");
  EXPECT_TRUE(first->IsTimerRunning());
  first->Destroy();
  EXPECT_EQ(ProcessMonitor::m_pProcessMonitor, second);
  EXPECT_TRUE(IsWindow(window));
  EXPECT_TRUE(second->IsTimerRunning());
  second->Destroy();
  EXPECT_EQ(ProcessMonitor::m_RefCount, 0);
  EXPECT_EQ(ProcessMonitor::m_pProcessMonitor, nullptr);
  EXPECT_FALSE(IsWindow(window));
  // A new first user gets a new monitor, counting registrations from 1.
  ProcessMonitor* fresh = ProcessMonitor::Construct();
  CommandWindow target;
  ASSERT_TRUE(target.Create(nullptr, nullptr));
  EXPECT_EQ(reinterpret_cast<INT_PTR>(fresh->RegisterForProccess(CString(L"x.exe"), target, 1, 2, 0, CString())),
            1);
  fresh->Destroy();
}

}  // namespace

namespace {

TEST(OrnWndLibraryTest, RegistersAsAnExtensionLibrary) {
  HMODULE library = GetModuleHandleW(L"OrnWnd.dll");
  ASSERT_NE(library, nullptr);
  const auto modules = CDynLinkLibrary::RegisteredModules();
  EXPECT_NE(std::find(modules.begin(), modules.end(), library), modules.end());
  EXPECT_NE(std::find(modules.begin(), modules.end(), GetModuleHandleW(L"OrnUtil.dll")), modules.end());
}

}  // namespace
