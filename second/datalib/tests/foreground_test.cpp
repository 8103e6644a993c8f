// The foreground monitor, the attention grabber and the running-object
// retry against a helper process whose windows take the foreground. Wine
// raises no foreground event itself: the helper raises it as the system
// would after a switch.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ForegroundServices.h"
#include "KeyHook.h"
#include "TestSupport.h"

using namespace zephtest;
using datalib::CForeGroundMonitor;

namespace {

const std::wstring kHelper = L"datalib_fghelper.exe";

std::wstring SelfName() {
  const std::wstring self = SelfPath();
  return self.substr(self.rfind(L'\\') + 1);
}

// The named events of one helper run: BASE.1, BASE.2, ...
class HelperEvents {
 public:
  HelperEvents() : base_(L"DataLibForeground" + std::to_wstring(GetCurrentProcessId())) {
    for (int i = 1; i <= 6; ++i) events_.push_back(CreateEventW(nullptr, FALSE, FALSE, Name(i).c_str()));
  }
  ~HelperEvents() {
    for (HANDLE e : events_) CloseHandle(e);
  }
  const std::wstring& Base() const { return base_; }
  void Set(int n) { SetEvent(events_[n - 1]); }
  bool Wait(int n) { return WaitForSingleObject(events_[n - 1], kLongWaitMs) == WAIT_OBJECT_0; }

 private:
  std::wstring Name(int n) const { return base_ + L"." + std::to_wstring(n); }
  std::wstring base_;
  std::vector<HANDLE> events_;
};

struct Call {
  std::wstring program;
  INT_PTR context;
  DWORD thread;
  bool operator==(const Call& o) const { return program == o.program && context == o.context; }
};

std::mutex g_lock;
std::vector<Call> g_calls;

void Record(const wchar_t* program, INT_PTR context) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_calls.push_back({program, context, GetCurrentThreadId()});
}
void RecordOther(const wchar_t* program, INT_PTR context) { Record(program, context); }
// Removes itself when the monitor thread calls it.
DWORD g_testThread = 0;
void RecordAndLeave(const wchar_t* program, INT_PTR context) {
  Record(program, context);
  if (GetCurrentThreadId() != g_testThread) CForeGroundMonitor::Instance()->RemoveCallback(RecordAndLeave, context);
}

std::vector<Call> Calls() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_calls;
}

class ForegroundMonitorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_testThread = GetCurrentThreadId();
    std::lock_guard<std::mutex> hold(g_lock);
    g_calls.clear();
  }
  void TearDown() override { CForeGroundMonitor::Release(); }
};

TEST_F(ForegroundMonitorTest, RegistrationRules) {
  FocusWindow window;
  ASSERT_EQ(GetForegroundWindow(), window.Handle());
  CForeGroundMonitor* monitor = CForeGroundMonitor::Instance();
  ASSERT_NE(monitor, nullptr);
  EXPECT_EQ(CForeGroundMonitor::Instance(), monitor);

  monitor->AddCallback(nullptr, 1);
  monitor->AddCallback(Record, 1);
  monitor->AddCallback(Record, 1);  // the same pair: nothing
  monitor->AddCallback(Record, 2);  // another context: a second registration
  monitor->AddCallback(RecordOther, 1);
  const std::wstring self = SelfName();
  const DWORD me = GetCurrentThreadId();
  const std::vector<Call> expected = {{self, 1, me}, {self, 2, me}, {self, 1, me}};
  EXPECT_EQ(Calls(), expected);
  for (const Call& c : Calls()) EXPECT_EQ(c.thread, me);  // at once, on the registering thread

  EXPECT_EQ(monitor->RemoveCallback(nullptr, 1), 0);
  EXPECT_EQ(monitor->RemoveCallback(Record, 3), 0);
  EXPECT_EQ(monitor->RemoveCallback(Record, 2), 1);
  EXPECT_EQ(monitor->RemoveCallback(Record, 2), 0);

  BSTR name = nullptr;
  ASSERT_EQ(CForeGroundMonitor::GetForegroundAppInfo(&name), S_OK);
  EXPECT_EQ(std::wstring(name), self);
  SysFreeString(name);

  // A released monitor is gone; the next Instance makes a new one.
  CForeGroundMonitor::Release();
  CForeGroundMonitor::Instance()->AddCallback(Record, 1);
  EXPECT_EQ(Calls().size(), 4u);
}

