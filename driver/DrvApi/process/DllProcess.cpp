// Load and unload of ZEPHAPI: every process that loads the library picks its
// role, opens the driver layer's named objects and maps the shared global
// memory; the first process to map it resets it.
#include "DllProcess.h"

#include "BindByName.h"
#include "ScopedOwner.h"

#include "DbgTrace.h"
#include "DrvSettings.h"
#include "DeviceMgr.h"
#include "DeviceTypes.h"
#include "DrvSetup.h"
#include "MainProcess.h"
#include "SynchMgr.h"
#include "WndPaths.h"

#include <sddl.h>

#include <cstdio>
#include <cstring>

tGlobalData* g_pGbl = nullptr;
tMainShare* g_pMainShare = nullptr;

static_assert(sizeof(SECURITY_ATTRIBUTES) == 24);

namespace {

// The heap g_pGbl came from, kept for the release at unload.
HANDLE g_hGblHeap = nullptr;
// The trace words of the shared memory are in use by the trace output.
bool g_bTraceWordsShared = false;

bool IsMainOrService() { return g_pGbl->ulProcessType != PROCESS_CLIENT; }

void CloseAndClear(HANDLE& handle) {
  if (handle) {
    CloseHandle(handle);
    handle = nullptr;
  }
}

// The service host's objects carry a descriptor that keeps guests and
// anonymous users out; the attributes are inherited by its children.
BOOL DllBuildSecurityAttributes() {
  auto* pAttributes =
      static_cast<SECURITY_ATTRIBUTES*>(HeapAlloc(g_hGblHeap, HEAP_ZERO_MEMORY, sizeof(SECURITY_ATTRIBUTES)));
  if (!pAttributes) {
    QD_ERROR("DllBuildSecurityAttributes - Allocation failed.\n");
    return FALSE;
  }
  pAttributes->nLength = sizeof(SECURITY_ATTRIBUTES);
  pAttributes->bInheritHandle = TRUE;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(SERVICE_SECURITY_DESCRIPTOR, SDDL_REVISION_1,
                                                            &pAttributes->lpSecurityDescriptor, nullptr)) {
    QD_ERROR("DllBuildSecurityAttributes - Descriptor conversion failed. LastError:%d.\n",
             static_cast<int>(GetLastError()));
    HeapFree(g_hGblHeap, 0, pAttributes);
    return FALSE;
  }
  g_pGbl->pSecurityAttributes = pAttributes;
  return TRUE;
}

void FreeSecurityAttributes() {
  SECURITY_ATTRIBUTES* pAttributes = g_pGbl->pSecurityAttributes;
  if (!pAttributes) return;
  if (pAttributes->lpSecurityDescriptor) LocalFree(pAttributes->lpSecurityDescriptor);
  HeapFree(g_hGblHeap, 0, pAttributes);
  g_pGbl->pSecurityAttributes = nullptr;
}

// Priority classes in the order of the scheduling they give. The class
// values themselves are flags and do not sort that way (HIGH is 0x80,
// ABOVE_NORMAL 0x8000).
int PriorityClassRank(DWORD dwClass) {
  switch (dwClass) {
    case IDLE_PRIORITY_CLASS: return 0;
    case BELOW_NORMAL_PRIORITY_CLASS: return 1;
    case NORMAL_PRIORITY_CLASS: return 2;
    case ABOVE_NORMAL_PRIORITY_CLASS: return 3;
    case HIGH_PRIORITY_CLASS: return 4;
    case REALTIME_PRIORITY_CLASS: return 5;
    default: return -1;
  }
}

constexpr DWORD kSharedMemorySetupWaitMs = 10000;
bool g_bHoldsSetupMutex = false;

void DllReleaseSetupMutex() {
  if (g_bHoldsSetupMutex && g_pGbl && g_pGbl->hClientListMutex) ReleaseMutex(g_pGbl->hClientListMutex);
  g_bHoldsSetupMutex = false;
}

