// The mouse cohabitation monitor in this process as the main process: its
// real main window gets the WM_INPUT messages the test posts, its device port
// is bound to a ZEPHSIM world that tells which simulated mouse moved, the
// maker's mouse is known by the "UpperFilters" of its device key in this
// prefix, and the cursor settings are this prefix's own. The reports arrive
// as QD_EVENT_CURSOR_SETT_CHANGED with their 40-byte record at this process's
// own client side, through its notification pipe. Waits are on what crosses:
// events, the world's raw-input registrations and the trace log; no sleep.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CursorCohab.h"
#include "CursorGuard.h"
#include "DeviceMgr.h"
#include "DeviceTypes.h"
#include "DevPort.h"
#include "DrvClient.h"
#include "DrvEvents.h"
#include "DrvSettings.h"
#include "DrvSetup.h"
#include "MainData.h"
#include "MainProcess.h"
#include "MainRole.h"
#include "MainWindow.h"
#include "QdApi.h"
#include "SimHarness.h"
#include "TestSupport.h"
#include "TraceLog.h"
#include "WndWorkItem.h"

using namespace zephtest;

namespace {

::testing::Environment* const g_traceEnv = ::testing::AddGlobalTestEnvironment(new TraceToLogFile("COHAB"));

constexpr wchar_t kZephKey[] = L"SOFTWARE\\Tarvello\\ZEPH";
constexpr wchar_t kEnumKey[] = L"SYSTEM\\CurrentControlSet\\Enum\\";

// One world for the program: this process's port binds to one world only.
sim::World* g_world = nullptr;
class WorldEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    world_ = std::make_unique<sim::World>();
    ASSERT_TRUE(world_->Start()) << world_->State();
    g_world = world_.get();
    const tDevPort* port = world_->Port();
    ASSERT_NE(port, nullptr);
    DevPortBind(port);
  }
  void TearDown() override {
    DevPortBind(nullptr);
    g_world = nullptr;
    world_.reset();
  }

 private:
  std::unique_ptr<sim::World> world_;
};
::testing::Environment* const g_worldEnv = ::testing::AddGlobalTestEnvironment(new WorldEnvironment);

// A value of a machine key that the test creates, and the levels of the key
// it had to create, all gone again at the end.
class MachineValueGuard {
 public:
  MachineValueGuard(const std::wstring& key, const wchar_t* name)
      : key_(key), name_(name), value_(std::make_unique<RegValueGuard>(HKEY_LOCAL_MACHINE, key.c_str(), name)) {
    for (size_t at = key.find(L'\\');; at = key.find(L'\\', at + 1)) {
      const std::wstring level = at == std::wstring::npos ? key : key.substr(0, at);
      HKEY h;
      if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, level.c_str(), 0, KEY_READ, &h) == ERROR_SUCCESS)
        RegCloseKey(h);
      else
        created_.push_back(level);
      if (at == std::wstring::npos) break;
    }
  }
  ~MachineValueGuard() {
    value_.reset();
    for (auto it = created_.rbegin(); it != created_.rend(); ++it) RegDeleteKeyW(HKEY_LOCAL_MACHINE, it->c_str());
  }
  MachineValueGuard(const MachineValueGuard&) = delete;
  MachineValueGuard& operator=(const MachineValueGuard&) = delete;

  bool Set(DWORD type, const void* data, DWORD size) {
    HKEY h;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key_.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr) != ERROR_SUCCESS)
      return false;
    const bool ok = RegSetValueExW(h, name_.c_str(), 0, type, static_cast<const BYTE*>(data), size) == ERROR_SUCCESS;
    RegCloseKey(h);
    return ok;
  }
  bool SetMulti(const std::wstring& strings) {  // '|' between the strings
    std::wstring multi = strings;
    for (wchar_t& c : multi)
      if (c == L'|') c = L'\0';
    multi.push_back(L'\0');
    multi.push_back(L'\0');
    return Set(REG_MULTI_SZ, multi.data(), static_cast<DWORD>(multi.size() * sizeof(wchar_t)));
  }
  bool Delete() { return value_->Delete(); }

 private:
  std::wstring key_, name_;
  std::unique_ptr<RegValueGuard> value_;
  std::vector<std::wstring> created_;
};