TEST_F(ForegroundMonitorTest, CallbacksGetTheProgramInFrontAfterAChange) {
  FocusWindow window;
  ASSERT_EQ(GetForegroundWindow(), window.Handle());
  CForeGroundMonitor* monitor = CForeGroundMonitor::Instance();
  monitor->AddCallback(Record, 1);
  monitor->AddCallback(RecordAndLeave, 2);
  monitor->AddCallback(RecordOther, 3);
  const std::wstring self = SelfName();
  ASSERT_EQ(Calls().size(), 3u);

  HelperEvents events;
  ChildProcess helper;
  wchar_t handle[32];
  swprintf(handle, 32, L"%llx", static_cast<unsigned long long>(reinterpret_cast<ULONG_PTR>(window.Handle())));
  ASSERT_TRUE(helper.Start(TestDir() + kHelper, kHelper + L" front " + events.Base() + L" " + handle));
  ASSERT_TRUE(events.Wait(1));
  // Every callback once, in registration order, on the monitor's thread.
  ASSERT_TRUE(WaitFor([] { return Calls().size() >= 6; }));
  std::vector<Call> calls = Calls();
  EXPECT_EQ(std::vector<Call>(calls.begin() + 3, calls.end()),
            (std::vector<Call>{{kHelper, 1, 0}, {kHelper, 2, 0}, {kHelper, 3, 0}}));
  EXPECT_NE(calls[3].thread, GetCurrentThreadId());

  // Another window of the same program: nobody is called. Then two quick
  // switches (the helper again, then this test's window): one check, which
  // reports the program in front when it runs; the callback that removed
  // itself is not called.
  events.Set(2);
  ASSERT_TRUE(events.Wait(3));
  events.Set(4);
  ASSERT_TRUE(events.Wait(5));
  ASSERT_TRUE(WaitFor([] { return Calls().size() >= 8; }));
  calls = Calls();
  EXPECT_EQ(std::vector<Call>(calls.begin() + 6, calls.end()), (std::vector<Call>{{self, 1, 0}, {self, 3, 0}}));
  events.Set(6);
  EXPECT_EQ(helper.Wait(kLongWaitMs), std::optional<DWORD>(0));
  window.Pump();
}

// A callback of the monitor thread that blocks until the test lets it go.
HANDLE g_inside = nullptr, g_go = nullptr;
void RecordAndBlock(const wchar_t* program, INT_PTR context) {
  Record(program, context);
  if (GetCurrentThreadId() == g_testThread) return;
  SetEvent(g_inside);
  WaitForSingleObject(g_go, kLongWaitMs);
}

TEST_F(ForegroundMonitorTest, ListChangesWhileCallbacksRun) {
  FocusWindow window;
  ASSERT_EQ(GetForegroundWindow(), window.Handle());
  g_inside = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  g_go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  CForeGroundMonitor* monitor = CForeGroundMonitor::Instance();
  monitor->AddCallback(RecordAndBlock, 1);
  monitor->AddCallback(Record, 2);
  monitor->AddCallback(Record, 3);
  ASSERT_EQ(Calls().size(), 3u);

  HelperEvents events;
  ChildProcess helper;
  ASSERT_TRUE(helper.Start(TestDir() + kHelper, kHelper + L" front " + events.Base() + L" 0"));
  ASSERT_TRUE(events.Wait(1));
  ASSERT_EQ(WaitForSingleObject(g_inside, kLongWaitMs), WAIT_OBJECT_0);
  // The list is not held while a callback runs: another thread registers
  // and removes at once, and what it removed is not called any more.
  int removed = -1;
  std::thread other([&] {
    removed = monitor->RemoveCallback(Record, 2);
    monitor->AddCallback(RecordOther, 4);
  });
  other.join();
  EXPECT_EQ(removed, 1);
  SetEvent(g_go);
  ASSERT_TRUE(WaitFor([] { return Calls().size() >= 6; }));
  const std::vector<Call> calls = Calls();
  // The new registration's own first call (the helper is in front), then
  // the rest of the round: Record 2 is gone, Record 3 is called.
  EXPECT_EQ(std::vector<Call>(calls.begin() + 3, calls.end()),
            (std::vector<Call>{{kHelper, 1, 0}, {kHelper, 4, 0}, {kHelper, 3, 0}}));
  helper.Kill();
  CForeGroundMonitor::Release();
  CloseHandle(g_inside);
  CloseHandle(g_go);
  window.Pump();
}

