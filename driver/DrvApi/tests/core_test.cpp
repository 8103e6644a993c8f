// The internal units of ZEPHAPI's load, linked from drvapi_core: role,
// configuration, version code, priority decision, the reset of the shared
// memory, the start of the main process, and the load run in this process.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "DeviceMgr.h"
#include "DeviceTypes.h"
#include "DllProcess.h"
#include "HostProcess.h"

using namespace zephtest;

namespace {

const wchar_t kZephKey[] = L"SOFTWARE\\Tarvello\\ZEPH";

TEST(DllGetProcessType, FindsTheHostNamesAnywhereInTheFirst259Characters) {
  const std::string padding(250, 'x');
  struct Case {
    std::string commandLine;
    ULONG expected;
  } cases[] = {
      {"\"C:\\Program Files\\Tarvello\\ZEPHMNPR.EXE\" /API", PROCESS_MAIN},
      {"C:\\x\\zephmnpr.exe", PROCESS_MAIN},
      {"host.exe --role ZePhMnPr.ExE", PROCESS_MAIN},
      {"ZEPHSRV.EXE -service", PROCESS_SERVICE},
      {"c:\\svc\\zephsrv.exe", PROCESS_SERVICE},
      {"ZEPHSRV.EXE ZEPHMNPR.EXE", PROCESS_MAIN},  // the main name is looked for first
      {"Velmaris.exe /tray", PROCESS_CLIENT},
      {"ZEPHMNPR.EX", PROCESS_CLIENT},
      {"", PROCESS_CLIENT},
      // The name ends at character 259 and is found; one later it is not.
      {std::string(259 - 12, 'x') + "ZEPHMNPR.EXE", PROCESS_MAIN},
      {std::string(260 - 12, 'x') + "ZEPHMNPR.EXE", PROCESS_CLIENT},
      {padding + " ZEPHSRV.EXE", PROCESS_CLIENT},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DllGetProcessType(c.commandLine.c_str()), c.expected) << c.commandLine.substr(0, 60);
  }
  EXPECT_EQ(DllGetProcessType(nullptr), PROCESS_CLIENT);
}

class RegistryFlags : public ::testing::Test {
 protected:
  void SetRaw(DWORD type, const void* data, DWORD size) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kZephKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, L"Flags", 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
    RegCloseKey(key);
  }
  RegValueGuard flags_{HKEY_LOCAL_MACHINE, kZephKey, L"Flags"};
};

TEST_F(RegistryFlags, DwordReplacesTheDefaultAndOtherTypesGiveEight) {
  ASSERT_TRUE(flags_.Delete());
  EXPECT_EQ(DllReadRegistryFlags("host.exe"), 8u);

  ASSERT_TRUE(flags_.SetDword(0x301));
  EXPECT_EQ(DllReadRegistryFlags("host.exe"), 0x301u);
  ASSERT_TRUE(flags_.SetDword(0));
  EXPECT_EQ(DllReadRegistryFlags("host.exe"), 0u);

  ASSERT_TRUE(flags_.SetString(L"769"));
  EXPECT_EQ(DllReadRegistryFlags("host.exe"), 8u);
  const DWORD binary = 0x100;
  SetRaw(REG_BINARY, &binary, sizeof binary);
  EXPECT_EQ(DllReadRegistryFlags("host.exe"), 8u);
  const ULONGLONG qword = 0x100;
  SetRaw(REG_QWORD, &qword, sizeof qword);
  EXPECT_EQ(DllReadRegistryFlags("host.exe"), 8u);
}

TEST_F(RegistryFlags, EncryptSwitchAddsBit0x400) {
  struct Case {
    bool asString;
    DWORD stored;
    const char* commandLine;
    ULONG expected;
  } cases[] = {
      {false, 0x1, "ZEPHMNPR.EXE /ECRPT", 0x401},
      {false, 0x400, "ZEPHMNPR.EXE /ECRPT", 0x400},
      {true, 0x1, "ZEPHMNPR.EXE /ECRPT", 0x408},
      {false, 0x1, "ZEPHMNPR.EXE /ecrpt", 0x1},  // the switch is case-sensitive
      {false, 0x1, "ZEPHMNPR.EXE", 0x1},
  };
  for (const auto& c : cases) {
    if (c.asString) {
      ASSERT_TRUE(flags_.SetString(L"1"));
    } else {
      ASSERT_TRUE(flags_.SetDword(c.stored));
    }
    EXPECT_EQ(DllReadRegistryFlags(c.commandLine), c.expected) << c.commandLine << " stored " << c.stored;
  }
}