// The reports this process's client side received.
std::mutex g_changeLock;
std::vector<std::vector<BYTE>> g_changes;
std::vector<ULONGLONG> g_params;

ULONG OnChange(ULONGLONG, QD_EVENT_DATA* pData) {
  if (!pData || pData->EventType != QD_EVENT_CURSOR_SETT_CHANGED) return 0;
  const BYTE* p = static_cast<const BYTE*>(pData->ExtraData);
  std::lock_guard<std::mutex> lock(g_changeLock);
  g_changes.emplace_back(p, p + (p ? pData->ExtraDataSize : 0));
  g_params.push_back(pData->Param);
  return 0;
}

size_t ChangeCount() {
  std::lock_guard<std::mutex> lock(g_changeLock);
  return g_changes.size();
}

tCursorSettingsChange Change(size_t i) {
  std::lock_guard<std::mutex> lock(g_changeLock);
  tCursorSettingsChange c;
  memset(&c, 0xEE, sizeof c);
  if (i < g_changes.size() && g_changes[i].size() == sizeof c) memcpy(&c, g_changes[i].data(), sizeof c);
  return c;
}

std::vector<ULONG> Kinds() {
  std::vector<ULONG> out;
  for (size_t i = 0; i < ChangeCount(); ++i) out.push_back(Change(i).ulKind);
  return out;
}

// The main window, its thread and message loop.
class MainWindowThread {
 public:
  MainWindowThread() {
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    thread_ = std::thread([this, ready] {
      threadId_ = GetCurrentThreadId();
      WNDCLASSA wc = {};
      wc.lpfnWndProc = MainWindowProc;
      wc.hInstance = GetModuleHandleA(nullptr);
      wc.lpszClassName = "ZephCohabTestMain";
      RegisterClassA(&wc);
      window_ = CreateWindowA(wc.lpszClassName, QD_MAIN_WINDOW_NAME, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              wc.hInstance, nullptr);
      SetEvent(ready);
      MSG msg;
      while (window_ && GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
      if (window_) DestroyWindow(window_);
    });
    WaitForSingleObject(ready, kLongWaitMs);
    CloseHandle(ready);
  }
  ~MainWindowThread() {
    // The procedure's own close starts the shut-down: the loop is ended instead.
    PostThreadMessageA(threadId_, WM_QUIT, 0, 0);
    thread_.join();
  }
  HWND Window() const { return window_; }

 private:
  HWND window_ = nullptr;
  DWORD threadId_ = 0;
  std::thread thread_;
};

const SystemCursor kUser = kUserCursor;
const std::vector<DWORD>& kUserValues = kUserCursorValues;
SystemCursor Neutral() { return NeutralCursor(5); }

class Cohab : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(g_world, nullptr);
    g_world->Do("reset");
    ASSERT_TRUE(g_world->Load("mouse10.sim") && g_world->Load("mouse20.sim"));
    g_world->Do("plug mouse10");
    g_world->Do("plug mouse20");
    // The Enum keys of the two mice, from a move that is never posted.
    makerKey_ = std::wstring(kEnumKey) + Widen(zephsim::Field(g_world->Do("move mouse10 0 0").status, "instance"));
    otherKey_ = std::wstring(kEnumKey) + Widen(zephsim::Field(g_world->Do("move mouse20 0 0").status, "instance"));
    maker_ = std::make_unique<MachineValueGuard>(makerKey_, L"UpperFilters");
    other_ = std::make_unique<MachineValueGuard>(otherKey_, L"UpperFilters");
    ASSERT_TRUE(maker_->SetMulti(L"TMouFilt|mouclass"));
    ASSERT_TRUE(other_->SetMulti(L"mouclass"));