// Creates or opens the keyboard events, the two list mutexes, the FIFO mutex
// (only with both list mutexes) and the mapping (only with the FIFO mutex).
// A missing keyboard event is tolerated; the rest is needed.
BOOL DllCreateNamedObjects(bool* pbMappingCreated) {
  SECURITY_ATTRIBUTES* pAttributes = g_pGbl->pSecurityAttributes;

  g_pGbl->hFLockChangeEvent = CreateEventA(pAttributes, FALSE, FALSE, QD_FLOCK_CHANGE_EVENT_NAME);
  QD_ASSERT(g_pGbl->hFLockChangeEvent != NULL);
  g_pGbl->hKeyboardConfigChangeEvent = CreateEventA(pAttributes, FALSE, FALSE, QD_KEYBOARD_CFG_EVENT_NAME);
  QD_ASSERT(g_pGbl->hKeyboardConfigChangeEvent != NULL);

  g_pGbl->hDeviceListMutex = CreateMutexA(pAttributes, FALSE, QD_DEVICE_LIST_MUTEX_NAME);
  g_pGbl->hClientListMutex = CreateMutexA(pAttributes, FALSE, QD_CLIENT_LIST_MUTEX_NAME);
  if (!g_pGbl->hDeviceListMutex || !g_pGbl->hClientListMutex) {
    QD_ERROR("DllCreateNamedObjects - List mutex creation failed. LastError:%d.\n", static_cast<int>(GetLastError()));
    return FALSE;
  }
  g_pGbl->hIoFctMainFifoMutex = CreateMutexA(pAttributes, FALSE, QD_IOFCT_FIFO_MUTEX_NAME);
  if (!g_pGbl->hIoFctMainFifoMutex) {
    QD_ERROR("DllCreateNamedObjects - FIFO mutex creation failed. LastError:%d.\n", static_cast<int>(GetLastError()));
    return FALSE;
  }
  // The memory is made and reset, or checked, under the client list's mutex
  // (DllProcessInit lets it go): a process loading at the same moment as
  // the one that made the memory would otherwise find its header not yet
  // written and refuse to load. A holder that hangs costs the wait, then
  // the load goes on as it would without it.
  const DWORD dwWait = WaitForSingleObject(g_pGbl->hClientListMutex, kSharedMemorySetupWaitMs);
  g_bHoldsSetupMutex = dwWait == WAIT_OBJECT_0 || dwWait == WAIT_ABANDONED;
  SetLastError(ERROR_SUCCESS);
  g_pGbl->hMapFileObject = CreateFileMappingA(INVALID_HANDLE_VALUE, pAttributes, PAGE_READWRITE, 0,
                                              sizeof(tMainShare), QD_SHARED_GBL_MEM_NAME);
  if (!g_pGbl->hMapFileObject) {
    QD_ERROR("DllCreateNamedObjects - CreateFileMapping( %s ) failed. LastError:%d.\n", QD_SHARED_GBL_MEM_NAME,
             static_cast<int>(GetLastError()));
    return FALSE;
  }
  *pbMappingCreated = GetLastError() != ERROR_ALREADY_EXISTS;
  return TRUE;
}

// Raises the process to the priority class that "Flags" asks for and keeps
// the old class for the unload.
void DllBoostPriority() {
  g_pGbl->dwDefaultPriorityClass = 0;
  HANDLE hProcess = GetCurrentProcess();
  const DWORD dwCurrent = GetPriorityClass(hProcess);
  if (!dwCurrent) {
    QD_ERROR("DllBoostPriority - GetPriorityClass failed. LastError:%d.\n", static_cast<int>(GetLastError()));
    return;
  }
  const DWORD dwWanted = DllPriorityClassToRaise(dwCurrent, g_pGbl->ulFlags);
  if (!dwWanted) return;
  if (!SetPriorityClass(hProcess, dwWanted)) {
    QD_ERROR("DllBoostPriority - SetPriorityClass( 0x%X ) failed. LastError:%d.\n", static_cast<unsigned>(dwWanted),
             static_cast<int>(GetLastError()));
    return;
  }
  g_pGbl->dwDefaultPriorityClass = dwCurrent;
  QD_TRACE("DllBoostPriority - Priority class 0x%X raised to 0x%X.\n", static_cast<unsigned>(dwCurrent),
           static_cast<unsigned>(dwWanted));
}