TEST(DllOsVersionCode, MapsTheReportedVersion) {
  constexpr ULONG kPrevious = 99;
  struct Case {
    DWORD platform, major, minor;
    WORD sp;
    ULONG expected;
  } cases[] = {
      {VER_PLATFORM_WIN32_WINDOWS, 4, 0, 0, 0}, {VER_PLATFORM_WIN32_NT, 4, 0, 6, 6},
      {VER_PLATFORM_WIN32_WINDOWS, 4, 10, 0, 2}, {VER_PLATFORM_WIN32_WINDOWS, 4, 90, 0, 4},
      {VER_PLATFORM_WIN32_NT, 3, 51, 0, 5},     {VER_PLATFORM_WIN32_NT, 3, 50, 0, 12},
      {VER_PLATFORM_WIN32_NT, 5, 0, 4, 7},      {VER_PLATFORM_WIN32_NT, 5, 1, 1, 8},
      {VER_PLATFORM_WIN32_NT, 5, 1, 2, 9},      {VER_PLATFORM_WIN32_NT, 5, 2, 0, 8},
      {VER_PLATFORM_WIN32_NT, 5, 2, 3, 9},      {VER_PLATFORM_WIN32_NT, 6, 0, 0, 10},
      {VER_PLATFORM_WIN32_NT, 6, 1, 1, 11},     {VER_PLATFORM_WIN32_NT, 6, 2, 0, 12},
      {VER_PLATFORM_WIN32_NT, 6, 3, 0, 12},     {VER_PLATFORM_WIN32_NT, 10, 0, 0, 12},
      // Versions the table does not name keep the code.
      {VER_PLATFORM_WIN32_NT, 4, 20, 0, kPrevious}, {VER_PLATFORM_WIN32_NT, 5, 3, 0, kPrevious},
      {VER_PLATFORM_WIN32_NT, 2, 0, 0, kPrevious},  {VER_PLATFORM_WIN32s, 4, 0, 0, kPrevious},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DllOsVersionCode(c.platform, c.major, c.minor, c.sp, kPrevious), c.expected)
        << c.major << "." << c.minor << " SP" << c.sp << " platform " << c.platform;
  }
}

TEST(DllPriorityClassToRaise, ComparesClassesByRankNotByValue) {
  struct Case {
    DWORD current;
    ULONG flags;
    DWORD expected;
  } cases[] = {
      {NORMAL_PRIORITY_CLASS, 0x100, ABOVE_NORMAL_PRIORITY_CLASS},
      {NORMAL_PRIORITY_CLASS, 0x200, HIGH_PRIORITY_CLASS},
      {IDLE_PRIORITY_CLASS, 0x100, ABOVE_NORMAL_PRIORITY_CLASS},
      {BELOW_NORMAL_PRIORITY_CLASS, 0x200, HIGH_PRIORITY_CLASS},   // 0x4000 > 0x80, still lower
      {ABOVE_NORMAL_PRIORITY_CLASS, 0x200, HIGH_PRIORITY_CLASS},   // 0x8000 > 0x80, still lower
      {ABOVE_NORMAL_PRIORITY_CLASS, 0x100, 0},
      {HIGH_PRIORITY_CLASS, 0x100, 0},                             // 0x80 < 0x8000, yet higher
      {HIGH_PRIORITY_CLASS, 0x200, 0},
      {REALTIME_PRIORITY_CLASS, 0x200, 0},
      {NORMAL_PRIORITY_CLASS, 0x300, 0},
      {NORMAL_PRIORITY_CLASS, 0x008, 0},
      {0, 0x100, 0},  // a failed query changes nothing
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DllPriorityClassToRaise(c.current, c.flags), c.expected)
        << std::hex << "current 0x" << c.current << " flags 0x" << c.flags;
  }
}