    // The user's own settings, and no driver type yet: the monitor's first
    // use saves them and makes them neutral.
    ASSERT_TRUE(kUser.Write(SPIF_UPDATEINIFILE));
    ASSERT_TRUE(driverType_.Delete());
    ASSERT_TRUE(machineDriverType_.Delete());
    HKEY key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kZephKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr), ERROR_SUCCESS);
    for (const wchar_t* name : kCursorValueNames) RegDeleteValueW(key, name);
    RegDeleteValueW(key, L"MouseSettingsCleared");
    RegCloseKey(key);
    RegDeleteKeyW(HKEY_CURRENT_USER, kCursorSnapshotKey);

    role_.Install();
    if (HasFatalFailure()) return;
    DeviceTypeInstallHandlers(g_pGbl->DeviceTypeHandlers);
    MainRole::InstallDeviceManagerRow();
    g_pMain->DevMgrApi.DeviceDispatchEvent = DeviceDispatchEvent;
    WndInitWorkItemList(g_pMain, &g_pMain->WorkItemList.List);
    EventTablesReset();
    ASSERT_TRUE(DeviceMgrMainInit(&g_pMain->DevMgrApi, 0, 0));
    g_pMain->hTarvelloMouseInUseEvent = inUse_ = CreateEventA(nullptr, TRUE, FALSE, MAIN_MOUSE_IN_USE_EVENT_NAME);
    g_pMain->hMouseCPLOpened = cplOpened_ = CreateEventA(nullptr, TRUE, FALSE, MAIN_CPL_OPENED_EVENT_NAME);
    g_pMain->hMouseCPLClosed = cplClosed_ = CreateEventA(nullptr, TRUE, FALSE, MAIN_CPL_CLOSED_EVENT_NAME);
    window_ = std::make_unique<MainWindowThread>();
    ASSERT_NE(window_->Window(), nullptr);
    g_pMain->hMainWindow = window_->Window();
    g_pMainShare->dwMainProcessId = GetCurrentProcessId();
    g_pMainShare->lMainProcessState = QD_MAINPROC_RUNNING;
    ASSERT_TRUE(ClientInit());
    {
      std::lock_guard<std::mutex> lock(g_changeLock);
      g_changes.clear();
      g_params.clear();
    }
    QD_EVENT_REGISTRATION reg = {};
    reg.Size = QD_EVENT_REGISTRATION_SIZE;
    reg.DUID = QD_GLOBAL_DUID;
    reg.EventType = QD_EVENT_CURSOR_SETT_CHANGED;
    reg.Flags = QD_EVENT_FLAG_CALLBACK;
    reg.Callback = OnChange;
    registration_ = QD_RegisterEvent(&reg);
    ASSERT_NE(registration_, QD_INVALID_HANDLE_VALUE) << std::hex << reg.Status;
  }

  void TearDown() override {
    MainCohabDiscardForTesting();
    MainCohabSetTiming(nullptr);
    if (registration_ != QD_INVALID_HANDLE_VALUE) QD_UnregisterEvent(registration_);
    ClientExit();
    if (g_pMain) {
      g_pMain->hMainWindow = nullptr;
      window_.reset();
      DeviceMgrMainExit(0, 0);
      WndCleanupWorkItemList(&g_pMain->WorkItemList.List);
      for (HANDLE h : {inUse_, cplOpened_, cplClosed_})
        if (h) CloseHandle(h);
    }
    role_.Remove();
    g_world->Do("rawdelay 0");
  }

  // The driver type through the driver's own request on the global device.
  QD_STATUS SetDriverType(ULONG type) {
    tDriverTypeRecord record = {sizeof record, type, 0};
    return QD_DeviceControl(QD_GLOBAL_DUID, QD_SET_MOUSE_DRIVER_TYPE, &record);
  }

  // A move of a simulated mouse, posted to the main window as the system
  // would deliver it.
  void Move(const char* device, int dx, int dy) {
    const zephsim::Answer a = g_world->Do("move " + std::string(device) + " " + std::to_string(dx) + " " + std::to_string(dy));
    unsigned long long input = 0;
    ASSERT_TRUE(zephsim::ParseNumber(zephsim::Field(a.status, "input"), &input)) << a.status;
    ASSERT_TRUE(PostMessageA(window_->Window(), WM_INPUT, RIM_INPUT, static_cast<LPARAM>(input)));
  }

  // This process's raw-input registrations in the world.
  size_t RawRegistrations() {
    size_t n = 0;
    for (const std::string& l : g_world->Do("rawregistrations").lines)
      n += zephsim::Field(l, "pid") == std::to_string(GetCurrentProcessId());
    return n;
  }
  ::testing::AssertionResult Registered(bool registered) {
    if (WaitFor([&] { return (RawRegistrations() > 0) == registered; })) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "raw input " << (registered ? "never registered" : "still registered");
  }
  ::testing::AssertionResult Changes(size_t n) {
    if (WaitFor([&] { return ChangeCount() >= n; }) && ChangeCount() == n) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << ChangeCount() << " reports instead of " << n << "\n" << log_.Tail();
  }
  // The monitor has taken the n-th occurrence of a trace line.
  ::testing::AssertionResult Traced(const std::string& text, size_t n = 1) {
    if (WaitFor([&] { return Occurrences(log_.Tail(), text) >= n; })) return ::testing::AssertionSuccess();
    const std::string tail = log_.Tail();
    return ::testing::AssertionFailure() << "\"" << text << "\" seen " << Occurrences(tail, text) << " times, not "
                                         << n << "\n"
                                         << tail;
  }
  // The monitor has taken the signal: it resets the event.
  ::testing::AssertionResult Signal(HANDLE event) {
    SetEvent(event);
    if (WaitFor([&] { return WaitForSingleObject(event, 0) == WAIT_TIMEOUT; })) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the monitor never took the signal\n" << log_.Tail();
  }
  ::testing::AssertionResult SystemIs(const SystemCursor& expected) {
    const SystemCursor now = SystemCursor::Read();
    if (now == expected) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << now.Text() << " instead of " << expected.Text();
  }

  CursorGuard cursor_;
  RegValueGuard driverType_{HKEY_CURRENT_USER, kZephKey, L"DriverType"};
  RegValueGuard machineDriverType_{HKEY_LOCAL_MACHINE, kZephKey, L"DriverType"};
  std::wstring makerKey_, otherKey_;
  std::unique_ptr<MachineValueGuard> maker_, other_;
  MainRole role_;
  std::unique_ptr<MainWindowThread> window_;
  HANDLE inUse_ = nullptr, cplOpened_ = nullptr, cplClosed_ = nullptr;
  QD_HANDLE registration_ = QD_INVALID_HANDLE_VALUE;
  LogWatch log_;
};

