// The main process's set-up, module loading, broadcasts, main window and
// shut-down, run in this process as the main role: MainInit and what it
// leaves for QD_Main, MainLoadUMD with the test modules staged under the
// module file names, MainAPIBroadcastControl, the session, power and
// console state machine behind the window procedure, the delayed session
// registration and the double WM_CLOSE.
#include <gtest/gtest.h>

#include <windows.h>
#include <wtsapi32.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "DeviceMgr.h"
#include "DeviceModels.h"
#include "DeviceRecords.h"
#include "DllProcess.h"
#include "DeviceLookup.h"
#include "DrvEvents.h"
#include "MainPending.h"
#include "MainRole.h"
#include "MainProcess.h"
#include "MainWindow.h"
#include "QdApi.h"
#include "ShareList.h"
#include "SynchMgr.h"
#include "TestSupport.h"
#include "TraceLog.h"
#include "WndWindow.h"
#include "WndWorkItem.h"

using namespace zephtest;

namespace {

::testing::Environment* const g_traceEnv =
    ::testing::AddGlobalTestEnvironment(new zephtest::TraceToLogFile("MAINCORE"));

// Reads the structure as an array of pointers, slot n lying n pointer sizes from its start. This
// holds as long as the members up to that slot are pointer-sized.
void* Slot(const DevMgrApi& api, ULONG slot) { return reinterpret_cast<void* const*>(&api)[slot]; }
// Turns function pointers of different signatures into one type, so that they can share a table
// and be compared and printed by gtest.
template <typename Fn>
void* Fn2Ptr(Fn fn) {
  return reinterpret_cast<void*>(fn);
}

// This process as the main role, with MainInit run as the load runs it.
class MainCore : public ::testing::Test {
 protected:
  void SetUp() override {
    role_.Install(MainRole::kNoMainData);
    // An ASSERT that fails inside Install leaves Install alone, not this method. Without this
    // check the set-up would go on with a role that was not installed.
    if (HasFatalFailure()) return;
    gbl_ = role_.Gbl();
    share_ = role_.Share();
    gbl_->ulOsVersion = 12;
    gbl_->hFLockChangeEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    // Names this process as the main process before MainInit runs, the position in which the load
    // would have left the shared memory.
    share_->dwMainProcessId = GetCurrentProcessId();
    ASSERT_TRUE(MainInit());
    ASSERT_NE(g_pMain, nullptr);
  }
  void TearDown() override {
    // MainExit runs here only if the workers were started and no earlier shut-down has finished.
    // Tests that never start them go straight to MainDiscard, which must leave g_pMain null in
    // both cases.
    if (g_pMain && g_pMain->bWorkersStarted && !g_pMain->bExitDone) MainExit();
    MainDiscard();
    EXPECT_EQ(g_pMain, nullptr);
    CloseHandle(gbl_->hFLockChangeEvent);
    role_.Remove();
  }