// Runs a function with g_pGbl and g_pMainShare pointing at test blocks.
class ProcessGlobals : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(g_pGbl, nullptr);
    gbl_ = std::make_unique<tGlobalData>();
    share_.reset(static_cast<tMainShare*>(VirtualAlloc(nullptr, sizeof(tMainShare), MEM_COMMIT, PAGE_READWRITE)));
    ASSERT_NE(share_, nullptr);
    g_pGbl = gbl_.get();
    g_pMainShare = share_.get();
  }
  void TearDown() override {
    g_pGbl = nullptr;
    g_pMainShare = nullptr;
  }
  struct VirtualFreer {
    void operator()(void* p) const { VirtualFree(p, 0, MEM_RELEASE); }
  };
  std::unique_ptr<tGlobalData> gbl_;
  std::unique_ptr<tMainShare, VirtualFreer> share_;
};

TEST_F(ProcessGlobals, ResetGivesEmptyListsAndTheSavedSettings) {
  RegValueGuard fmodeUser(HKEY_CURRENT_USER, kZephKey, L"FMode");
  RegValueGuard driverUser(HKEY_CURRENT_USER, kZephKey, L"DriverType");
  ASSERT_TRUE(fmodeUser.SetDword(0));
  ASSERT_TRUE(driverUser.SetDword(3));

  struct Case {
    ULONG role;
    LONG state;
  } cases[] = {{PROCESS_MAIN, QD_MAINPROC_STARTING},
               {PROCESS_SERVICE, QD_MAINPROC_STARTING},
               {PROCESS_CLIENT, QD_MAINPROC_STOPPED}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.role);
    memset(share_.get(), 0xCC, sizeof(tMainShare));
    share_->dwDebugLevel = 0x12345678;
    share_->dwDebugModuleFlag = 0x20000000;
    gbl_->ulProcessType = c.role;

    DllResetMainShare();

    EXPECT_EQ(share_->shareHeader.lSize, 145360);
    EXPECT_EQ(share_->dwMainProcessId, 0u);
    EXPECT_EQ(share_->lMainProcessState, c.state);
    EXPECT_EQ(share_->lFLockState, 0);
    EXPECT_EQ(share_->dwFLockTime, 0u);
    EXPECT_EQ(share_->FLockSource, QD_INVALID_DUID_VALUE);
    EXPECT_EQ(share_->ulDriverType, 3u);
    EXPECT_EQ(share_->lIoRequestCounter, 0);
    EXPECT_EQ(share_->GlobalDUID, 0u);
    EXPECT_EQ(share_->GlobalDevicePos, QD_INVALID_POS);
    EXPECT_EQ(ListGetCount(&share_->deviceList), 0u);
    EXPECT_EQ(share_->deviceList.ulMaxItems, 64u);
    EXPECT_EQ(ListGetCount(&share_->clientList), 0u);
    EXPECT_EQ(share_->clientList.ulMaxItems, 32u);
    EXPECT_EQ(share_->ioFctFifo.ulMaxElements, 128u);
    // The trace words belong to the trace settings and are kept.
    EXPECT_EQ(share_->dwDebugLevel, 0x12345678u);
    EXPECT_EQ(share_->dwDebugModuleFlag, 0x20000000u);

    // The lists take their items from the storage inside the memory.
    const QD_POSITION device = ListCreate(share_.get(), &share_->deviceList);
    ASSERT_NE(device, QD_INVALID_POS);
    EXPECT_EQ(device & POS_OFFSET_MASK, offsetof(tMainShare, devicesStorage));
    const QD_POSITION client = ListCreate(share_.get(), &share_->clientList);
    ASSERT_NE(client, QD_INVALID_POS);
    EXPECT_EQ(client & POS_OFFSET_MASK, offsetof(tMainShare, clientsStorage));
    BYTE request[48] = {1, 2, 3};
    HANDLE fifoMutex = CreateMutexA(nullptr, FALSE, nullptr);
    EXPECT_EQ(FifoAdd(share_.get(), &share_->ioFctFifo, request, fifoMutex), 1);
    CloseHandle(fifoMutex);
  }
}