// A load that fails gives back what it took before the library is refused.
BOOL DllLoadFailed() {
  DllProcessExit();
  return FALSE;
}

}  // namespace

ULONG DllGetProcessType(const char* sCommandLine) {
  char sUpper[ROLE_COMMAND_LINE_CHARS + 1] = {};
  if (sCommandLine) {
    for (size_t i = 0; i < ROLE_COMMAND_LINE_CHARS && sCommandLine[i]; ++i) {
      const char c = sCommandLine[i];
      sUpper[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
  }
  if (strstr(sUpper, MAIN_PROCESS_EXE_NAME)) return PROCESS_MAIN;
  if (strstr(sUpper, SERVICE_PROCESS_EXE_NAME)) return PROCESS_SERVICE;
  return PROCESS_CLIENT;
}

ULONG DllReadRegistryFlags(const char* sCommandLine) {
  ULONG ulFlags = ZEPH_FLAGS_DEFAULT;
  HKEY hKey = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, ZEPH_REGISTRY_KEY, 0, KEY_READ, &hKey) == ERROR_SUCCESS) {
    DWORD dwType = 0;
    DWORD dwValue = 0;
    DWORD dwSize = sizeof dwValue;
    if (RegQueryValueExA(hKey, "Flags", nullptr, &dwType, reinterpret_cast<BYTE*>(&dwValue), &dwSize) ==
            ERROR_SUCCESS &&
        dwType == REG_DWORD && dwSize == sizeof dwValue)
      ulFlags = dwValue;
    RegCloseKey(hKey);
  }
  if (sCommandLine && strstr(sCommandLine, ZEPH_ENCRYPT_SWITCH)) ulFlags |= ZEPH_FLAG_ENCRYPT_INI;
  return ulFlags;
}

void DllGetRegistryConfig() {
  g_pGbl->ulFlags = DllReadRegistryFlags(GetCommandLineA());
  QD_TRACE("DllGetRegistryConfig - Flags:0x%X.\n", static_cast<unsigned>(g_pGbl->ulFlags));
}

ULONG DllOsVersionCode(DWORD dwPlatformId, DWORD dwMajorVersion, DWORD dwMinorVersion, WORD wServicePackMajor,
                       ULONG ulPrevious) {
  switch (dwMajorVersion) {
    case 3:
      return dwMinorVersion == 51 ? 5 : 12;
    case 4:
      if (dwMinorVersion == 0) {
        if (dwPlatformId == VER_PLATFORM_WIN32_WINDOWS) return 0;
        if (dwPlatformId == VER_PLATFORM_WIN32_NT) return 6;
        return ulPrevious;
      }
      if (dwMinorVersion == 10) return 2;
      if (dwMinorVersion == 90) return 4;
      return ulPrevious;
    case 5:
      if (dwMinorVersion == 0) return 7;
      if (dwMinorVersion == 1 || dwMinorVersion == 2) return wServicePackMajor < 2 ? 8 : 9;
      return ulPrevious;
    case 6:
      if (dwMinorVersion == 0) return 10;
      if (dwMinorVersion == 1) return 11;
      // 6.2 and later count as newer than every version the code table
      // names, as later major versions do.
      return 12;
    default:
      return dwMajorVersion > 6 ? 12 : ulPrevious;
  }
}

BOOL GetPreciseOsVersion() {
  // RtlGetVersion reports the real version; GetVersionEx may report an older
  // one to programs without a compatibility manifest.
  typedef LONG(WINAPI * PFN_RTL_GET_VERSION)(RTL_OSVERSIONINFOEXW*);
  auto pRtlGetVersion = BindByName<PFN_RTL_GET_VERSION>(GetModuleHandleA("ntdll.dll"), "RtlGetVersion");
  RTL_OSVERSIONINFOEXW info = {};
  info.dwOSVersionInfoSize = sizeof info;
  bool bQueried = pRtlGetVersion && pRtlGetVersion(&info) == 0;
  if (!bQueried) {
    OSVERSIONINFOEXA infoA = {};
    infoA.dwOSVersionInfoSize = sizeof infoA;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    bQueried = GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&infoA)) != FALSE;