  MainRole role_;
  tGlobalData* gbl_ = nullptr;
  tMainShare* share_ = nullptr;
};

TEST_F(MainCore, InitFillsModuleZeroAndTheServiceSlotsAndLeavesItsThreadsWaiting) {
  // Module 0 is built in: its entries point at functions linked into this process, and hModule
  // stays null because there is no library behind it.
  const tHwApi& row0 = g_pMain->HwApi[UMD_DEVICE_MGR];
  EXPECT_EQ(row0.hModule, nullptr);
  EXPECT_EQ(Fn2Ptr(row0.MainInit), Fn2Ptr(DeviceMgrMainInit));
  EXPECT_EQ(Fn2Ptr(row0.MainExit), Fn2Ptr(DeviceMgrMainExit));
  EXPECT_EQ(Fn2Ptr(row0.Control), Fn2Ptr(DeviceMgrControl));
  EXPECT_EQ(Fn2Ptr(row0.EvaluateEventCompatibility), Fn2Ptr(DeviceMgrEvaluateEventCompatibility));
  EXPECT_EQ(Fn2Ptr(row0.RegisterEvent), Fn2Ptr(DeviceMgrRegisterEvent));
  EXPECT_EQ(Fn2Ptr(row0.UnregisterEvent), Fn2Ptr(DeviceMgrUnregisterEvent));
  EXPECT_EQ(Fn2Ptr(row0.DeviceControl), Fn2Ptr(DeviceMgrDeviceControl));
  EXPECT_EQ(Fn2Ptr(row0.DeviceStop), nullptr);
  EXPECT_EQ(Fn2Ptr(row0.DeviceCleanup), nullptr);
  // Comparing whole rows with zeroes covers the module handle and all entries at once, including
  // entries added to tHwApi later.
  const tHwApi empty = {};
  for (ULONG i = 1; i < QD_UMD_COUNT; ++i)
    EXPECT_EQ(memcmp(&g_pMain->HwApi[i], &empty, sizeof empty), 0) << "row " << i;

  // Checked by slot number and not by member name, so that two members swapped in DevMgrApi are
  // noticed although code using the names would still compile.
  const DevMgrApi& api = g_pMain->DevMgrApi;
  const struct {
    ULONG slot;
    void* value;
  } slots[] = {
      {0, share_},
      {1, gbl_},
      {2, g_pMain},
      {3, Fn2Ptr(DeviceCreate)},
      {4, Fn2Ptr(DeviceGetAndLock)},
      {5, Fn2Ptr(GetAndLockHardwareEventFromHandle)},
      {6, Fn2Ptr(DeviceSetModel)},
      {7, Fn2Ptr(DeviceSetRelationship)},
      {8, nullptr},
      {9, Fn2Ptr(DeviceStart)},
      {10, Fn2Ptr(DeviceRemove)},
      {11, Fn2Ptr(DeviceDispatchEvent)},
      {12, Fn2Ptr(DeviceRegisterEvent)},
      {13, Fn2Ptr(DeviceUnregisterEvent)},
      {14, Fn2Ptr(DeviceGetCapability)},
      {15, Fn2Ptr(DeviceParseListQuick)},
      {16, Fn2Ptr(DeviceParseList)},
      {17, Fn2Ptr(DeviceParseListRemoveUmd)},
      {18, Fn2Ptr(QD_DeviceControl)},
      {19, Fn2Ptr(DeviceFindModelInfo)},
      {20, Fn2Ptr(DeviceReportUnknown)},
      {21, Fn2Ptr(DevMgrSignalRefreshComplete)},
      {22, Fn2Ptr(DeviceIsChildOrSlaveOf)},
      {23, Fn2Ptr(DeviceBuildMintermString)},
      {24, Fn2Ptr(DeviceBuildCapabilityString)},
      {25, Fn2Ptr(LoadFeatureListFile)},
      {26, Fn2Ptr(ReloadIniFiles)},
  };
  for (const auto& s : slots) EXPECT_EQ(Slot(api, s.slot), s.value) << "slot " << s.slot;
  // The system binding needs library loads: QD_Main makes it.
  for (ULONG slot = 27; slot < 54; ++slot) EXPECT_EQ(Slot(api, slot), nullptr) << "slot " << slot;

  // Under the loader lock the threads exist but do not run, and no
  // work-item list is started yet.
  for (HANDLE thread : {g_pMain->hClientManagerThread, g_pMain->hKeyboardFLockThread}) {
    ASSERT_NE(thread, nullptr);
    // SuspendThread returns the count before the call: 1 means created suspended and not resumed
    // since. The call raises it to 2, so the ResumeThread below must bring it back to 1, or a
    // later single resume would not start the thread.
    EXPECT_EQ(SuspendThread(thread), 1u);
    ResumeThread(thread);
  }
  EXPECT_EQ(g_pMain->WorkItemList.List.hThread, nullptr);
  EXPECT_EQ(g_pMain->DelayedWorkItemList.List.hThread, nullptr);
  // A timeout of 0 only asks for the state. Neither the stop event nor the exit event may be
  // signalled yet, or a waiter would take the shut-down as begun.
  EXPECT_EQ(WaitForSingleObject(g_pMain->hStopMainProcessThreadEvent, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(WaitForSingleObject(g_pMain->hMainExitEvent, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_NE(g_pMain->hBroadcastMutex, nullptr);
  EXPECT_NE(g_pMain->hHWListMutex, nullptr);
  EXPECT_EQ(g_pMain->ulSize, sizeof(tMainData));
  EXPECT_EQ(g_pMain->dwSessionState, 0u);
  for (ULONG i = 0; i < QD_SUSPENDED_LIST_SIZE; ++i) {
    EXPECT_EQ(g_pMain->SuspendedArrivals[i], QD_SUSPENDED_SLOT_EMPTY);
    EXPECT_EQ(g_pMain->SuspendedRemovals[i], QD_SUSPENDED_SLOT_EMPTY);
  }
  // A second set-up in the same process is refused.
  tMainData* const first = g_pMain;
  // The refusal must also leave the existing data alone, which is why the pointer is compared with
  // the one saved before the call.
  EXPECT_FALSE(MainInit());
  EXPECT_EQ(g_pMain, first);
}

TEST_F(MainCore, DiscardEndsTheThreadsThatNeverRan) {
  HANDLE threads[2] = {};
  // The test needs handles of its own: after MainDiscard g_pMain is null, and the thread handles
  // in it can no longer be reached.
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), g_pMain->hClientManagerThread, GetCurrentProcess(), &threads[0],
                              SYNCHRONIZE, FALSE, 0));
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), g_pMain->hKeyboardFLockThread, GetCurrentProcess(), &threads[1],
                              SYNCHRONIZE, FALSE, 0));
  LogWatch log;
  MainDiscard();
  EXPECT_EQ(g_pMain, nullptr);
  // Waits for both threads before the log is searched, so the missing entry line cannot be one
  // that a thread was still about to write.
  EXPECT_EQ(WaitForMultipleObjects(2, threads, TRUE, kLongWaitMs), WAIT_OBJECT_0);
  EXPECT_LOG(log, "MainDiscard - The main process did not run.");
  // The client manager never got to its first line.
  EXPECT_FALSE(log.Has("MainClientManagerThread - Entry."));
  for (HANDLE h : threads) CloseHandle(h);
}

// ---------------------------------------------------------------------------
// Loading single modules from a staged folder.

class MainModules : public MainCore {
 protected:
  void SetUp() override {
    // The base set-up comes first because it provides gbl_, which is written to below, and
    // g_pMain, whose rows the loads fill.
    MainCore::SetUp();
    // A few test libraries are copied under the names the loader is given, so what a module lacks
    // depends on the source file. ZEPHUSB.DLL and ZEPHNODBG.DLL are not staged, which gives the
    // tests their missing libraries.
    const struct {
      const wchar_t* source;
      const wchar_t* target;
    } files[] = {
        {L"testumd_full.dll", L"ZEPHXPP.DLL"},    {L"testumd_full.dll", L"ZEPHDBG.DLL"},
        {L"testumd_nostop.dll", L"ZEPHZW.DLL"},   {L"testumd_nounreg.dll", L"ZEPHKTID.DLL"},
        {L"testumd_v02.dll", L"ZEPHMOU.DLL"},     {L"testumd_v02.dll", L"ZEPHDBG2.DLL"},
        {L"testumd_full.dll", L"ZEPHNOPE.DLL"},
    };
    for (const auto& f : files)
      ASSERT_TRUE(CopyFileW((TestDir() + f.source).c_str(), (stage_.Path() + f.target).c_str(), FALSE))
          << Narrow(f.source);
    // Directs MainLoadUMD to the staged folder, which it joins with the bare file name.
    strcpy(gbl_->sModulePath, Narrow(stage_.Path()).c_str());
    log_ = stage_.Path() + L"modules.log";
    // Set before the first load. The test modules run in this process and write their calls to the
    // file that ModuleLog reads back.
    SetEnvironmentVariableW(L"ZEPHTESTUMD_LOG", log_.c_str());
  }
  void TearDown() override {
    // Has to run before the base class discards g_pMain, whose rows hold the module handles. It
    // also comes before stage_ is destroyed, as Windows does not delete the file of a loaded
    // library.
    MainFreeUMDDlls();
    SetEnvironmentVariableW(L"ZEPHTESTUMD_LOG", nullptr);
    MainCore::TearDown();
  }
  std::string ModuleLog() const { return ReadFileBytes(log_); }
  // Asks with the full path, so a library of the same name from another folder does not count.
  // GetModuleHandleW adds no reference, so asking does not keep the library loaded.
  bool IsLoaded(const wchar_t* file) const { return GetModuleHandleW((stage_.Path() + file).c_str()) != nullptr; }

  TempDir stage_;
  std::wstring log_;
};