TEST_F(ProcessGlobals, FailedStartOfTheMainProcessWakesTheWaitingClients) {
  TempDir empty;
  strcpy(gbl_->sModulePath, Narrow(empty.Path()).c_str());
  gbl_->ulProcessType = PROCESS_CLIENT;
  share_->dwMainProcessId = 1234;
  share_->lMainProcessState = QD_MAINPROC_STOPPED;
  HANDLE started = CreateEventA(nullptr, TRUE, FALSE, QD_MAIN_PROC_START_EVENT_NAME);
  ASSERT_NE(started, nullptr);

  EXPECT_FALSE(DllCreateMainProcess());
  EXPECT_EQ(share_->lMainProcessState, QD_MAINPROC_STARTING);
  EXPECT_EQ(share_->dwMainProcessId, 0u);
  EXPECT_EQ(WaitForSingleObject(started, 0), WAIT_OBJECT_0);
  CloseHandle(started);
}

TEST_F(ProcessGlobals, StartOfTheMainProcessRunsItFromTheLibraryFolder) {
  TempDir dir;
  ASSERT_TRUE(StageHost(dir.Path(), L"ZEPHMNPR.EXE"));
  strcpy(gbl_->sModulePath, Narrow(dir.Path()).c_str());
  gbl_->ulProcessType = PROCESS_CLIENT;
  share_->lMainProcessState = QD_MAINPROC_STOPPED;

  // The started program only reports how it was started and ends.
  const std::wstring report = dir.Path() + L"started.txt";
  SetEnvironmentVariableW(L"ZEPHHOST_REPORT", report.c_str());
  SetEnvironmentVariableW(L"ZEPHHOST_NOLOAD", L"1");
  const BOOL started = DllCreateMainProcess();
  SetEnvironmentVariableW(L"ZEPHHOST_REPORT", nullptr);
  SetEnvironmentVariableW(L"ZEPHHOST_NOLOAD", nullptr);
  ASSERT_TRUE(started);
  EXPECT_EQ(share_->lMainProcessState, QD_MAINPROC_STARTING);

  HostReport r;
  WaitFor([&] {
    r = ParseHostReport(ReadFileBytes(report));
    return r.find("priority_before") != r.end();
  });
  ASSERT_NE(r.find("pid"), r.end()) << "the started program never reported";
  const DWORD pid = static_cast<DWORD>(ReportValue(r, "pid"));
  HANDLE child = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid);
  if (child) {
    if (WaitForSingleObject(child, kLongWaitMs) != WAIT_OBJECT_0) KillProcessById(pid);
    CloseHandle(child);
  }
  EXPECT_EQ(r["commandline"], "ZEPHMNPR.EXE /API");
  wchar_t cwd[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, cwd);
  EXPECT_EQ(r["cwd"], Narrow(cwd));
}

// The whole load and unload in this process, which is a client.
class InProcessLoad : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(SharedMemoryExists()); }
  RegValueGuard flags_{HKEY_LOCAL_MACHINE, kZephKey, L"Flags"};
};