#pragma GCC diagnostic pop
    info.dwPlatformId = infoA.dwPlatformId;
    info.dwMajorVersion = infoA.dwMajorVersion;
    info.dwMinorVersion = infoA.dwMinorVersion;
    info.wServicePackMajor = infoA.wServicePackMajor;
  }
  if (!bQueried) {
    QD_ERROR("GetPreciseOsVersion - Version query failed. LastError:%d.\n", static_cast<int>(GetLastError()));
    g_pGbl->ulOsVersion = 12;
    return FALSE;
  }
  g_pGbl->ulOsVersion = DllOsVersionCode(info.dwPlatformId, info.dwMajorVersion, info.dwMinorVersion,
                                         info.wServicePackMajor, g_pGbl->ulOsVersion);
  QD_TRACE("GetPreciseOsVersion - %d.%d SP%d -> %d.\n", static_cast<int>(info.dwMajorVersion),
           static_cast<int>(info.dwMinorVersion), static_cast<int>(info.wServicePackMajor),
           static_cast<int>(g_pGbl->ulOsVersion));
  return TRUE;
}

DWORD DllWantedPriorityClass(ULONG ulFlags) {
  const ULONG ulBoost = (ulFlags & ZEPH_FLAG_PRIORITY_MASK) >> ZEPH_FLAG_PRIORITY_SHIFT;
  switch (ulBoost) {
    case 1: return ABOVE_NORMAL_PRIORITY_CLASS;
    case 2: return HIGH_PRIORITY_CLASS;
    default:
      QD_ASSERT(ulBoost != 3);
      return 0;
  }
}

DWORD DllPriorityClassToRaise(DWORD dwCurrentClass, ULONG ulFlags) {
  const DWORD dwWanted = DllWantedPriorityClass(ulFlags);
  if (!dwWanted) return 0;
  const int currentRank = PriorityClassRank(dwCurrentClass);
  if (currentRank < 0) return 0;
  return currentRank < PriorityClassRank(dwWanted) ? dwWanted : 0;
}

void DllResetMainShare() {
  QD_ASSERT(g_pMainShare != NULL);
  if (!g_pMainShare || !g_pGbl) return;
  tMainShare* pShare = g_pMainShare;

  // The trace words belong to the processes' trace settings, not to the
  // driver state: they survive the reset.
  const DWORD dwDebugLevel = pShare->dwDebugLevel;
  const DWORD dwDebugModuleFlag = pShare->dwDebugModuleFlag;
  ZeroMemory(pShare, sizeof *pShare);
  pShare->dwDebugLevel = dwDebugLevel;
  pShare->dwDebugModuleFlag = dwDebugModuleFlag;

  pShare->shareHeader.lSize = sizeof(tMainShare);
  pShare->shareHeader.lCounter = 0;
  pShare->lIoRequestCounter = 0;
  pShare->dwMainProcessId = 0;
  pShare->lMainProcessState = IsMainOrService() ? QD_MAINPROC_STARTING : QD_MAINPROC_STOPPED;
  pShare->GlobalDevicePos = QD_INVALID_POS;
  pShare->lFLockState = static_cast<LONG>(WndLoadFLockState());
  pShare->FLockSource = QD_INVALID_DUID_VALUE;
  ListInit(pShare, &pShare->deviceList, pShare->devicesStorage, sizeof pShare->devicesStorage,
           QD_DEVICE_RECORD_SIZE, FALSE);
  ListInit(pShare, &pShare->clientList, pShare->clientsStorage, sizeof pShare->clientsStorage,
           QD_CLIENT_RECORD_SIZE, FALSE);
  FifoInit(pShare, &pShare->ioFctFifo, pShare->IoFctStorage, sizeof pShare->IoFctStorage, QD_IOFCT_ENTRY_SIZE);
  WndGetDriverType(&pShare->ulDriverType, nullptr);

  constexpr int kShareSize = sizeof(tMainShare);
  QD_TRACE("DllResetMainShare - Share %d bytes: devices %d bytes (%d%%), clients %d bytes (%d%%), "
           "requests %d bytes (%d%%).\n",
           kShareSize, static_cast<int>(sizeof pShare->devicesStorage),
           static_cast<int>(sizeof pShare->devicesStorage * 100 / kShareSize),
           static_cast<int>(sizeof pShare->clientsStorage),
           static_cast<int>(sizeof pShare->clientsStorage * 100 / kShareSize),
           static_cast<int>(sizeof pShare->IoFctStorage),
           static_cast<int>(sizeof pShare->IoFctStorage * 100 / kShareSize));
}