TEST(ForegroundGrabberTest, AttachesOnlyToAnotherProcessesForeground) {
  FocusWindow window;
  ASSERT_EQ(GetForegroundWindow(), window.Handle());
  {
    KeyHook hook;
    ASSERT_TRUE(hook.Installed());
    hook.Drain();
    datalib::ForegroundAttentionGrabber grabber;
    EXPECT_FALSE(grabber.Attached());
    // The left Alt tap that gives the thread the right to switch.
    EXPECT_EQ(hook.Drain(), (std::vector<KeyRecord>{Down(VK_LMENU), Up(VK_LMENU)}));
  }

  HelperEvents events;
  ChildProcess helper;
  ASSERT_TRUE(helper.Start(TestDir() + kHelper, kHelper + L" front " + events.Base() + L" 0"));
  ASSERT_TRUE(events.Wait(1));
  ASSERT_NE(GetForegroundWindow(), window.Handle());
  {
    datalib::ForegroundAttentionGrabber grabber;
    EXPECT_TRUE(grabber.Attached());
    EXPECT_TRUE(SetForegroundWindow(window.Handle()));
    EXPECT_EQ(GetForegroundWindow(), window.Handle());
  }
  helper.Kill();
  window.Pump();
}

// The event manager's main window, which the retry brings forward.
class MainWindow {
 public:
  MainWindow() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = datalib::kEventManagerWindowClass;
    RegisterClassW(&wc);
    window_ = CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr,
                              wc.hInstance, nullptr);
  }
  ~MainWindow() {
    DestroyWindow(window_);
    UnregisterClassW(datalib::kEventManagerWindowClass, GetModuleHandleW(nullptr));
  }
  HWND Handle() const { return window_; }

 private:
  HWND window_ = nullptr;
};

DWORD LockTimeout() {
  DWORD value = 0;
  SystemParametersInfoW(SPI_GETFOREGROUNDLOCKTIMEOUT, 0, &value, 0);
  return value;
}

TEST(ActiveObjectRetryTest, BringsTheMainWindowForwardAndRestoresTheLockTimeOut) {
  ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
  const DWORD original = LockTimeout();
  const wchar_t* desktop = L"Control Panel\\Desktop";
  auto profileValue = [&] {
    DWORD type = 0, size = 64;
    BYTE data[64] = {};
    const LONG rc = RegGetValueW(HKEY_CURRENT_USER, desktop, L"ForegroundLockTimeout", RRF_RT_ANY, &type, data, &size);
    return rc == ERROR_SUCCESS ? std::string(reinterpret_cast<char*>(data), size) : std::string("absent");
  };
  const std::string profile = profileValue();
  ASSERT_TRUE(SystemParametersInfoW(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, reinterpret_cast<PVOID>(123456), 0));

  MainWindow main;
  ASSERT_NE(main.Handle(), nullptr);
  // {5A4C1D3E-8F2B-4C6D-9E7A-1B2C3D4E5F60}: a class of this test only.
  const wchar_t* classText = L"{5A4C1D3E-8F2B-4C6D-9E7A-1B2C3D4E5F60}";
  CLSID classId;
  ASSERT_EQ(CLSIDFromString(classText, &classId), S_OK);

  // Nobody serves the class: every attempt fails, the time-out comes back.
  IUnknown* object = nullptr;
  EXPECT_TRUE(FAILED(datalib::GetActiveObjectWithRetry(classId, nullptr, &object)));
  EXPECT_EQ(LockTimeout(), 123456u);

  // The helper in front registers its object when it is sent WM_NULL, as
  // the main window takes the foreground with the time-out at 0.
  HelperEvents events;
  ChildProcess server;
  ASSERT_TRUE(server.Start(TestDir() + kHelper, kHelper + L" server " + events.Base() + L" " + classText));
  ASSERT_TRUE(events.Wait(1));
  const HWND serverWindow = GetForegroundWindow();
  ASSERT_NE(serverWindow, main.Handle());
  EXPECT_EQ(datalib::GetActiveObjectWithRetry(classId, nullptr, &object), S_OK);
  ASSERT_NE(object, nullptr);
  object->Release();
  EXPECT_EQ(LockTimeout(), 123456u);
  EXPECT_EQ(GetForegroundWindow(), serverWindow);  // given back
  events.Set(2);
  EXPECT_EQ(server.Wait(kLongWaitMs), std::optional<DWORD>(0));  // it saw the main window in front, time-out 0

  // Neither change reached the user's profile.
  EXPECT_EQ(profileValue(), profile);
  SystemParametersInfoW(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, reinterpret_cast<PVOID>(static_cast<ULONG_PTR>(original)), 0);
  CoUninitialize();
}

}  // namespace