TEST_F(InProcessLoad, FillsTheGlobalsAndReleasesEverythingAtUnload) {
  ASSERT_TRUE(flags_.SetDword(0x108));
  ASSERT_TRUE(SetPriorityClass(GetCurrentProcess(), NORMAL_PRIORITY_CLASS));

  ASSERT_TRUE(DllProcessInit(GetModuleHandleW(nullptr)));
  ASSERT_NE(g_pGbl, nullptr);
  ASSERT_NE(g_pMainShare, nullptr);
  EXPECT_EQ(g_pGbl->ulProcessType, PROCESS_CLIENT);
  EXPECT_EQ(g_pGbl->pSecurityAttributes, nullptr);
  EXPECT_EQ(g_pGbl->ulFlags, 0x108u);
  EXPECT_EQ(g_pGbl->sModulePath, Narrow(TestDir()));
  EXPECT_GE(g_pGbl->ulOsVersion, 9u);  // any system newer than the oldest supported
  EXPECT_EQ(g_pGbl->dwDefaultPriorityClass, static_cast<DWORD>(NORMAL_PRIORITY_CLASS));
  EXPECT_EQ(GetPriorityClass(GetCurrentProcess()), static_cast<DWORD>(ABOVE_NORMAL_PRIORITY_CLASS));
  EXPECT_NE(g_pGbl->hFLockChangeEvent, nullptr);
  EXPECT_NE(g_pGbl->hKeyboardConfigChangeEvent, nullptr);
  EXPECT_NE(g_pGbl->hDeviceListMutex, nullptr);
  EXPECT_NE(g_pGbl->hClientListMutex, nullptr);
  EXPECT_NE(g_pGbl->hIoFctMainFifoMutex, nullptr);
  EXPECT_NE(g_pGbl->hMapFileObject, nullptr);
  // The client's join runs at once on a thread of its own, and its attempt
  // to start a main program resets the shared memory: read it once that
  // attempt is over.
  WaitFor([] { return g_pGbl->bDelayedInitDone != 0; });
  EXPECT_TRUE(g_pGbl->bDelayedInitDone);
  EXPECT_EQ(g_pMainShare->shareHeader.lSize, 145360);
  // Stopped from the reset, or starting once the client's join, which runs
  // at once, has tried to start a main program (there is none here).
  EXPECT_LE(g_pMainShare->lMainProcessState, QD_MAINPROC_STARTING);
  // Every device type's handlers are installed in every process.
  EXPECT_EQ(memcmp(&g_pGbl->DeviceTypeHandlers[QD_DEVICETYPE_GLOBAL], &g_DeviceMgrTypeHandlers,
                   sizeof g_DeviceMgrTypeHandlers), 0);
  EXPECT_EQ(memcmp(&g_pGbl->DeviceTypeHandlers[QD_DEVICETYPE_MOUSE], &g_MouseTypeHandlers,
                   sizeof g_MouseTypeHandlers), 0);
  EXPECT_EQ(memcmp(&g_pGbl->DeviceTypeHandlers[QD_DEVICETYPE_KEYBOARD], &g_KeyboardTypeHandlers,
                   sizeof g_KeyboardTypeHandlers), 0);
  EXPECT_EQ(memcmp(&g_pGbl->DeviceTypeHandlers[QD_DEVICETYPE_DISPLAY], &g_DisplayTypeHandlers,
                   sizeof g_DisplayTypeHandlers), 0);
  EXPECT_EQ(memcmp(&g_pGbl->DeviceTypeHandlers[QD_DEVICETYPE_AUDIO], &g_AudioTypeHandlers,
                   sizeof g_AudioTypeHandlers), 0);
  EXPECT_EQ(memcmp(&g_pGbl->DeviceTypeHandlers[QD_DEVICETYPE_RECEIVER], &g_ReceiverTypeHandlers,
                   sizeof g_ReceiverTypeHandlers), 0);

  DllProcessExit();
  EXPECT_EQ(g_pGbl, nullptr);
  EXPECT_EQ(g_pMainShare, nullptr);
  EXPECT_EQ(GetPriorityClass(GetCurrentProcess()), static_cast<DWORD>(NORMAL_PRIORITY_CLASS));
  EXPECT_FALSE(SharedMemoryExists());
  HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, QD_DEVICE_LIST_MUTEX_NAME);
  EXPECT_EQ(mutex, nullptr);
  if (mutex) CloseHandle(mutex);
  DllProcessExit();  // a second unload finds nothing to do
}

TEST_F(InProcessLoad, FailedLoadLeavesNothingBehind) {
  HANDLE mapping =
      CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(tMainShare), QD_SHARED_GBL_MEM_NAME);
  ASSERT_NE(mapping, nullptr);
  auto* header = static_cast<shareHeader*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  ASSERT_NE(header, nullptr);
  header->lSize = 42;

  EXPECT_FALSE(DllProcessInit(GetModuleHandleW(nullptr)));
  EXPECT_EQ(g_pGbl, nullptr);
  EXPECT_EQ(g_pMainShare, nullptr);
  HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, QD_DEVICE_LIST_MUTEX_NAME);
  EXPECT_EQ(mutex, nullptr);
  if (mutex) CloseHandle(mutex);
  EXPECT_EQ(header->lSize, 42);

  UnmapViewOfFile(header);
  CloseHandle(mapping);
}

}  // namespace