namespace {

// The main process outlives the client that happens to start it, so it gets
// none of that client's handles: inheritance stays on, but the only handle
// it inherits is its own standard streams' one, on the null device.
BOOL StartWithOwnStreams(char* sProgram, char* sCommandLine, PROCESS_INFORMATION* pInfo) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  const ScopedHandle null(CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      &inherit, OPEN_EXISTING, 0, nullptr));
  if (!null) return FALSE;
  HANDLE hNull = null.Get();

  SIZE_T cbList = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &cbList);
  const ScopedHeapBlock list(cbList);
  auto* pList = static_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list.Get());
  if (!pList || !InitializeProcThreadAttributeList(pList, 1, 0, &cbList)) return FALSE;
  BOOL bStarted = FALSE;
  if (UpdateProcThreadAttribute(pList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, &hNull, sizeof hNull, nullptr,
                                nullptr)) {
    STARTUPINFOEXA startupInfo = {};
    startupInfo.StartupInfo.cb = sizeof startupInfo;
    GetStartupInfoA(&startupInfo.StartupInfo);
    startupInfo.StartupInfo.cb = sizeof startupInfo;
    startupInfo.StartupInfo.dwFlags |= STARTF_USESTDHANDLES;
    startupInfo.StartupInfo.hStdInput = hNull;
    startupInfo.StartupInfo.hStdOutput = hNull;
    startupInfo.StartupInfo.hStdError = hNull;
    startupInfo.lpAttributeList = pList;
    bStarted = CreateProcessA(sProgram, sCommandLine, nullptr, nullptr, TRUE, EXTENDED_STARTUPINFO_PRESENT, nullptr,
                              nullptr, &startupInfo.StartupInfo, pInfo);
  }
  // The caller reads the failure's reason.
  const DWORD dwError = GetLastError();
  DeleteProcThreadAttributeList(pList);
  SetLastError(dwError);
  return bStarted;
}

}  // namespace

BOOL DllCreateMainProcess() {
  QD_ASSERT(g_pGbl != NULL && g_pMainShare != NULL);
  if (!g_pGbl || !g_pMainShare) return FALSE;

  g_pMainShare->lMainProcessState = QD_MAINPROC_STARTING;

  char sProgram[MAX_PATH + sizeof MAIN_PROCESS_EXE_NAME];
  char sCommandLine[sizeof MAIN_PROCESS_COMMAND_LINE];
  memcpy(sCommandLine, MAIN_PROCESS_COMMAND_LINE, sizeof sCommandLine);
  snprintf(sProgram, sizeof sProgram, "%s%s", g_pGbl->sModulePath, MAIN_PROCESS_EXE_NAME);

  PROCESS_INFORMATION processInfo = {};
  if (StartWithOwnStreams(sProgram, sCommandLine, &processInfo)) {
    CloseHandle(processInfo.hThread);
    CloseHandle(processInfo.hProcess);
    QD_TRACE("DllCreateMainProcess - Started '%s' (pid %d).\n", sProgram, static_cast<int>(processInfo.dwProcessId));
    return TRUE;
  }

  QD_ERROR("CreateProcess( %s ) failed. Reason:%d\n", sProgram, static_cast<int>(GetLastError()));
  g_pMainShare->dwMainProcessId = 0;
  // Wake the clients waiting for the start: they find the state is not running.
  HANDLE hStartEvent = OpenEventA(EVENT_MODIFY_STATE, FALSE, QD_MAIN_PROC_START_EVENT_NAME);
  if (hStartEvent) {
    SetEvent(hStartEvent);
    CloseHandle(hStartEvent);
  }
  return FALSE;
}