// ---------------------------------------------------------------------------

TEST_F(Cohab, InModeOneAnotherMouseTakesOverOnlyAfterItsDelayAndTheMakersMouseClearsAgain) {
  ASSERT_EQ(SetDriverType(3), QD_SUCCESS);
  // The first use saved the user's settings and made them neutral.
  EXPECT_EQ(ReadCursorValues(kCursorZephKey), kUserValues);
  EXPECT_EQ(UserDword(kCursorZephKey, L"MouseSettingsCleared"), 1u);
  EXPECT_EQ(UserDword(kZephKey, L"DriverType"), 3u);
  EXPECT_TRUE(SystemIs(Neutral()));
  ASSERT_TRUE(Registered(true));

  Move("mouse10", 3, -1);
  ASSERT_TRUE(Changes(1));
  tCursorSettingsChange c = Change(0);
  EXPECT_EQ(c.ulKind, CURSOR_SETT_TARVELLO);
  EXPECT_EQ(c.ulReserved, 0u);
  EXPECT_EQ(c.LastUsedDUID, QD_INVALID_DUID_VALUE) << "no device was used";
  EXPECT_EQ(c.lSpeedChange | c.lAccelerationChange | c.lVerticalScrollChange | c.lHorizontalScrollChange, 0);
  EXPECT_EQ(c.bButtonSwapChanged | c.ulReserved2, 0u);
  EXPECT_EQ(g_params[0], CURSOR_SETT_TARVELLO);

  // The other mouse for longer than its delay: the user's settings, once.
  Move("mouse20", 1, 1);
  ASSERT_TRUE(Changes(2));
  EXPECT_EQ(Change(1).ulKind, CURSOR_SETT_RESTORED);
  EXPECT_EQ(Change(1).LastUsedDUID, 0u);
  EXPECT_TRUE(SystemIs(kUser));
  EXPECT_EQ(UserDword(kCursorZephKey, L"MouseSettingsCleared"), 0u);
  Move("mouse20", 0, 4);
  ASSERT_TRUE(Traced("CC_THREAD_OTHERACTIVATION_EVENT (state 2)"));

  // The maker's mouse again: neutral again, the user's values saved again.
  // From now on the other mouse's delay outlasts the test.
  tCursorCohabTiming timing;
  timing.dwSwitchMs = 600000;
  MainCohabSetTiming(&timing);
  Move("mouse10", -2, 0);
  ASSERT_TRUE(Changes(3));
  EXPECT_EQ(Change(2).ulKind, CURSOR_SETT_TARVELLO);
  EXPECT_TRUE(SystemIs(Neutral()));
  EXPECT_EQ(ReadCursorValues(kCursorZephKey), kUserValues);

  // The other mouse moved, then the maker's mouse before the delay ran out:
  // nothing is restored.
  // The monitor said state 1 once already, at the other mouse's first move.
  Move("mouse20", 5, 5);
  ASSERT_TRUE(Traced("CC_THREAD_OTHERACTIVATION_EVENT (state 1)", 2));
  Move("mouse10", 1, 0);
  ASSERT_TRUE(Traced("CC_THREAD_TARVELLOACTIVATION_EVENT (state 3)"));
  EXPECT_TRUE(Changes(3));
  EXPECT_TRUE(SystemIs(Neutral()));
  // Moves without a distance are no moves.
  Move("mouse20", 0, 0);
  Move("mouse10", 0, 1);
  ASSERT_TRUE(Traced("CC_THREAD_TARVELLOACTIVATION_EVENT (state 1)"));
  EXPECT_FALSE(log_.Has("has moved (0,0)")) << log_.Tail();
  EXPECT_EQ(Kinds(), (std::vector<ULONG>{0, 1, 0}));
}