TEST_F(MainModules, LoadKeepsOnlyModulesThatMeetTheContract) {
  // A refusal can come at three points. A missing file, prefix or required entry ends the load
  // before the version query; a wrong version ends it after. The minor number must match exactly:
  // 1 for most rows, 0 for the debugging module, and 0.2 is refused for both.
  struct Case {
    const char* what;
    ULONG index;
    const char* file;
    const char* prefix;
    ULONG minor;
    bool used;
    bool optionalEntries;  // DeviceStop and DeviceCleanup, when used
    bool versionAsked;
  } cases[] = {
      {"complete module", UMD_XRPP, "ZEPHXPP.DLL", "Xrpp", 1, true, true, true},
      {"debugging module reporting 0.0", UMD_DEBUG, "ZEPHDBG.DLL", "Debug", 0, true, true, true},
      {"no DeviceStop and DeviceCleanup", UMD_GLIDEMARK, "ZEPHZW.DLL", "Glidemark", 1, true, false, true},
      {"no UnregisterEvent", UMD_KEYTIDE, "ZEPHKTID.DLL", "Keytide", 1, false, false, false},
      {"reports 0.2", UMD_MOUFILT, "ZEPHMOU.DLL", "Mou", 1, false, false, true},
      {"debugging module reporting 0.2", UMD_DEBUG, "ZEPHDBG2.DLL", "Debug", 0, false, false, true},
      {"prefix not exported", UMD_HIDFILT_CC, "ZEPHNOPE.DLL", "Nope", 1, false, false, false},
      {"library missing", UMD_USBFILT, "ZEPHUSB.DLL", "Usb", 1, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Empties the record between cases, since a query logged for an earlier module with the same
    // index would otherwise count for this one. A missing file is no error here.
    DeleteFileW(log_.c_str());
    LogWatch trace;
    const BOOL used = MainLoadUMD(c.index, c.file, c.prefix, 0, c.minor);
    EXPECT_EQ(used != FALSE, c.used);
    const tHwApi& row = g_pMain->HwApi[c.index];
    if (c.used) {
      EXPECT_NE(row.hModule, nullptr);
      for (const void* entry : {Fn2Ptr(row.MainInit), Fn2Ptr(row.MainExit), Fn2Ptr(row.Control),
                                Fn2Ptr(row.EvaluateEventCompatibility), Fn2Ptr(row.RegisterEvent),
                                Fn2Ptr(row.UnregisterEvent), Fn2Ptr(row.DeviceControl)})
        EXPECT_NE(entry, nullptr);
      EXPECT_EQ(row.DeviceStop != nullptr, c.optionalEntries);
      EXPECT_EQ(row.DeviceCleanup != nullptr, c.optionalEntries);
      EXPECT_TRUE(MainTestUMD(c.index));
    } else {
      const tHwApi empty = {};
      // A refused module must not leave a half-filled row, because a non-null entry is taken as
      // callable, as the broadcasts show.
      EXPECT_EQ(memcmp(&row, &empty, sizeof empty), 0) << "the row is cleared";
      EXPECT_FALSE(IsLoaded(Widen(c.file).c_str())) << "a module not used is not kept loaded";
      EXPECT_LOG(trace, "MainClearUMD - UMD " + std::to_string(c.index) + " cleared.");
    }
    // For the debugging module, index 3, the line looked for is "3 Control 0". It must appear even
    // when the module is refused for its version, and must be absent when the load ended earlier.
    const std::string asked = std::to_string(c.index) + " Control 0\n";
    EXPECT_EQ(ModuleLog().find(asked) != std::string::npos, c.versionAsked) << ModuleLog();
    // Nothing but the version query reaches a module while it is loaded.
    EXPECT_EQ(ModuleLog().find("MainInit"), std::string::npos);
    // Used modules leave their row for the next case with the same index.
    if (c.used) {
      // The handle is copied first because MainClearUMD empties the row without giving up the
      // library. The reference is then dropped here; without that the file would stay loaded.
      const HMODULE module = row.hModule;
      MainClearUMD(c.index);
      FreeLibrary(module);
    }
  }
  // Neither an index past the table nor index 0 may be written, even though this library and
  // prefix would pass the contract.
  EXPECT_FALSE(MainLoadUMD(UMD_MAX_INDEX, "ZEPHXPP.DLL", "Xrpp", 0, 1));
  EXPECT_FALSE(MainLoadUMD(UMD_DEVICE_MGR, "ZEPHXPP.DLL", "Xrpp", 0, 1)) << "row 0 is the built-in module";
  EXPECT_EQ(Fn2Ptr(g_pMain->HwApi[UMD_DEVICE_MGR].MainInit), Fn2Ptr(DeviceMgrMainInit));
}

TEST_F(MainModules, MissingLibrariesAreWarningsExceptTheDebuggingModule) {
  LogWatch trace;
  EXPECT_FALSE(MainLoadUMD(UMD_USBFILT, "ZEPHUSB.DLL", "Usb", 0, 1));
  EXPECT_FALSE(MainLoadUMD(UMD_DEBUG, "ZEPHNODBG.DLL", "Debug", 0, 0));
  // Both attempts are made before the text is taken, so one string can show the warning for index
  // 5 and the plain message for index 3.
  const std::string text = trace.Tail();
  const std::string usb = "<warning> MainLoadUMD - UMD[5] file '" + Narrow(stage_.Path()) + "ZEPHUSB.DLL' is not present.";
  const std::string dbg = "MainLoadUMD - UMD[3] file '" + Narrow(stage_.Path()) + "ZEPHNODBG.DLL' is not present.";
  EXPECT_NE(text.find(usb), std::string::npos) << text;
  EXPECT_NE(text.find(dbg), std::string::npos) << text;
  // The line above has found the message itself, so this one proves that it was written without
  // the warning mark and not merely left out.
  EXPECT_EQ(text.find("<warning> " + dbg), std::string::npos) << "a missing debugging module is normal";
}

TEST_F(MainModules, FreeUnloadsEveryLibraryOnceForEachLoad) {
  // One file under two prefixes holds two references.
  ASSERT_TRUE(CopyFileW((TestDir() + L"testumd_full.dll").c_str(), (stage_.Path() + L"ZEPHHID.DLL").c_str(), FALSE));
  // Windows maps a file once per process and counts the loads. Two rows therefore share one
  // handle, and the library leaves only after two FreeLibrary calls; freeing by distinct handle
  // would keep it loaded.
  ASSERT_TRUE(MainLoadUMD(UMD_HIDFILT_MOUSE, "ZEPHHID.DLL", "HidMouse", 0, 1));
  ASSERT_TRUE(MainLoadUMD(UMD_HIDFILT_CC, "ZEPHHID.DLL", "HidCc", 0, 1));
  ASSERT_TRUE(MainLoadUMD(UMD_XRPP, "ZEPHXPP.DLL", "Xrpp", 0, 1));
  EXPECT_EQ(g_pMain->HwApi[UMD_HIDFILT_MOUSE].hModule, g_pMain->HwApi[UMD_HIDFILT_CC].hModule);
  LogWatch trace;
  MainFreeUMDDlls();
  EXPECT_FALSE(IsLoaded(L"ZEPHHID.DLL"));
  EXPECT_FALSE(IsLoaded(L"ZEPHXPP.DLL"));
  for (ULONG i : {UMD_HIDFILT_MOUSE, UMD_HIDFILT_CC, UMD_XRPP}) EXPECT_EQ(g_pMain->HwApi[i].hModule, nullptr);
  EXPECT_NE(g_pMain->HwApi[UMD_DEVICE_MGR].MainInit, nullptr) << "module 0 stays";
  EXPECT_LOG(trace, "QD_Main - Freing the UMD:6 'UMD_HIDFILT_MOUSE' library.");
  EXPECT_LOG(trace, "QD_Main - Unloading UMD:0 'UMD_DEVICE_MGR'.");
}

// ---------------------------------------------------------------------------
// Broadcasts.

std::mutex g_callsLock;
// Filled by FakeControl on whichever thread broadcasts, so it is read and cleared under
// g_callsLock, through TakeCalls.
std::vector<std::pair<ULONG, ULONG>> g_controlCalls;  // (module, code)
// One bit per module index: 1u << 12 lets module 12 answer FALSE. It is read without a lock and
// must be set before a broadcast starts.
ULONG g_failingModules = 0;
std::atomic<int> g_inControl{0};
std::atomic<int> g_maxInControl{0};
DWORD g_controlSleepMs = 0;

// The Control entry is not told which module it stands for. Each template argument gives a
// function with an address of its own, which records its own index.
template <ULONG N>
BOOL FakeControl(ULONG code, void* /*pData*/, ULONG_PTR, ULONG_PTR) {
  const int now = ++g_inControl;
  // Raises the maximum without a lock. If another thread changes it first, the failed exchange
  // loads the new value into seen, and the loop ends once that is at least now. Two overlapping
  // calls thus leave 2 there.
  int seen = g_maxInControl.load();
  while (now > seen && !g_maxInControl.compare_exchange_weak(seen, now)) {
  }
  // Sleeps while counted as inside, and before the call is recorded. Overlapping calls so get time
  // to meet, and a caller that does not wait finds the record still empty.
  if (g_controlSleepMs) Sleep(g_controlSleepMs);
  {
    std::lock_guard<std::mutex> lock(g_callsLock);
    g_controlCalls.push_back({N, code});
  }
  --g_inControl;
  return (g_failingModules & (1u << N)) ? FALSE : TRUE;
}

// Hands over the calls and forgets them, so the fixtures and test loops also use it to throw away
// what earlier steps recorded.
std::vector<std::pair<ULONG, ULONG>> TakeCalls() {
  std::lock_guard<std::mutex> lock(g_callsLock);
  auto calls = g_controlCalls;
  g_controlCalls.clear();
  return calls;
}
// Keeps the order of the calls for one module, which lets two modules be compared with the same
// expected list of codes.
std::vector<ULONG> CodesOf(ULONG module, const std::vector<std::pair<ULONG, ULONG>>& calls) {
  std::vector<ULONG> codes;
  for (const auto& c : calls)
    if (c.first == module) codes.push_back(c.second);
  return codes;
}

class MainBroadcast : public MainCore {
 protected:
  void SetUp() override {
    MainCore::SetUp();
    // Clears row 0 as well, so that the built-in module does not run. Rows 0, 1, 4 and 12 then get
    // an entry; the gaps between them show that empty rows are passed over.
    ZeroMemory(g_pMain->HwApi, sizeof g_pMain->HwApi);
    g_pMain->HwApi[0].Control = FakeControl<0>;
    g_pMain->HwApi[1].Control = FakeControl<1>;
    g_pMain->HwApi[4].Control = FakeControl<4>;
    g_pMain->HwApi[12].Control = FakeControl<12>;
    // The recorders are globals and outlive a test, so leftovers from the previous one are removed
    // here.
    TakeCalls();
    g_failingModules = 0;
    g_controlSleepMs = 0;
  }
};

TEST_F(MainBroadcast, CallsEveryPresentControlInIndexOrderAndStopsOnlyWhenAsked) {
  using Calls = std::vector<std::pair<ULONG, ULONG>>;
  // Expected calls are pairs of module and code. With module 1 failing and no continuing, the list
  // ends at {1, 6}. When module 12 fails, the same four calls are made as in a success, since
  // nothing comes after it.
  struct Case {
    const char* what;
    ULONG failing;
    BOOL continueOnFailure;
    Calls expected;
  } cases[] = {
      {"all answer", 0, TRUE, {{0, 6}, {1, 6}, {4, 6}, {12, 6}}},
      {"all answer, no continuing", 0, FALSE, {{0, 6}, {1, 6}, {4, 6}, {12, 6}}},
      {"one fails, continue", 1u << 1, TRUE, {{0, 6}, {1, 6}, {4, 6}, {12, 6}}},
      {"one fails, stop", 1u << 1, FALSE, {{0, 6}, {1, 6}}},
      {"the last fails, stop", 1u << 12, FALSE, {{0, 6}, {1, 6}, {4, 6}, {12, 6}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    g_failingModules = c.failing;
    LogWatch trace;
    MainAPIBroadcastControl(6, 0x11, 0x22, 0x33, c.continueOnFailure);
    EXPECT_EQ(TakeCalls(), c.expected);
    // One failure makes the logged result 0 even when the broadcast goes on to the remaining
    // modules.
    EXPECT_LOG(trace, "MainAPIBroadcastControl - Exit " + std::string(c.failing ? "0" : "1") + ".");
  }
}

TEST_F(MainBroadcast, BroadcastsFromSeveralThreadsNeverOverlap) {
  g_controlSleepMs = 5;
  g_maxInControl = 0;
  // Each thread sends its own code, 1 to 3, five times. The code tells afterwards which broadcast
  // a recorded call belongs to.
  auto broadcaster = [](LPVOID code) -> DWORD {
    for (int i = 0; i < 5; ++i)
      MainAPIBroadcastControl(static_cast<ULONG>(reinterpret_cast<ULONG_PTR>(code)), 0, 0, 0, TRUE);
    return 0;
  };
  HANDLE threads[3];
  for (ULONG i = 0; i < 3; ++i)
    threads[i] = CreateThread(nullptr, 0, broadcaster, reinterpret_cast<LPVOID>(static_cast<ULONG_PTR>(i + 1)), 0,
                              nullptr);
  ASSERT_EQ(WaitForMultipleObjects(3, threads, TRUE, kLongWaitMs), WAIT_OBJECT_0);
  for (HANDLE h : threads) CloseHandle(h);
  EXPECT_EQ(g_maxInControl.load(), 1) << "a module never sees two Control calls at once";
  const auto calls = TakeCalls();
  // 3 threads, 5 broadcasts and 4 modules with a Control entry make 60 calls, so none may be lost
  // or doubled.
  EXPECT_EQ(calls.size(), 3u * 5u * 4u);
  // Each broadcast reaches the modules in index order without another
  // broadcast's calls in between.
  for (size_t i = 0; i + 3 < calls.size(); i += 4) {
    // The calls are taken in groups of four. Two mixed broadcasts would give an order such as 0,
    // 0, 1, 1, and the fourth call would then not be module 12 or would carry another code.
    EXPECT_EQ(calls[i].first, 0u);
    EXPECT_EQ(calls[i + 3].first, 12u);
    EXPECT_EQ(calls[i].second, calls[i + 3].second);
  }
}

// ---------------------------------------------------------------------------
// The main window and its work, with the workers running.

HANDLE g_exitEntered = nullptr;
HANDLE g_exitRelease = nullptr;
// Tells the test that the shut-down has reached a module, then holds it there until released. The
// wait has a limit, so a test that fails before the release does not hang.
BOOL BlockingMainExit(ULONG_PTR, ULONG_PTR) {
  SetEvent(g_exitEntered);
  WaitForSingleObject(g_exitRelease, kLongWaitMs);
  return TRUE;
}

std::vector<std::pair<QD_DUID, ULONG>> g_restores;
// Keeps its list without a lock. The tests therefore read it after Drain, or after calling
// MainRestoreAllSettings directly.
void RecordRestore(tDevice* pDevice, ULONG ulReason) { g_restores.push_back({pDevice->DUID, ulReason}); }

// The session number is made up and put into dwConsoleSessionId. Session notices carry it in
// lParam, and kOther, one higher, stands for a session that is not ours.
constexpr DWORD kConsole = 7;
constexpr char kWindowClass[] = "ZEPHMainWindowCoreTest";

DWORD WINAPI SetEventItem(PVOID event) {
  SetEvent(static_cast<HANDLE>(event));
  return 0;
}

// Runs the real window procedure and work-item lists with recorded Control calls for modules 1 and
// 5. The window belongs to the test's thread, so posted messages are handled only while that
// thread pumps; work items run apart from it and are waited for with Drain.
class MainWindowTest : public MainCore {
 protected:
  void SetUp() override {
    MainCore::SetUp();
    g_pMain->hGlobalSessionMutex = CreateMutexA(nullptr, FALSE, nullptr);
    g_pMain->dwConsoleSessionId = kConsole;
    ZeroMemory(g_pMain->HwApi, sizeof g_pMain->HwApi);
    g_pMain->HwApi[1].Control = FakeControl<1>;
    g_pMain->HwApi[5].Control = FakeControl<5>;
    TakeCalls();
    g_failingModules = 0;
    g_controlSleepMs = 0;
    g_restores.clear();
    // Comes after the mutex, the session id and the rows are in place, since from here on work
    // items may run beside the test.
    MainStartWorkers();
    window_ = WndCreateHiddenWindow(GetModuleHandleW(nullptr), MainWindowProc, kWindowClass);
    ASSERT_NE(window_, nullptr);
    g_pMain->hMainWindow = window_;
    share_->lMainProcessState = QD_MAINPROC_RUNNING;
  }
  void TearDown() override {
    // The test with two WM_CLOSE messages has already completed the shut-down through the kill
    // thread; bExitDone keeps it from running again here and in the base class.
    if (g_pMain && !g_pMain->bExitDone) MainExit();
    if (IsWindow(window_)) DestroyWindow(window_);
    // Possible only once no window of the class exists, hence after DestroyWindow. The next test
    // registers the same name again.
    UnregisterClassA(kWindowClass, GetModuleHandleW(nullptr));
    MSG msg;
    // A leftover WM_QUIT would make PumpUntilQuit in the next test return true at once, because
    // the message queue belongs to the thread and not to the window.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    MainCore::TearDown();
  }

  // Waits until every work item queued so far has run.
  void Drain() {
    // Works by adding a last item that sets an event. This relies on the list running its items
    // one after the other in the order they were queued.
    HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_TRUE(WndQueueWorkItem(&g_pMain->WorkItemList.List, SetEventItem, done));
    EXPECT_EQ(WaitForSingleObject(done, kLongWaitMs), WAIT_OBJECT_0);
    CloseHandle(done);
  }
  // The window belongs to the calling thread, so the procedure runs directly and has returned when
  // Send does, without a message loop.
  LRESULT Send(UINT msg, WPARAM wParam, LPARAM lParam) { return SendMessageA(window_, msg, wParam, lParam); }

  // Builds a record in the shared device list by hand, without DeviceCreate. The position must be
  // written after the memset, which would wipe it, and ThisPos is what the test later removes the
  // record by.
  tDevice* AddDevice(ULONG type, LONG started) {
    const QD_POSITION pos = ListCreate(share_, &share_->deviceList);
    auto* device = static_cast<tDevice*>(ListGetAt(share_, &share_->deviceList, pos));
    memset(device, 0, sizeof *device);
    device->DUID = device->ThisPos = pos;
    device->DeviceType = static_cast<QD_DEVICETYPE>(type);
    device->bStarted = started;
    devices_.push_back(device);
    return device;
  }

  // Runs the window's message loop until WM_QUIT or the time is up; what
  // is queued already is handled however late this thread gets to run.
  bool PumpUntilQuit(DWORD ms) {
    // The elapsed time is taken as an unsigned difference, which stays right when the tick counter
    // wraps to 0.
    const DWORD start = GetTickCount();
    MSG msg;
    do {
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) return true;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
      }
      // Sleeps until a message arrives, but for 20 ms at most, so the time limit is still looked
      // at when the queue stays empty.
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    } while (GetTickCount() - start < ms);
    return false;
  }

  HWND window_ = nullptr;
  std::vector<tDevice*> devices_;
};

struct Msg {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};
constexpr LPARAM kOther = kConsole + 1;

TEST_F(MainWindowTest, SessionPowerAndConsoleNoticesDriveTheModulesAndTheSessionState) {
  // Codes 3, 4 and 6 are disconnect, connect and enumerate; 2 goes out on a suspend and 1 on a
  // resume. A resume without a suspend notice still sends 2 before 1, and a critical resume
  // repeats the 2, giving 2, 2, 1. After a switch of user, the connect clears the lock bit too,
  // which the unlock had left while disconnected.
  struct Case {
    const char* what;
    std::vector<Msg> messages;
    std::vector<ULONG> codes;  // Control codes each module receives
    DWORD state;               // dwSessionState afterwards
    LONG processState;
  } cases[] = {
      {"suspend, resume", {{WM_POWERBROADCAST, PBT_APMSUSPEND, 0}, {WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, 0}},
       {2, 1}, 0, QD_MAINPROC_RUNNING},
      {"suspend only", {{WM_POWERBROADCAST, PBT_APMSUSPEND, 0}}, {2}, SESSION_SUSPENDED, QD_MAINPROC_RUNNING},
      {"resume without a suspend notice", {{WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, 0}}, {2, 1}, 0,
       QD_MAINPROC_RUNNING},
      {"critical resume while suspended",
       {{WM_POWERBROADCAST, PBT_APMSUSPEND, 0}, {WM_POWERBROADCAST, PBT_APMRESUMECRITICAL, 0}}, {2, 2, 1}, 0,
       QD_MAINPROC_RUNNING},
      {"query suspend failed without a suspend", {{WM_POWERBROADCAST, PBT_APMQUERYSUSPENDFAILED, 0}}, {}, 0,
       QD_MAINPROC_RUNNING},
      {"query suspend failed after a suspend",
       {{WM_POWERBROADCAST, PBT_APMSUSPEND, 0}, {WM_POWERBROADCAST, PBT_APMQUERYSUSPENDFAILED, 0}}, {2, 1}, 0,
       QD_MAINPROC_RUNNING},
      {"notices that change nothing",
       {{WM_POWERBROADCAST, PBT_APMQUERYSUSPEND, 0},
        {WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0},
        {WM_POWERBROADCAST, PBT_APMPOWERSTATUSCHANGE, 0},
        {WM_POWERBROADCAST, 0x8013, 0}},
       {}, 0, QD_MAINPROC_RUNNING},
      {"lock", {{WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, kConsole}}, {}, SESSION_LOCKED, QD_MAINPROC_RUNNING},
      {"lock, unlock",
       {{WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, kConsole}, {WM_WTSSESSION_CHANGE, WTS_SESSION_UNLOCK, kConsole}}, {},
       0, QD_MAINPROC_RUNNING},
      {"unlock while disconnected keeps the lock",
       {{WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, kConsole},
        {WM_WTSSESSION_CHANGE, WTS_CONSOLE_DISCONNECT, kConsole},
        {WM_WTSSESSION_CHANGE, WTS_SESSION_UNLOCK, kConsole}},
       {3}, SESSION_LOCKED | SESSION_DISCONNECTED, QD_MAINPROC_RUNNING},
      {"switch user and back",
       {{WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, kConsole},
        {WM_WTSSESSION_CHANGE, WTS_CONSOLE_DISCONNECT, kConsole},
        {WM_WTSSESSION_CHANGE, WTS_SESSION_UNLOCK, kConsole},
        {WM_WTSSESSION_CHANGE, WTS_CONSOLE_CONNECT, kConsole}},
       {3, 4, 6}, 0, QD_MAINPROC_RUNNING},
      {"suspended while disconnected",
       {{WM_WTSSESSION_CHANGE, WTS_CONSOLE_DISCONNECT, kConsole},
        {WM_POWERBROADCAST, PBT_APMSUSPEND, 0},
        {WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, 0}},
       {3, 2, 1}, SESSION_DISCONNECTED, QD_MAINPROC_RUNNING},
      {"another session",
       {{WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, kOther},
        {WM_WTSSESSION_CHANGE, WTS_CONSOLE_DISCONNECT, kOther},
        {WM_WTSSESSION_CHANGE, WTS_CONSOLE_CONNECT, kOther}},
       {}, 0, QD_MAINPROC_RUNNING},
      {"remote and logon notices",
       {{WM_WTSSESSION_CHANGE, WTS_REMOTE_CONNECT, kConsole},
        {WM_WTSSESSION_CHANGE, WTS_REMOTE_DISCONNECT, kConsole},
        {WM_WTSSESSION_CHANGE, WTS_SESSION_LOGON, kConsole},
        {WM_WTSSESSION_CHANGE, WTS_SESSION_LOGOFF, kConsole},
        {WM_WTSSESSION_CHANGE, 0x77, kConsole}},
       {}, 0, QD_MAINPROC_RUNNING},
      {"end of session cancelled", {{WM_QUERYENDSESSION, 0, 0}, {WM_ENDSESSION, FALSE, 0}}, {3, 4, 6}, 0,
       QD_MAINPROC_RUNNING},
      {"end of session", {{WM_QUERYENDSESSION, 0, 0}, {WM_ENDSESSION, TRUE, 0}}, {3}, SESSION_DISCONNECTED,
       QD_MAINPROC_SESSION_END},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // State and recorded calls are set back by hand, because all cases share one window and some
    // end suspended, locked or disconnected.
    g_pMain->dwSessionState = 0;
    share_->lMainProcessState = QD_MAINPROC_RUNNING;
    TakeCalls();
    // Each notice's work is over before the next notice comes, as when
    // they come from a person at the console.
    for (const Msg& m : c.messages) {
      const LRESULT result = Send(m.message, m.wParam, m.lParam);
      // The answer matters for these two messages: Windows takes FALSE to WM_QUERYENDSESSION as a
      // refusal to end the session.
      if (m.message == WM_POWERBROADCAST || m.message == WM_QUERYENDSESSION) {
        EXPECT_EQ(result, TRUE);
      }
      Drain();
    }
    const auto calls = TakeCalls();
    EXPECT_EQ(CodesOf(1, calls), c.codes);
    EXPECT_EQ(CodesOf(5, calls), c.codes);
    EXPECT_EQ(g_pMain->dwSessionState, c.state);
    EXPECT_EQ(share_->lMainProcessState, c.processState);
  }
}

TEST_F(MainWindowTest, EndOfSessionWaitsForTheDisconnectWork) {
  g_controlSleepMs = 200;  // a slow module
  EXPECT_EQ(Send(WM_QUERYENDSESSION, 0, 0), TRUE);
  // Must be set when the query returns, before the slow disconnect work has finished.
  EXPECT_EQ(share_->lMainProcessState, QD_MAINPROC_SESSION_END) << "clients stop calling";
  EXPECT_EQ(Send(WM_ENDSESSION, TRUE, 0), 0);
  // Answered only once the modules were disconnected.
  EXPECT_EQ(CodesOf(1, TakeCalls()), std::vector<ULONG>{QD_API_DISCONNECT});
  EXPECT_TRUE(g_pMain->dwSessionState & SESSION_DISCONNECTED);
}

TEST_F(MainWindowTest, AShutDownUnderWayKeepsItsStateThroughTheEndOfSession) {
  // Unlike the running state, stopping must neither be replaced by session end at the query nor be
  // turned back into running when the end is cancelled.
  share_->lMainProcessState = QD_MAINPROC_STOPPING;
  EXPECT_EQ(Send(WM_QUERYENDSESSION, 0, 0), TRUE);
  EXPECT_EQ(share_->lMainProcessState, QD_MAINPROC_STOPPING);
  EXPECT_EQ(Send(WM_ENDSESSION, FALSE, 0), 0);
  EXPECT_EQ(share_->lMainProcessState, QD_MAINPROC_STOPPING);
  // The query and its cancellation have queued work for the modules; it is finished here before
  // the clean-up begins.
  Drain();
}

TEST_F(MainWindowTest, ReconnectionReportsWhatWasHeldBackAndEmptiesTheLists) {
  g_pMain->dwSessionState = SESSION_DISCONNECTED;
  // The entries are spread out, with empty slots between 0 and 5, so a walk that stops at the
  // first empty slot would leave some behind.
  g_pMain->SuspendedArrivals[0] = 0x1234;
  g_pMain->SuspendedArrivals[5] = 0x5678;
  g_pMain->SuspendedRemovals[63] = 0x9ABC;
  Send(WM_WTSSESSION_CHANGE, WTS_CONSOLE_CONNECT, kConsole);
  Drain();
  for (ULONG i = 0; i < QD_SUSPENDED_LIST_SIZE; ++i) {
    EXPECT_EQ(g_pMain->SuspendedArrivals[i], QD_SUSPENDED_SLOT_EMPTY);
    EXPECT_EQ(g_pMain->SuspendedRemovals[i], QD_SUSPENDED_SLOT_EMPTY);
  }
  EXPECT_EQ(CodesOf(1, TakeCalls()), (std::vector<ULONG>{QD_API_CONNECT, QD_API_ENUMERATE}));
  EXPECT_EQ(g_pMain->dwSessionState, 0u);
}

TEST_F(MainWindowTest, SettingsAreRestoredOnStartedDevicesWithTheReason) {
  gbl_->DeviceTypeHandlers[QD_DEVICETYPE_MOUSE].RestoreAllSettings = RecordRestore;
  // Only this record meets both conditions, being started and of a type with a handler. The
  // stopped mouse and the keyboard added next must not appear in the results.
  const tDevice* started = AddDevice(QD_DEVICETYPE_MOUSE, 1);
  AddDevice(QD_DEVICETYPE_MOUSE, 0);
  AddDevice(QD_DEVICETYPE_KEYBOARD, 1);  // a type without the handler
  using Restores = std::vector<std::pair<QD_DUID, ULONG>>;
  // A suspend alone restores nothing: the first case expects one entry, from the resume. While
  // disconnected, the resume restores nothing either and leaves the F-Lock event unset; that
  // follows with the connect.
  struct Case {
    const char* what;
    DWORD stateBefore;
    std::vector<Msg> messages;
    Restores restores;
    bool flockSignalled;
  } cases[] = {
      {"resume", 0, {{WM_POWERBROADCAST, PBT_APMSUSPEND, 0}, {WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, 0}},
       {{started->DUID, MAIN_RESTORE_RESUMED}}, true},
      {"resume while disconnected", SESSION_DISCONNECTED,
       {{WM_POWERBROADCAST, PBT_APMSUSPEND, 0}, {WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, 0}}, {}, false},
      {"disconnect", 0, {{WM_WTSSESSION_CHANGE, WTS_CONSOLE_DISCONNECT, kConsole}},
       {{started->DUID, MAIN_RESTORE_CONSOLE_DISCONNECTED}}, false},
      {"connect", SESSION_DISCONNECTED, {{WM_WTSSESSION_CHANGE, WTS_CONSOLE_CONNECT, kConsole}},
       {{started->DUID, MAIN_RESTORE_CONSOLE_CONNECTED}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    g_pMain->dwSessionState = c.stateBefore;
    g_restores.clear();
    // The event may still be set from the set-up or the case before, and would then pass for a new
    // signal.
    ResetEvent(gbl_->hFLockChangeEvent);
    for (const Msg& m : c.messages) Send(m.message, m.wParam, m.lParam);
    Drain();
    EXPECT_EQ(g_restores, c.restores);
    // Polled after Drain, when the work that could set the event is over. The event resets itself,
    // so this wait also uses up the signal.
    EXPECT_EQ(WaitForSingleObject(gbl_->hFLockChangeEvent, 0) == WAIT_OBJECT_0, c.flockSignalled)
        << "the F-Lock state is sent again after a connect and a resume";
  }
  g_restores.clear();
  // Called directly on this thread, so the result is there without a Drain.
  MainRestoreAllSettings(MAIN_RESTORE_STOPPING);
  EXPECT_EQ(g_restores, (Restores{{started->DUID, MAIN_RESTORE_STOPPING}}));
  // The expectations above read started->DUID from the shared list, so the records are removed
  // only after the last of them.
  for (tDevice* d : devices_) ListRemoveAt(share_, &share_->deviceList, d->ThisPos);
  devices_.clear();
}

TEST_F(MainWindowTest, TimerRequestsFromOtherThreadsRunOnTheWindowThread) {
  // A window's timers can only be set by its own thread; the device manager
  // posts its requests from the request threads.
  LogWatch trace;
  HANDLE poster = CreateThread(
      nullptr, 0,
      [](LPVOID window) -> DWORD {
        PostMessageA(static_cast<HWND>(window), WM_QD_DEVMGR_TIMER, DEVMGR_TIMER_START, 60000);
        return 0;
      },
      window_, 0, nullptr);
  // Once the poster has ended, its message is in the queue for certain, and the pump below handles
  // it within its 300 ms.
  ASSERT_EQ(WaitForSingleObject(poster, kLongWaitMs), WAIT_OBJECT_0);
  CloseHandle(poster);
  PumpUntilQuit(300);
  EXPECT_LOG(trace, ", 60000 ):0x1.");
  EXPECT_FALSE(trace.Has("SetTimer failed"));
  // The timer of 60000 ms cannot run out during the test, so it is stopped through the same
  // message before the window goes.
  PostMessageA(window_, WM_QD_DEVMGR_TIMER, DEVMGR_TIMER_STOP, 0);
  PumpUntilQuit(100);
}

TEST_F(MainWindowTest, ASecondCloseWaitsUntilTheShutDownIsOver) {
  // Manual-reset events: the loop below and the ASSERT after it both look at g_exitEntered, and an
  // event that resets itself would already be used up at the second look.
  g_exitEntered = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  g_exitRelease = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  // Set before WM_CLOSE is posted, as the shut-down calls the modules' MainExit entries from then
  // on.
  g_pMain->HwApi[3].MainExit = BlockingMainExit;

  LogWatch trace;
  ASSERT_TRUE(PostMessageA(window_, WM_CLOSE, 0, 0));
  // The kill thread runs MainExit while this thread keeps pumping.
  const DWORD start = GetTickCount();
  // Pumps in slices of 20 ms and looks at the event in between. A WM_QUIT at this stage would mean
  // that the loop ended before the shut-down was done.
  while (WaitForSingleObject(g_exitEntered, 0) != WAIT_OBJECT_0 && GetTickCount() - start < kLongWaitMs)
    ASSERT_FALSE(PumpUntilQuit(20));
  ASSERT_EQ(WaitForSingleObject(g_exitEntered, 0), WAIT_OBJECT_0) << "MainExit never reached the modules";
  EXPECT_TRUE(g_pMain->bClosing);

  // Anyone may post another WM_CLOSE meanwhile: it must not end the loop.
  ASSERT_TRUE(PostMessageA(window_, WM_CLOSE, 0, 0));
  // The kill thread is still held in BlockingMainExit, so the 500 ms must pass without WM_QUIT and
  // the window must survive.
  EXPECT_FALSE(PumpUntilQuit(500));
  EXPECT_TRUE(IsWindow(window_));
  EXPECT_LOG(trace, "MainWindowProc - WM_CLOSE ignored: the shut-down is still running.");

  SetEvent(g_exitRelease);
  EXPECT_TRUE(PumpUntilQuit(kLongWaitMs)) << "the kill thread's WM_CLOSE ends the loop";
  EXPECT_FALSE(IsWindow(window_));
  EXPECT_TRUE(g_pMain->bExitDone);
  EXPECT_EQ(g_pMain->hKillThread, nullptr) << "waited for and closed before the window went";
  const std::string text = trace.Tail();
  // The positions in the log prove the order: the modules and workers must be finished before the
  // window is destroyed.
  const size_t exitPos = text.find("MainExit - Exit.");
  const size_t destroyPos = text.find("MainWindowProc - WM_DESTROY.");
  ASSERT_NE(exitPos, std::string::npos);
  ASSERT_NE(destroyPos, std::string::npos);
  EXPECT_LT(exitPos, destroyPos);
  CloseHandle(g_exitEntered);
  CloseHandle(g_exitRelease);
}

// ---------------------------------------------------------------------------
// The delayed registration for session notifications.

std::atomic<int> g_registerCalls{0};
int g_registerFailures = 0;  // calls that fail before one succeeds
DWORD g_registerError = 0;
BOOL WINAPI FakeRegister(HWND, DWORD flags) {
  EXPECT_EQ(flags, static_cast<DWORD>(NOTIFY_FOR_THIS_SESSION));
  // Counts the call even when it fails. With 2 failures the counts 0 and 1 are refused and the
  // third call succeeds, so 3 calls are expected.
  if (g_registerCalls++ < g_registerFailures) {
    SetLastError(g_registerError);
    return FALSE;
  }
  return TRUE;
}

TEST_F(MainCore, DelayedRegistrationRetriesUntilTheTerminalServicesRun) {
  // The terminal services are ready at once: no attempt waits.
  HANDLE ready = CreateEventA(nullptr, TRUE, TRUE, MAIN_TERMSRV_READY_EVENT_NAME);
  ASSERT_NE(ready, nullptr);
  // When the answer never changes, 11 calls are made: the first attempt and ten more. With the
  // stop event set, a failure is not tried again, so there is 1 call.
  struct Case {
    const char* what;
    int failures;
    DWORD error;
    bool stopSet;
    int calls;
    BOOL enabled;
  } cases[] = {
      {"at once", 0, 0, false, 1, TRUE},
      {"after two unready answers", 2, RPC_S_INVALID_BINDING, false, 3, TRUE},
      {"never", 100, RPC_S_INVALID_BINDING, false, 11, FALSE},
      {"other failure during the shut-down", 100, ERROR_ACCESS_DENIED, true, 1, FALSE},
  };
  // The table is a global of the process. It is saved here and put back at the end, so later tests
  // do not register through the fake.
  const tMainSessionApi saved = g_MainSessionApi;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    g_MainSessionApi = {FakeRegister, nullptr, nullptr};
    g_registerCalls = 0;
    g_registerFailures = c.failures;
    g_registerError = c.error;
    g_pMain->bSessionNotificationEnabled = FALSE;
    // Set before the call, so the function finds the shut-down already under way when its first
    // attempt fails.
    if (c.stopSet) SetEvent(g_pMain->hStopMainProcessThreadEvent);
    const DWORD start = GetTickCount();
    MainDelayedInitialization(nullptr);
    EXPECT_LT(GetTickCount() - start, 10000u) << "the shut-down does not wait for another attempt";
    EXPECT_EQ(g_registerCalls.load(), c.calls);
    EXPECT_EQ(g_pMain->bSessionNotificationEnabled, c.enabled);
    // Cleared after each case; otherwise a following case would stop after its first failed
    // attempt.
    ResetEvent(g_pMain->hStopMainProcessThreadEvent);
  }
  // With no functions in the table, the initialization must log this and return instead of calling
  // a null pointer.
  g_MainSessionApi = {};
  LogWatch trace;
  MainDelayedInitialization(nullptr);
  EXPECT_LOG(trace, "WTS API wasn't loaded. Can't register for notification.");
  g_MainSessionApi = saved;
  CloseHandle(ready);
}

}  // namespace