// The load sequence. Every failure releases what the load had taken, so that
// a refused library leaves no named object behind.
BOOL DllProcessInit(HMODULE hModule) {
  g_hGblHeap = GetProcessHeap();
  if (!g_hGblHeap) {
    QD_ERROR("DllProcessInit - GetProcessHeap failed. LastError:%d.\n", static_cast<int>(GetLastError()));
    return DllLoadFailed();
  }
  g_pGbl = static_cast<tGlobalData*>(HeapAlloc(g_hGblHeap, HEAP_ZERO_MEMORY, sizeof(tGlobalData)));
  if (!g_pGbl) {
    QD_ERROR("DllProcessInit - Allocation of the process globals failed.\n");
    return DllLoadFailed();
  }

  DllGetRegistryConfig();

  g_pGbl->bDelayedInitDone = FALSE;
  g_pGbl->hDelayedInitThread = nullptr;
  char sFileName[MAX_PATH];
  const DWORD dwLength = GetModuleFileNameA(hModule, sFileName, MAX_PATH);
  if (dwLength == 0 || dwLength >= MAX_PATH)
    QD_ERROR("DllProcessInit - GetModuleFileName failed. LastError:%d.\n", static_cast<int>(GetLastError()));
  else
    WndGetModulePath(sFileName, g_pGbl->sModulePath, sizeof g_pGbl->sModulePath);

  GetPreciseOsVersion();

  g_pGbl->ulProcessType = DllGetProcessType(GetCommandLineA());
  QD_TRACE("DllProcessInit - Process type %d, Flags 0x%X, OS code %d, path '%s'.\n",
           static_cast<int>(g_pGbl->ulProcessType), static_cast<unsigned>(g_pGbl->ulFlags),
           static_cast<int>(g_pGbl->ulOsVersion), g_pGbl->sModulePath);
  if (g_pGbl->ulProcessType == PROCESS_SERVICE && !DllBuildSecurityAttributes()) return DllLoadFailed();

  bool bCreated = false;
  if (!DllCreateNamedObjects(&bCreated)) {
    DllReleaseSetupMutex();
    return DllLoadFailed();
  }

  g_pMainShare = static_cast<tMainShare*>(
      MapViewOfFile(g_pGbl->hMapFileObject, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(tMainShare)));
  if (!g_pMainShare) {
    QD_ERROR("DllProcessInit - MapViewOfFile failed. LastError:%d.\n", static_cast<int>(GetLastError()));
    DllReleaseSetupMutex();
    return DllLoadFailed();
  }
  if (bCreated) {
    DllResetMainShare();
  } else if (g_pMainShare->shareHeader.lSize != static_cast<LONG>(sizeof(tMainShare))) {
    QD_ERROR("DllProcessInit - Shared memory of %d bytes, expected %d.\n",
             static_cast<int>(g_pMainShare->shareHeader.lSize), static_cast<int>(sizeof(tMainShare)));
    DllReleaseSetupMutex();
    return DllLoadFailed();
  }
  DllReleaseSetupMutex();
  // Only a memory of the right layout gets this process's trace level and
  // module mask (the last process to load sets them).
  DbgSetSharedTraceWords(&g_pMainShare->dwDebugLevel, &g_pMainShare->dwDebugModuleFlag);
  g_bTraceWordsShared = true;
  SynchSetDeviceListMutex(g_pGbl->hDeviceListMutex);
  // The device types' handlers run in every process: their pre-handlers
  // answer some requests in the caller.
  DeviceTypeInstallHandlers(g_pGbl->DeviceTypeHandlers);

  BOOL bResult = TRUE;
  if (IsMainOrService()) {
    // Claimed atomically, so that of two main processes loading at once
    // exactly one becomes the main process.
    const DWORD dwPid = GetCurrentProcessId();
    const LONG lPrevious = InterlockedCompareExchange(
        reinterpret_cast<volatile LONG*>(&g_pMainShare->dwMainProcessId), static_cast<LONG>(dwPid), 0);
    if (lPrevious != 0) {
      QD_TRACE("DllProcessInit - NO more than one instance of the MainProcess should be running.\n");
      return TRUE;
    }
    bResult = ClientInit() && MainInit();
    g_pGbl->bDelayedInitDone = TRUE;
    g_pGbl->hDelayedInitThread = nullptr;
  } else {
    // A client whose set-up failed still loads; its calls then fail their checks.
    ClientInit();
  }

  if (!bResult) return DllLoadFailed();
  if (g_pGbl->ulFlags & ZEPH_FLAG_PRIORITY_MASK) DllBoostPriority();
  return TRUE;
}