TEST_F(Cohab, InModeZeroAForeignMoveAfterTheQuietTimeRestoresAtOnce) {
  ASSERT_EQ(SetDriverType(2), QD_SUCCESS);
  ASSERT_TRUE(Registered(true));
  // The in-use signal marks the maker's mouse: raw input is not listened to
  // while it moves.
  SetEvent(inUse_);
  ASSERT_TRUE(Changes(1));
  EXPECT_EQ(Change(0).ulKind, CURSOR_SETT_TARVELLO);
  EXPECT_EQ(WaitForSingleObject(inUse_, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the monitor resets the signal";
  // After its quiet time raw input is listened to again, and the first
  // foreign move restores the user's settings without a delay.
  ASSERT_TRUE(Traced("Un-registered for WM_INPUT."));
  ASSERT_TRUE(Traced("Registered for WM_INPUT.", 2));
  ASSERT_TRUE(Registered(true));
  Move("mouse20", 2, 2);
  ASSERT_TRUE(Changes(2));
  EXPECT_EQ(Change(1).ulKind, CURSOR_SETT_RESTORED);
  EXPECT_TRUE(SystemIs(kUser));
  ASSERT_TRUE(Registered(false)) << "while another mouse is in use only the in-use signal counts";
  // The maker's mouse in use again clears again.
  SetEvent(inUse_);
  ASSERT_TRUE(Changes(3));
  EXPECT_EQ(Change(2).ulKind, CURSOR_SETT_TARVELLO);
  EXPECT_TRUE(SystemIs(Neutral()));
}

TEST_F(Cohab, ControlPanelChangesAreReportedAndTheTwoAnswersForgetOrKeepThem) {
  ASSERT_EQ(SetDriverType(3), QD_SUCCESS);
  ASSERT_TRUE(Registered(true));
  Move("mouse10", 1, 1);
  ASSERT_TRUE(Changes(1));

  // Opened and closed without a change: nothing.
  ASSERT_TRUE(Signal(cplOpened_));
  EXPECT_EQ(ReadCursorValues(kCursorSnapshotKey), (std::vector<DWORD>{10, 0, 0, 0, 5, 3, 0})) << "the snapshot";
  ASSERT_TRUE(Signal(cplClosed_));
  // The pointer speed changed while the panel was open: kind 2 with the
  // difference and the last used device.
  ASSERT_TRUE(Signal(cplOpened_));
  ASSERT_TRUE(WndSetPointerSpeed(14, SPIF_UPDATEINIFILE));
  ASSERT_TRUE(Signal(cplClosed_));
  ASSERT_TRUE(Changes(2));
  const tCursorSettingsChange c = Change(1);
  EXPECT_EQ(c.ulKind, CURSOR_SETT_CPL_CHANGED);
  EXPECT_EQ(c.lSpeedChange, 4);
  EXPECT_EQ(c.lAccelerationChange | c.lVerticalScrollChange | c.lHorizontalScrollChange, 0);
  EXPECT_EQ(c.bButtonSwapChanged, 0u);
  EXPECT_EQ(c.LastUsedDUID, QD_INVALID_DUID_VALUE);

  // Answer 10: the snapshot comes back and the driver type stays.
  EXPECT_EQ(SetDriverType(COHAB_FORGET_CPL_CHANGE), QD_SUCCESS);
  EXPECT_EQ(SystemCursor::Read().speed, 10);
  EXPECT_EQ(g_pMainShare->ulDriverType, 3u);
  EXPECT_EQ(UserDword(kZephKey, L"DriverType"), 3u);
  EXPECT_EQ(UserDword(kCursorSnapshotKey, L"MouseSettingsCleared"), 0u);

  // Answer 11 while cleared: nothing more to do.
  ASSERT_TRUE(WndSetPointerSpeed(14, SPIF_UPDATEINIFILE));
  EXPECT_EQ(SetDriverType(COHAB_CONFIRM_CPL_CHANGE), QD_SUCCESS);
  EXPECT_EQ(SystemCursor::Read().speed, 14);
  // With the user's settings back (another mouse), a change in the panel is
  // not reported, and answer 11 clears by force without saving.
  Move("mouse20", 1, 0);
  ASSERT_TRUE(Changes(3));
  EXPECT_EQ(Change(2).ulKind, CURSOR_SETT_RESTORED);
  ASSERT_TRUE(Signal(cplOpened_));
  ASSERT_TRUE(WndSetPointerSpeed(12, SPIF_UPDATEINIFILE));
  ASSERT_TRUE(Signal(cplClosed_));
  ASSERT_TRUE(Traced("Ignoring the latest Mouse CPL Interactions."));
  EXPECT_EQ(SetDriverType(COHAB_CONFIRM_CPL_CHANGE), QD_SUCCESS);
  EXPECT_EQ(SystemCursor::Read().speed, 10);
  EXPECT_EQ(UserDword(kCursorZephKey, L"MouseSettingsCleared"), 1u);
  EXPECT_EQ(ReadCursorValues(kCursorZephKey), kUserValues) << "a forced clear saves nothing";
  EXPECT_EQ(g_pMainShare->ulDriverType, 3u);
  EXPECT_TRUE(Changes(3));

  // Mice switched while the panel is open: the settings stay as the panel
  // left them, and its change is reported as kind 3.
  ASSERT_TRUE(Signal(cplOpened_));
  Move("mouse10", 2, 2);
  ASSERT_TRUE(Traced("Mice switched: state 2 -> 1."));
  EXPECT_EQ(SystemCursor::Read().speed, 10);
  ASSERT_TRUE(WndSetPointerSpeed(8, SPIF_UPDATEINIFILE));
  ASSERT_TRUE(Signal(cplClosed_));
  ASSERT_TRUE(Changes(4));
  EXPECT_EQ(Change(3).ulKind, CURSOR_SETT_CPL_SWITCHED);
  EXPECT_EQ(Change(3).lSpeedChange, -2);
  EXPECT_EQ(SystemCursor::Read().speed, 8);
}

TEST_F(Cohab, TheDriverTypeStopsTheMonitorOrRunsItInModesTwoZeroAndOne) {
  // 1: mode 2, the maker's settings always, only the panel is watched.
  ASSERT_EQ(SetDriverType(1), QD_SUCCESS);
  ASSERT_TRUE(Signal(cplOpened_));
  ASSERT_TRUE(WndSetPointerSpeed(16, SPIF_UPDATEINIFILE));
  ASSERT_TRUE(Signal(cplClosed_));
  ASSERT_TRUE(Changes(1));
  EXPECT_EQ(Change(0).ulKind, CURSOR_SETT_CPL_MODE2);
  EXPECT_EQ(Change(0).lSpeedChange, 6);
  EXPECT_EQ(RawRegistrations(), 0u) << "mode 2 does not listen to raw input";

  // 2: mode 0, the in-use signal.
  ASSERT_EQ(SetDriverType(2), QD_SUCCESS);
  EXPECT_TRUE(log_.Has("Mode is changed from 2 to 0."));
  ASSERT_TRUE(Traced("CC_THREAD_RESET_EVENT"));
  ASSERT_TRUE(Registered(true));
  SetEvent(inUse_);
  ASSERT_TRUE(Changes(2));
  EXPECT_EQ(Change(1).ulKind, CURSOR_SETT_TARVELLO);

  // 3: mode 1, raw input tells the maker's mouse.
  ASSERT_EQ(SetDriverType(3), QD_SUCCESS);
  EXPECT_TRUE(log_.Has("Mode is changed from 0 to 1."));
  ASSERT_TRUE(Traced("CC_THREAD_RESET_EVENT", 2));
  Move("mouse20", 1, 1);
  ASSERT_TRUE(Changes(3));
  EXPECT_EQ(Change(2).ulKind, CURSOR_SETT_RESTORED);
  Move("mouse10", 1, 1);
  ASSERT_TRUE(Changes(4));
  EXPECT_EQ(Change(3).ulKind, CURSOR_SETT_TARVELLO);

  // 0: stopped; raw input is given back and nothing is watched.
  ASSERT_EQ(SetDriverType(0), QD_SUCCESS);
  EXPECT_TRUE(Traced("STOP EVENT Received"));
  EXPECT_TRUE(Registered(false));
  EXPECT_EQ(UserDword(kZephKey, L"DriverType"), 0u);
  EXPECT_EQ(g_pMainShare->ulDriverType, 0u);
  // Back to 3: a new thread.
  ASSERT_EQ(SetDriverType(3), QD_SUCCESS);
  ASSERT_TRUE(Registered(true));
  EXPECT_EQ(SetDriverType(4), QD_INVALID_PARAMETER);
  EXPECT_EQ(g_pMainShare->ulDriverType, 3u);
}

TEST_F(Cohab, ARegistrationThatHangsThreeTimesDisablesTheMonitorWithTheMakersSettingsApplied) {
  g_world->Do("rawdelay 1500");
  ASSERT_EQ(SetDriverType(3), QD_SUCCESS);
  ASSERT_TRUE(Traced("Detected system hang after calling RegisterRawInputDevices( )."));
  // A restore first, so that the disable has something to clear.
  Move("mouse20", 1, 1);
  ASSERT_TRUE(Changes(1));
  EXPECT_TRUE(SystemIs(kUser));
  ASSERT_EQ(SetDriverType(0), QD_SUCCESS);  // the thread's end gives raw input back: the second
  ASSERT_TRUE(Traced("Detected system hang after calling RegisterRawInputDevices( ).", 2));
  EXPECT_FALSE(log_.Has("Cursor Cohab disabled"));
  ASSERT_EQ(SetDriverType(3), QD_SUCCESS);
  ASSERT_TRUE(Traced("Cursor Cohab disabled because RegisterRawInputDevices( ) hangs the system."));
  ASSERT_TRUE(Changes(2));
  EXPECT_EQ(Change(1).ulKind, CURSOR_SETT_TARVELLO);
  EXPECT_TRUE(SystemIs(Neutral()));
  EXPECT_EQ(UserDword(kCursorZephKey, L"MouseSettingsCleared"), 1u);
  ASSERT_TRUE(Registered(false)) << "the thread ended";

  // Starts do nothing from now on; the settings stay the maker's.
  g_world->Do("rawdelay 0");
  ASSERT_EQ(SetDriverType(2), QD_SUCCESS);
  ASSERT_TRUE(Traced("Cursor Cohab is disabled: mode 0 is not started."));
  EXPECT_EQ(RawRegistrations(), 0u);
  Move("mouse20", 3, 3);
  ASSERT_TRUE(Traced("has moved (3,3)"));
  EXPECT_TRUE(Changes(2));
  EXPECT_TRUE(SystemIs(Neutral()));
}

// Starts and stops come from threads that nothing orders: the object is made
// once and one monitor thread runs however many starts race.
TEST_F(Cohab, RacingStartsMakeOneObjectAndOneMonitorThread) {
  MainCohabDiscardForTesting();
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    LogWatch log;
    HANDLE go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::vector<std::thread> threads;
    std::vector<BOOL> started(8, FALSE);
    for (size_t i = 0; i < started.size(); ++i)
      threads.emplace_back([&, i] {
        WaitForSingleObject(go, kLongWaitMs);
        started[i] = MainCohabStartMouseSwitching(1);
      });
    SetEvent(go);
    for (auto& t : threads) t.join();
    CloseHandle(go);
    for (BOOL b : started) EXPECT_TRUE(b);
    ASSERT_TRUE(Registered(true));
    MainCohabStopMouseSwitching(0);
    ASSERT_TRUE(Registered(false));
    auto Count = [&](const std::string& text) { return Occurrences(log.Tail(), text); };
    EXPECT_EQ(Count("CCursorCohab - Entry."), round == 0 ? 1u : 0u);
    EXPECT_EQ(Count("MiceMonitorThread - Entry."), 1u);
    EXPECT_EQ(Count("The thread is already running."), 7u);
  }
}

// Which mouse is the maker's: a filter name containing "TMou" in the device's
// "UpperFilters", read within its buffer whatever the value holds.
TEST_F(Cohab, TheMakersMouseIsKnownByItsUpperFilters) {
  struct Filters {
    const char* name;
    DWORD type;
    std::vector<BYTE> value;  // empty: no value
    bool maker;
  };
  auto Wide = [](const std::wstring& text) {
    const BYTE* p = reinterpret_cast<const BYTE*>(text.c_str());
    return std::vector<BYTE>(p, p + (text.size() + 1) * sizeof(wchar_t));
  };
  std::vector<BYTE> unterminated(258, 'x');
  memcpy(unterminated.data() + 254, "TMou", 4);
  std::vector<BYTE> tooLong(300, 'x');
  memcpy(tooLong.data(), "TMou", 4);
  const Filters cases[] = {
      {"second of several filters", REG_MULTI_SZ, Wide(std::wstring(L"kbdflt\0TMouFlt\0mouclass\0", 24)), true},
      {"a single string", REG_SZ, Wide(L"xTMouy"), true},
      {"a maker's device without the filter", REG_MULTI_SZ, Wide(std::wstring(L"mouclass\0tmouflt\0", 18)), false},
      {"no value", REG_MULTI_SZ, {}, false},
      {"unterminated, the name at the very end of the buffer", REG_BINARY, unterminated, true},
      {"longer than the buffer", REG_BINARY, tooLong, false},
  };
  size_t expected = 0;
  for (const Filters& f : cases) {
    SCOPED_TRACE(f.name);
    // A new monitor knows no mouse yet.
    MainCohabDiscardForTesting();
    if (f.value.empty())
      ASSERT_TRUE(maker_->Delete());
    else
      ASSERT_TRUE(maker_->Set(f.type, f.value.data(), static_cast<DWORD>(f.value.size())));
    ASSERT_TRUE(WriteCursorValues(kCursorZephKey, kUserValues, 1));
    ASSERT_EQ(SetDriverType(3), QD_SUCCESS);
    ASSERT_TRUE(Registered(true));
    // In a new run a maker's mouse clears, any other restores.
    Move("mouse10", 1, 2);
    ASSERT_TRUE(Changes(++expected));
    EXPECT_EQ(Change(expected - 1).ulKind, f.maker ? CURSOR_SETT_TARVELLO : CURSOR_SETT_RESTORED);
    ASSERT_EQ(SetDriverType(0), QD_SUCCESS);
    ASSERT_TRUE(Registered(false));
  }
}

}  // namespace