void DllProcessExit() {
  if (!g_pGbl) return;
  const bool bMainOrService = IsMainOrService();

  if (!bMainOrService && g_pGbl->dwDefaultPriorityClass) {
    if (!SetPriorityClass(GetCurrentProcess(), g_pGbl->dwDefaultPriorityClass))
      QD_ERROR("DllProcessExit - SetPriorityClass( 0x%X ) failed. LastError:%d.\n",
               static_cast<unsigned>(g_pGbl->dwDefaultPriorityClass), static_cast<int>(GetLastError()));
    g_pGbl->dwDefaultPriorityClass = 0;
  }

  // A main process has normally run its client shut-down in its own
  // shut-down, and then this finds nothing left; otherwise its reader thread
  // must still end before the library's code goes.
  ClientExit();
  // A host that loaded the library in the main role but never ran QD_Main
  // leaves what MainInit made; a main process that ran has freed it already.
  if (bMainOrService) MainDiscard();

  SynchSetDeviceListMutex(nullptr);
  CloseAndClear(g_pGbl->hFLockChangeEvent);
  CloseAndClear(g_pGbl->hKeyboardConfigChangeEvent);
  CloseAndClear(g_pGbl->hDeviceListMutex);
  CloseAndClear(g_pGbl->hClientListMutex);
  CloseAndClear(g_pGbl->hIoFctMainFifoMutex);

  if (g_pMainShare) {
    if (bMainOrService) {
      WndSaveFLockState(static_cast<ULONG>(g_pMainShare->lFLockState));
      if (g_pMainShare->dwMainProcessId == GetCurrentProcessId()) {
        // The state first: a client that sees no main process id must not
        // find it still starting or running.
        if (g_pMainShare->lMainProcessState != QD_MAINPROC_SESSION_END)
          g_pMainShare->lMainProcessState = QD_MAINPROC_STOPPED;
        g_pMainShare->dwMainProcessId = 0;
      }
    }
    if (g_bTraceWordsShared) {
      DbgSetSharedTraceWords(nullptr, nullptr);
      g_bTraceWordsShared = false;
    }
    UnmapViewOfFile(g_pMainShare);
    g_pMainShare = nullptr;
  }

  CloseAndClear(g_pGbl->hMapFileObject);
  QD_ASSERT(g_pGbl->hDeviceListMutex == NULL);
  QD_ASSERT(g_pGbl->hClientListMutex == NULL);
  QD_ASSERT(g_pGbl->hIoFctMainFifoMutex == NULL);
  QD_ASSERT(g_pGbl->hMapFileObject == NULL);
  QD_ASSERT(g_pGbl->hDelayedInitThread == NULL);
  QD_ASSERT(g_pGbl->hUser32Module == NULL);

  FreeSecurityAttributes();
  HeapFree(g_hGblHeap, 0, g_pGbl);
  g_pGbl = nullptr;
}
