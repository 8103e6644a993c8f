// The driver main process: the set-up at load (MainInit), the run of QD_Main,
// the system binding handed to the device modules, the loading of the
// modules and the shut-down (MainExit).
#include "MainProcess.h"

#include <sddl.h>

#include <cstdio>
#include <cstring>
#include <type_traits>

#include "DbgNames.h"
#include "BindByName.h"
#include "DbgTrace.h"
#include "DevPort.h"
#include "DeviceMgr.h"
#include "DeviceModels.h"
#include "DeviceRecords.h"
#include "DrvClient.h"
#include "DeviceLookup.h"
#include "DrvEvents.h"
#include "DrvSetup.h"
#include "MainPending.h"
#include "MainThreads.h"
#include "MainWindow.h"
#include "QdApi.h"
#include "SynchMgr.h"
#include "WndWindow.h"

static_assert(std::is_same_v<decltype(&KeyboardFLockThread), LPTHREAD_START_ROUTINE>);
static_assert(std::is_same_v<decltype(&MainDelayedInitialization), WND_WORK_ITEM_ROUTINE>);

tMainData* g_pMain = nullptr;
tMainSessionApi g_MainSessionApi = {};

const tUmdDescription g_UmdLoadOrder[QD_UMD_LIBRARY_COUNT] = {
    {UMD_KEYTIDE, "ZEPHKTID.DLL", "Keytide", 0, 1},
    {UMD_GLIDEMARK, "ZEPHZW.DLL", "Glidemark", 0, 1},
    {UMD_XRPP, "ZEPHXPP.DLL", "Xrpp", 0, 1},
    {UMD_DEBUG, "ZEPHDBG.DLL", "Debug", 0, 0},
    {UMD_MOUFILT, "ZEPHMOU.DLL", "Mou", 0, 1},
    {UMD_HIDFILT_MOUSE, "ZEPHHID.DLL", "HidMouse", 0, 1},
    {UMD_HIDFILT_CC, "ZEPHHID.DLL", "HidCc", 0, 1},
    {UMD_HIDFILT_NAV, "ZEPHHID.DLL", "HidNav", 0, 1},
    {UMD_HIDFILT_POWER, "ZEPHHID.DLL", "HidPower", 0, 1},
    {UMD_HIDFILT_NONCC, "ZEPHHID.DLL", "HidKeyboard", 0, 1},
    {UMD_HIDFILT_OTHER, "ZEPHHID.DLL", "HidOther", 0, 1},
    {UMD_USBFILT, "ZEPHUSB.DLL", "Usb", 0, 1},
};

namespace {

// Labels the remove lock on the global device taken by the shut-down (not
// in the trace name table, so it prints in decimal).
constexpr ULONG kLockIdMainExit = 120;

constexpr ULONG kEntryCount = 9;
constexpr ULONG kRequiredEntryCount = 7;  // MainInit .. DeviceControl
constexpr const char* kEntryNames[kEntryCount] = {
    "MainInit",        "MainExit",      "Control",    "EvaluateEventCompatibility", "RegisterEvent",
    "UnregisterEvent", "DeviceControl", "DeviceStop", "DeviceCleanup",
};
constexpr const char* kMissingEntryAsserts[kRequiredEntryCount] = {
    "g_pMain->HwApi[ ulUMDtype ].MainInit != NULL",
    "g_pMain->HwApi[ ulUMDtype ].MainExit != NULL",
    "g_pMain->HwApi[ ulUMDtype ].Control != NULL",
    "g_pMain->HwApi[ ulUMDtype ].EvaluateEventCompatibility != NULL",
    "g_pMain->HwApi[ ulUMDtype ].RegisterEvent != NULL",
    "g_pMain->HwApi[ ulUMDtype ].UnregisterEvent != NULL",
    "g_pMain->HwApi[ ulUMDtype ].DeviceControl != NULL",
};

int LastError() { return static_cast<int>(GetLastError()); }

void CloseAndClear(HANDLE& handle) {
  if (!handle) return;
  const BOOL bClosed = CloseHandle(handle);
  QD_ASSERT(bClosed);
  handle = nullptr;
}

void FreeAndClear(HMODULE& module) {
  if (!module) return;
  const BOOL bFreed = FreeLibrary(module);
  QD_ASSERT(bFreed);
  module = nullptr;
}

// The entry points of a module row as one array, in table order.
void** EntrySlots(tHwApi* pRow) { return reinterpret_cast<void**>(&pRow->MainInit); }
static_assert(offsetof(tHwApi, DeviceCleanup) - offsetof(tHwApi, MainInit) == (kEntryCount - 1) * sizeof(void*));

// A system library, from the system folder only.
HMODULE LoadSystemLibrary(const char* name) { return LoadLibraryExA(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32); }

// A text value of a machine-wide key; FALSE when the key or value is missing
// or not text.
BOOL ReadMachineText(const char* sKey, const char* sValue, char* sText, DWORD dwSize) {
  HKEY hKey = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, sKey, 0, KEY_READ, &hKey) != ERROR_SUCCESS) return FALSE;
  DWORD dwType = 0;
  DWORD dwBytes = dwSize - 1;
  const LONG lStatus =
      RegQueryValueExA(hKey, sValue, nullptr, &dwType, reinterpret_cast<BYTE*>(sText), &dwBytes);
  RegCloseKey(hKey);
  if (lStatus != ERROR_SUCCESS || (dwType != REG_SZ && dwType != REG_EXPAND_SZ)) return FALSE;
  sText[dwBytes < dwSize ? dwBytes : dwSize - 1] = '\0';
  return sText[0] != '\0';
}

// The Bluetooth service library's path: "Path" of its own key with the file
// name added, else the full path of its logon notification entry.
BOOL FindBluetoothLibrary(char* sPath, size_t size) {
  char sText[MAX_PATH] = "";
  if (ReadMachineText(MAIN_BLUETOOTH_KEY, "Path", sText, sizeof sText)) {
    const size_t length = strlen(sText);
    const char* sSeparator = sText[length - 1] == '\\' ? "" : "\\";
    const int n = snprintf(sPath, size, "%s%s%s", sText, sSeparator, MAIN_BLUETOOTH_FILE);
    return n > 0 && static_cast<size_t>(n) < size;
  }
  if (ReadMachineText(MAIN_BLUETOOTH_NOTIFY_KEY, "DllName", sText, sizeof sText)) {
    const int n = snprintf(sPath, size, "%s", sText);
    return n > 0 && static_cast<size_t>(n) < size;
  }
  return FALSE;
}

// A path with a drive or a server: a bare name would be looked for along the
// search path, where anyone may have put a library of that name.
bool IsFullPath(const char* sPath) {
  return (sPath[0] && sPath[1] == ':' && sPath[2] == '\\') || (sPath[0] == '\\' && sPath[1] == '\\');
}

void LoadBluetoothLibrary(DevMgrApi* pApi) {
  pApi->pBTIsDeviceConnected = nullptr;
  pApi->pBTRegisterNotifications = nullptr;
  pApi->pBTUnregisterNotifications = nullptr;
  pApi->pBTGetDeviceConnectInfo = nullptr;
  char sPath[MAX_PATH];
  if (!FindBluetoothLibrary(sPath, sizeof sPath)) return;

  QD_TRACE("QD_Main - Loading '%s'.\n", sPath);
  g_pMain->hBluetoothModule = IsFullPath(sPath) ? LoadLibraryExA(sPath, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH)
                                                : LoadSystemLibrary(sPath);
  if (!g_pMain->hBluetoothModule) {
    QD_TRACE("QD_Main - Failed to LOAD TBTSERV.DLL.\n");
    return;
  }
  QD_TRACE("QD_Main - Bluetooth DLL succesfully loaded.\n");
  HMODULE hBt = g_pMain->hBluetoothModule;
  pApi->pBTIsDeviceConnected = BindByName<PFN_BTIsDeviceConnected>(hBt, "QVBT_IsDeviceConnected");
  pApi->pBTGetDeviceConnectInfo = BindByName<PFN_BTGetDeviceConnectInfo>(hBt, "QVBT_GetDeviceConnectInfo");
  pApi->pBTRegisterNotifications = BindByName<PFN_BTRegisterNotifications>(hBt, "QVBT_RegisterNotifications");
  pApi->pBTUnregisterNotifications = BindByName<PFN_BTUnregisterNotifications>(hBt, "QVBT_UnRegisterNotifications");
  QD_ASSERT(NULL != pApi->pBTRegisterNotifications);
  QD_ASSERT(NULL != pApi->pBTUnregisterNotifications);
}

// The configuration manager and HID slots come from the device port, so that
// the modules reach the same devices as everything else in the process.
void* PortSlotEntry(const tDevPort* pPort, const tDevMgrPortSlot& slot) {
  void* pEntry;
  memcpy(&pEntry, reinterpret_cast<const char*>(pPort) + slot.portOffset, sizeof pEntry);
  return pEntry;
}

void** ApiSlot(DevMgrApi* pApi, const tDevMgrPortSlot& slot) {
  return reinterpret_cast<void**>(reinterpret_cast<char*>(pApi) + slot.offset);
}

void SoftAssertSlotBound(const tDevMgrPortSlot& slot) {
  char sText[96];
  snprintf(sText, sizeof sText, "NULL != DevMgrApi slot %d (%s)", static_cast<int>(slot.offset / sizeof(void*)),
           slot.name);
  DbgAssertFailed(__func__, __FILE__, __LINE__, sText);
}

void BindDevicePortSlots(DevMgrApi* pApi) {
  const tDevPort* pPort = DevPort();

  for (const tDevMgrPortSlot& slot : kDevMgrCmSlots) {
    void* pEntry = PortSlotEntry(pPort, slot);
    // The pending-install wait exists from the ninth system version on.
    if (slot.offset == offsetof(DevMgrApi, pCMP_WaitNoPendingInstallEvents) && g_pGbl->ulOsVersion < 9) {
      pEntry = nullptr;
      DbgAssertFailed(__func__, __FILE__, __LINE__, "FALSE && \"WaitNoPendingInstallEvent NOT AVAILABLE.\"");
    } else if (!pEntry) {
      SoftAssertSlotBound(slot);
    }
    *ApiSlot(pApi, slot) = pEntry;
  }

  ULONG ulBound = 0;
  for (const tDevMgrPortSlot& slot : kDevMgrHidSlots) {
    *ApiSlot(pApi, slot) = PortSlotEntry(pPort, slot);
    if (*ApiSlot(pApi, slot)) ++ulBound;
  }
  if (ulBound == 0) {
    QD_ERROR("MainLoadSystemDll - The HID library could not be loaded.\n");
    return;
  }
  for (const tDevMgrPortSlot& slot : kDevMgrHidSlots) {
    // The serial number is not offered by every system.
    if (!*ApiSlot(pApi, slot) && slot.offset != offsetof(DevMgrApi, pHidD_GetSerialNumberString))
      SoftAssertSlotBound(slot);
  }
}

// The row as the shut-down leaves it: cleared, and the library released.
void ClearAndFreeUMD(ULONG ulUMDtype) {
  HMODULE hModule = g_pMain->HwApi[ulUMDtype].hModule;
  MainClearUMD(ulUMDtype);
  FreeAndClear(hModule);
}

void TerminateUnstartedThread(HANDLE& hThread) {
  if (!hThread) return;
  // Created suspended and never resumed: it holds nothing.
  TerminateThread(hThread, 0);
  CloseAndClear(hThread);
}

}  // namespace

// ---------------------------------------------------------------------------
// Set-up.

BOOL MainInit() {
  QD_TRACE("MainInit - Entry.\n");
  if (!g_pGbl || g_pGbl->ulProcessType == PROCESS_CLIENT)
    DbgAssertFailed(__func__, __FILE__, __LINE__, "g_pGbl->ulProcessType != PROCESS_CLIENT");
  QD_ASSERT(NULL == g_pMain);
  if (!g_pGbl || g_pMain) return FALSE;

  auto* pMain = static_cast<tMainData*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(tMainData)));
  if (!pMain) {
    QD_ERROR("Allocation of the main process data failed");
    return FALSE;
  }
  g_pMain = pMain;
  pMain->ulSize = sizeof(tMainData);
  pMain->bSessionNotificationEnabled = FALSE;
  pMain->hMainWindow = nullptr;
  pMain->bClosing = FALSE;
  pMain->hIniRepositoryWatcherThread = nullptr;

  pMain->hMainExitEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  QD_ASSERT(NULL != pMain->hMainExitEvent);
  pMain->dwSessionState = 0;

  for (ULONG i = 0; i < QD_SUSPENDED_LIST_SIZE; ++i) {
    pMain->SuspendedArrivals[i] = QD_SUSPENDED_SLOT_EMPTY;
    pMain->SuspendedRemovals[i] = QD_SUSPENDED_SLOT_EMPTY;
  }
  pMain->hHWListMutex = CreateMutexA(nullptr, FALSE, nullptr);
  QD_ASSERT(NULL != pMain->hHWListMutex);
  EventTablesReset();
  pMain->ModelTable = nullptr;
  pMain->ulModelCount = 0;
  pMain->ulUnknownDeviceCount = 0;

  ZeroMemory(pMain->HwApi, sizeof pMain->HwApi);
  tHwApi& devMgr = pMain->HwApi[UMD_DEVICE_MGR];
  devMgr.MainInit = DeviceMgrMainInit;
  devMgr.MainExit = DeviceMgrMainExit;
  devMgr.Control = DeviceMgrControl;
  devMgr.EvaluateEventCompatibility = DeviceMgrEvaluateEventCompatibility;
  devMgr.RegisterEvent = DeviceMgrRegisterEvent;
  devMgr.UnregisterEvent = DeviceMgrUnregisterEvent;
  devMgr.DeviceControl = DeviceMgrDeviceControl;

  DevMgrApi& api = pMain->DevMgrApi;
  api.pMainShare = g_pMainShare;
  api.pGbl = g_pGbl;
  api.pMain = pMain;
  api.DeviceCreate = DeviceCreate;
  api.DeviceGetAndLock = DeviceGetAndLock;
  api.GetAndLockHardwareEventFromHandle = GetAndLockHardwareEventFromHandle;
  api.DeviceSetModel = DeviceSetModel;
  api.DeviceSetRelationship = DeviceSetRelationship;
  api.pReserved8 = nullptr;
  api.DeviceStart = DeviceStart;
  api.DeviceRemove = DeviceRemove;
  api.DeviceDispatchEvent = DeviceDispatchEvent;
  api.DeviceRegisterEvent = DeviceRegisterEvent;
  api.DeviceUnregisterEvent = DeviceUnregisterEvent;
  api.DeviceGetCapability = DeviceGetCapability;
  api.DeviceParseListQuick = DeviceParseListQuick;
  api.DeviceParseList = DeviceParseList;
  api.DeviceParseListRemoveUmd = DeviceParseListRemoveUmd;
  api.QD_DeviceControl = QD_DeviceControl;
  api.DeviceFindModelInfo = DeviceFindModelInfo;
  api.DeviceReportUnknown = DeviceReportUnknown;
  api.DevMgrSignalRefreshComplete = DevMgrSignalRefreshComplete;
  api.DeviceIsChildOrSlaveOf = DeviceIsChildOrSlaveOf;
  api.DeviceBuildMintermString = DeviceBuildMintermString;
  api.DeviceBuildCapabilityString = DeviceBuildCapabilityString;
  api.LoadFeatureListFile = LoadFeatureListFile;
  api.ReloadIniFiles = ReloadIniFiles;
  api.pReserved43 = nullptr;

  pMain->hStopMainProcessThreadEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (!pMain->hStopMainProcessThreadEvent) {
    QD_TRACE("MainInit - Failed to create Thread Stop EVENT. %d.\n", LastError());
    MainDiscard();
    return FALSE;
  }

  pMain->hBroadcastMutex = CreateMutexA(nullptr, FALSE, nullptr);
  QD_ASSERT(NULL != pMain->hBroadcastMutex);
  // The loader lock is held here: the threads run once QD_Main lets them.
  if (!MainStartClientManager(CREATE_SUSPENDED)) {
    QD_TRACE("MainInit - Failed to create the Client Manager THREAD. %d.\n", LastError());
    MainDiscard();
    return FALSE;
  }
  pMain->hKeyboardFLockThread = CreateThread(nullptr, 0, KeyboardFLockThread, nullptr, CREATE_SUSPENDED, nullptr);
  QD_ASSERT(NULL != pMain->hKeyboardFLockThread);
  QD_TRACE("MainInit - Exit.\n");
  return TRUE;
}

void MainInitSystemObjects() {
  if (!g_pMain || g_pMain->bSystemObjectsCreated) return;
  MainLoadSystemDll();

  SECURITY_ATTRIBUTES& sa = g_pMain->SecurityAttributes;
  sa.nLength = sizeof sa;
  sa.bInheritHandle = FALSE;
  sa.lpSecurityDescriptor = nullptr;
  const auto pConvert = g_pMain->DevMgrApi.pConvertStringSecurityDescriptorToSecurityDescriptorA;
  if (pConvert && !pConvert(MAIN_GLOBAL_SECURITY_DESCRIPTOR, SDDL_REVISION_1, &sa.lpSecurityDescriptor, nullptr)) {
    DbgAssertFailed(__func__, __FILE__, __LINE__, "ConvertStringSecurityDescriptorToSecurityDescriptor");
    sa.lpSecurityDescriptor = nullptr;
  }
  SECURITY_ATTRIBUTES* pAttributes = sa.lpSecurityDescriptor ? &sa : nullptr;

  g_pMain->hSupressBeepEvent = CreateEventA(pAttributes, TRUE, TRUE, MAIN_BEEP_ENABLED_EVENT_NAME);
  QD_ASSERT(NULL != g_pMain->hSupressBeepEvent);
  g_pMain->hMouseCPLOpened = CreateEventA(pAttributes, TRUE, FALSE, MAIN_CPL_OPENED_EVENT_NAME);
  QD_ASSERT(NULL != g_pMain->hMouseCPLOpened);
  g_pMain->hMouseCPLClosed = CreateEventA(pAttributes, TRUE, FALSE, MAIN_CPL_CLOSED_EVENT_NAME);
  QD_ASSERT(NULL != g_pMain->hMouseCPLClosed);
  g_pMain->hTarvelloMouseInUseEvent = CreateEventA(pAttributes, TRUE, FALSE, MAIN_MOUSE_IN_USE_EVENT_NAME);
  QD_ASSERT(NULL != g_pMain->hTarvelloMouseInUseEvent);
  InterlockedExchange(&g_pMain->bSystemObjectsCreated, TRUE);
}

void MainStartWorkers() {
  if (!g_pMain || g_pMain->bWorkersStarted) return;
  WndInitWorkItemList(g_pMain, &g_pMain->WorkItemList.List);
  WndInitWorkItemList(g_pMain, &g_pMain->DelayedWorkItemList.List);
  if (g_pMain->hClientManagerThread) ResumeThread(g_pMain->hClientManagerThread);
  if (g_pMain->hKeyboardFLockThread) ResumeThread(g_pMain->hKeyboardFLockThread);
  InterlockedExchange(&g_pMain->bWorkersStarted, TRUE);
}

void MainDiscard() {
  tMainData* pMain = g_pMain;
  if (!pMain) return;
  // Running threads and work-item lists are MainExit's to stop.
  if (pMain->bWorkersStarted && !pMain->bExitDone) {
    DbgAssertFailed(__func__, __FILE__, __LINE__, "g_pMain->bExitDone");
    return;
  }
  if (!pMain->bWorkersStarted) {
    QD_TRACE("MainDiscard - The main process did not run.\n");
    TerminateUnstartedThread(pMain->hClientManagerThread);
    TerminateUnstartedThread(pMain->hKeyboardFLockThread);
  }
  if (pMain->bSystemObjectsCreated) MainFreeSystemDll();
  CloseAndClear(pMain->hSupressBeepEvent);
  CloseAndClear(pMain->hMouseCPLOpened);
  CloseAndClear(pMain->hMouseCPLClosed);
  CloseAndClear(pMain->hTarvelloMouseInUseEvent);
  CloseAndClear(pMain->hGlobalSessionMutex);
  CloseAndClear(pMain->hBroadcastMutex);
  CloseAndClear(pMain->hStopMainProcessThreadEvent);
  CloseAndClear(pMain->hHWListMutex);
  CloseAndClear(pMain->hMainExitEvent);
  CloseAndClear(pMain->hKillThread);
  if (pMain->SecurityAttributes.lpSecurityDescriptor) LocalFree(pMain->SecurityAttributes.lpSecurityDescriptor);
  g_pMain = nullptr;
  HeapFree(GetProcessHeap(), 0, pMain);
}

// ---------------------------------------------------------------------------
// System binding.

void MainLoadSystemDll() {
  if (!g_pGbl || g_pGbl->ulProcessType == PROCESS_CLIENT)
    DbgAssertFailed(__func__, __FILE__, __LINE__, "g_pGbl->ulProcessType != PROCESS_CLIENT");
  if (!g_pGbl || !g_pMain) return;
  DevMgrApi* pApi = &g_pMain->DevMgrApi;

  g_pMain->hKernel32Module = LoadSystemLibrary("kernel32.dll");
  QD_ASSERT(NULL != g_pMain->hKernel32Module);
  g_pGbl->hUser32Module = LoadSystemLibrary("user32.dll");
  if (!g_pGbl->hUser32Module) {
    QD_TRACE("QD_Main - Loading User32 failed. %d.\n", LastError());
    QD_ASSERT(NULL != g_pGbl->hUser32Module);
  }

  g_MainSessionApi = {};
  if (g_pGbl->ulOsVersion >= 8) {
    g_pMain->hSessionModule = LoadSystemLibrary("wtsapi32.dll");
    QD_ASSERT(NULL != g_pMain->hSessionModule);
    if (g_pMain->hSessionModule && g_pMain->hKernel32Module) {
      g_MainSessionApi.pWTSRegisterSessionNotification = BindByName<PFN_WTSRegisterSessionNotification>(
          g_pMain->hSessionModule, "WTSRegisterSessionNotification");
      g_MainSessionApi.pWTSUnRegisterSessionNotification = BindByName<PFN_WTSUnRegisterSessionNotification>(
          g_pMain->hSessionModule, "WTSUnRegisterSessionNotification");
      g_MainSessionApi.pWTSGetActiveConsoleSessionId =
          BindByName<PFN_WTSGetActiveConsoleSessionId>(g_pMain->hKernel32Module, "WTSGetActiveConsoleSessionId");
      if (g_MainSessionApi.pWTSRegisterSessionNotification && g_MainSessionApi.pWTSUnRegisterSessionNotification &&
          g_MainSessionApi.pWTSGetActiveConsoleSessionId)
        g_pMain->dwConsoleSessionId = g_MainSessionApi.pWTSGetActiveConsoleSessionId();
    }
  }

  LoadBluetoothLibrary(pApi);
  BindDevicePortSlots(pApi);

  g_pMain->hAdvapiModule = LoadSystemLibrary("advapi32.dll");
  pApi->pConvertStringSecurityDescriptorToSecurityDescriptorA =
      BindByName<decltype(pApi->pConvertStringSecurityDescriptorToSecurityDescriptorA)>(
          g_pMain->hAdvapiModule, "ConvertStringSecurityDescriptorToSecurityDescriptorA");
  QD_ASSERT(NULL != pApi->pConvertStringSecurityDescriptorToSecurityDescriptorA);
}

void MainFreeSystemDll() {
  if (!g_pMain) return;
  QD_TRACE("MainExit - Unloading system Dlls.\n");
  DevMgrApi* pApi = &g_pMain->DevMgrApi;
  // No slot may point into a library that is gone.
  pApi->pConvertStringSecurityDescriptorToSecurityDescriptorA = nullptr;
  g_MainSessionApi = {};
  FreeAndClear(g_pMain->hAdvapiModule);
  FreeAndClear(g_pMain->hSessionModule);
  FreeAndClear(g_pMain->hKernel32Module);
  if (g_pGbl) FreeAndClear(g_pGbl->hUser32Module);

  QD_TRACE("MainExit - Unloading TBTServ.\n");
  pApi->pBTIsDeviceConnected = nullptr;
  pApi->pBTRegisterNotifications = nullptr;
  pApi->pBTUnregisterNotifications = nullptr;
  pApi->pBTGetDeviceConnectInfo = nullptr;
  FreeAndClear(g_pMain->hBluetoothModule);
}

// ---------------------------------------------------------------------------
// Device modules.

BOOL MainLoadUMD(ULONG ulUMDtype, const char* sFile, const char* sPrefix, ULONG ulMajor, ULONG ulMinor) {
  QD_TRACE("MainLoadUMD - Entry - DLL:'%s' - Prefix:'%s' UMD %d.\n", sFile, sPrefix, static_cast<int>(ulUMDtype));
  if (ulUMDtype >= UMD_MAX_INDEX) {
    DbgAssertFailed(__func__, __FILE__, __LINE__, "ulUMDtype < UMD_MAX_INDEX");
    return FALSE;
  }
  // Row 0 is the built-in device manager.
  QD_ASSERT(ulUMDtype != UMD_DEVICE_MGR);
  if (!g_pMain || !g_pGbl || !sFile || !sPrefix || ulUMDtype == UMD_DEVICE_MGR) return FALSE;
  tHwApi* pRow = &g_pMain->HwApi[ulUMDtype];

  BOOL bResult = FALSE;
  char sPath[MAX_PATH];
  const int n = snprintf(sPath, sizeof sPath, "%s%s", g_pGbl->sModulePath, sFile);
  if (n < 0 || n >= static_cast<int>(sizeof sPath)) {
    QD_ERROR("UMD[%d] '%s' failed to load. Reason:%d", static_cast<int>(ulUMDtype), sFile,
             static_cast<int>(ERROR_FILENAME_EXCED_RANGE));
  } else {
    // Its own dependencies come from its own folder first.
    pRow->hModule = LoadLibraryExA(sPath, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (pRow->hModule) {
      QD_TRACE("MainLoadUMD - UMD %d - DLL %s OPEN.\n", static_cast<int>(ulUMDtype), sFile);
      void** pSlots = EntrySlots(pRow);
      for (ULONG i = 0; i < kEntryCount; ++i) {
        char sName[128];
        snprintf(sName, sizeof sName, "%s%s", sPrefix, kEntryNames[i]);
        if (i == 0) QD_TRACE("MainLoadUMD - finding DLL function %s\n", sName);
        pSlots[i] = BindByName<void*>(pRow->hModule, sName);
        if (!pSlots[i] && i < kRequiredEntryCount)
          DbgAssertFailed(__func__, __FILE__, __LINE__, kMissingEntryAsserts[i]);
      }
      bResult = MainTestUMD(ulUMDtype);
    } else {
      const DWORD dwError = GetLastError();
      if (dwError == ERROR_MOD_NOT_FOUND || dwError == ERROR_FILE_NOT_FOUND || dwError == ERROR_PATH_NOT_FOUND) {
        // The debugging module is not part of the delivered system.
        if (ulUMDtype == UMD_DEBUG)
          QD_TRACE("UMD[%d] file '%s' is not present.", static_cast<int>(ulUMDtype), sPath);
        else
          QD_WARN("UMD[%d] file '%s' is not present.", static_cast<int>(ulUMDtype), sPath);
      } else {
        QD_ERROR("UMD[%d] '%s' failed to load. Reason:%d", static_cast<int>(ulUMDtype), sPath,
                 static_cast<int>(dwError));
      }
    }
  }

  if (bResult) {
    // Preset so that a module answering without filling them in never
    // passes for any version.
    ULONG version[2] = {0xFFFFFFFF, 0xFFFFFFFF};
    if (!pRow->Control(QD_API_GET_VERSION, version, 0, 0)) {
      QD_ERROR("MainLoadUMD - UMD %d did not report its version.\n", static_cast<int>(ulUMDtype));
      bResult = FALSE;
    } else if (version[0] != ulMajor || version[1] != ulMinor) {
      QD_ERROR("MainLoadUMD - UMD %d version mismatch: expected %d.%d, reported %d.%d.\n",
               static_cast<int>(ulUMDtype), static_cast<int>(ulMajor), static_cast<int>(ulMinor),
               static_cast<int>(version[0]), static_cast<int>(version[1]));
      DbgAssertFailed(__func__, __FILE__, __LINE__, "FALSE && \"UMD interface version mismatch.\"");
      bResult = FALSE;
    }
  }
  // A module that is not used is not kept loaded either.
  if (!bResult) ClearAndFreeUMD(ulUMDtype);
  QD_TRACE("MainLoadUMD - Exit - %d.\n", static_cast<int>(bResult));
  return bResult;
}

BOOL MainTestUMD(ULONG ulUMDtype) {
  if (!g_pMain || ulUMDtype >= UMD_MAX_INDEX) return FALSE;
  void** pSlots = EntrySlots(&g_pMain->HwApi[ulUMDtype]);
  BOOL bAll = TRUE;
  for (ULONG i = 0; i < kRequiredEntryCount; ++i)
    if (!pSlots[i]) bAll = FALSE;
  if (bAll)
    QD_TRACE("MainTestUMD - UMD %d - All functions are loaded.\n", static_cast<int>(ulUMDtype));
  else
    QD_TRACE("MainTestUMD - UMD %d - Some function failed to load.\n", static_cast<int>(ulUMDtype));
  return bAll;
}

void MainClearUMD(ULONG ulUMDtype) {
  if (!g_pMain || ulUMDtype >= UMD_MAX_INDEX) return;
  ZeroMemory(&g_pMain->HwApi[ulUMDtype], sizeof(tHwApi));
  QD_TRACE("MainClearUMD - UMD %d cleared.\n", static_cast<int>(ulUMDtype));
}

void MainLoadUMDDlls() {
  if (!g_pMain) return;
  for (const tUmdDescription& umd : g_UmdLoadOrder)
    MainLoadUMD(umd.ulIndex, umd.sFile, umd.sPrefix, umd.ulMajor, umd.ulMinor);

  // Every module is loaded before the first one starts.
  InterlockedExchange(&g_pMain->lPendingRefresh, 0);
  for (ULONG i = 0; i < QD_UMD_COUNT; ++i) {
    QD_TRACE("MainLoadUMDDlls - Starting initialization of UMD %d.\n", static_cast<int>(i));
    tHwApi* pRow = &g_pMain->HwApi[i];
    if (!MainTestUMD(i)) {
      QD_TRACE("MainLoadUMDDlls - UMD %d is missing functions.\n", static_cast<int>(i));
      if (i == UMD_DEVICE_MGR) DbgAssertFailed(__func__, __FILE__, __LINE__, "ulUMDtype != UMD_DEVICE_MGR");
      ClearAndFreeUMD(i);
      continue;
    }
    if (pRow->MainInit(&g_pMain->DevMgrApi, 0, 0)) {
      InterlockedIncrement(&g_pMain->lPendingRefresh);
      continue;
    }
    QD_TRACE("MainLoadUMDDlls - MainInit for UMD %d failed.\n", static_cast<int>(i));
    if (pRow->MainExit) {
      QD_TRACE("MainLoadUMDDlls - Performing cleanup for UMD %d.\n", static_cast<int>(i));
      pRow->MainExit(0, 0);
    }
    ClearAndFreeUMD(i);
  }
}

void MainFreeUMDDlls() {
  if (!g_pMain) return;
  for (ULONG i = 0; i < QD_UMD_COUNT; ++i) {
    QD_TRACE("QD_Main - Unloading UMD:%d '%s'.\n", static_cast<int>(i), DbgUmdName(i));
    if (!g_pMain->HwApi[i].hModule) continue;
    QD_TRACE("QD_Main - Freing the UMD:%d '%s' library.\n", static_cast<int>(i), DbgUmdName(i));
    ClearAndFreeUMD(i);
  }
}

void MainAPIBroadcastControl(ULONG ulCode, ULONG_PTR /*reserved1*/, ULONG_PTR /*reserved2*/,
                             ULONG_PTR /*reserved3*/, BOOL bContinueOnFailure) {
  QD_TRACE("MainAPIBroadcastControl - Entry - %d.\n", static_cast<int>(ulCode));
  if (!g_pMain) return;
  // Without the region the broadcast still runs.
  const BOOL bInRegion = CriticalRegionEnter(g_pMain->hBroadcastMutex, nullptr);
  BOOL bSuccess = TRUE;
  for (ULONG i = 0; i < QD_UMD_COUNT; ++i) {
    const PFN_UMD_CONTROL pControl = g_pMain->HwApi[i].Control;
    if (!pControl) continue;
    QD_TRACE("Control( %d ) at UMD %d.\n", static_cast<int>(ulCode), static_cast<int>(i));
    if (!pControl(ulCode, nullptr, 0, 0)) {
      bSuccess = FALSE;
      if (!bContinueOnFailure) break;
    }
  }
  if (bInRegion) CriticalRegionLeave(g_pMain->hBroadcastMutex);
  QD_TRACE("MainAPIBroadcastControl - Exit %d.\n", static_cast<int>(bSuccess));
}

// ---------------------------------------------------------------------------
// Shut-down.

BOOL MainExit() {
  QD_TRACE("MainExit - Entry.\n");
  QD_ASSERT(NULL != g_pGbl);
  QD_ASSERT(NULL != g_pMain);
  QD_ASSERT(NULL != g_pMainShare);
  if (!g_pGbl || !g_pMain || !g_pMainShare) return FALSE;
  if (g_pGbl->ulProcessType == PROCESS_CLIENT) {
    DbgAssertFailed(__func__, __FILE__, __LINE__, "g_pGbl->ulProcessType != PROCESS_CLIENT");
    return FALSE;
  }
  if (InterlockedExchange(&g_pMain->bExitDone, TRUE)) {
    QD_TRACE("MainExit - Already done.\n");
    return FALSE;
  }
  tMainData* pMain = g_pMain;

  // Modules waiting for pending device installations give up now.
  if (pMain->hMainExitEvent) SetEvent(pMain->hMainExitEvent);

  if (pMain->hKeyboardFLockThread) {
    StopNiceThread(pMain->hKeyboardFLockThread, pMain->hStopMainProcessThreadEvent);
    CloseAndClear(pMain->hKeyboardFLockThread);
  }
  CloseAndClear(pMain->hSupressBeepEvent);
  StopIniRepositoryWatcher();
  MainCohabStopMouseSwitching(1);
  CloseAndClear(pMain->hMouseCPLOpened);
  CloseAndClear(pMain->hMouseCPLClosed);
  CloseAndClear(pMain->hTarvelloMouseInUseEvent);

  MainStopIOThreads();
  QD_TRACE("MainExit - Cleaning up the WorkItem List.\n");
  if (pMain->WorkItemList.List.pBase) WndCleanupWorkItemList(&pMain->WorkItemList.List);
  if (pMain->DelayedWorkItemList.List.pBase) WndCleanupWorkItemList(&pMain->DelayedWorkItemList.List);

  for (ULONG i = 0; i < QD_UMD_COUNT; ++i) {
    QD_TRACE("MainExit - Closing UMD %d.\n", static_cast<int>(i));
    const PFN_UMD_MAIN_EXIT pExit = pMain->HwApi[i].MainExit;
    if (pExit && !pExit(0, 0)) QD_TRACE("MainExit - Cleanup for UMD %d failed.\n", static_cast<int>(i));
  }

  if (pMain->hClientManagerThread) {
    QD_TRACE("MainExit - About to Terminate the main client manager thread.\n");
    StopNiceThread(pMain->hClientManagerThread, pMain->hStopMainProcessThreadEvent);
    CloseAndClear(pMain->hBroadcastMutex);
    CloseAndClear(pMain->hClientManagerThread);
  } else {
    QD_ASSERT(NULL != pMain->hClientManagerThread);
  }

  if (g_pMainShare->GlobalDevicePos != QD_INVALID_POS) {
    tDevice* pGlobal = DeviceGetAndLock(UMD_DEVICE_MGR, kLockIdMainExit, g_pMainShare->GlobalDUID);
    if (pGlobal) DeviceRemove(kLockIdMainExit, UMD_DEVICE_MGR, pGlobal, DEVICE_REMOVE_UNREGISTER_EVENTS);
    g_pMainShare->GlobalDevicePos = QD_INVALID_POS;
  }

  if (pMain->HWEventList.ulCount)
    QD_ERROR("There are still %d HW Events in the HWEvent list.", static_cast<int>(pMain->HWEventList.ulCount));

  // The main process's own notification reader ended with its client exit.
  CloseAndClear(pMain->hStopMainProcessThreadEvent);
  CloseAndClear(pMain->hHWListMutex);
  CloseAndClear(pMain->hMainExitEvent);
  QD_TRACE("MainExit - Exit.\n");
  return TRUE;
}

// ---------------------------------------------------------------------------
// The main process's run.

namespace {

// The one main process of the session: false when another one holds the
// process mutex. *phMutex is none when the mutex could not be made at all.
bool ClaimProcessMutex(HANDLE* phMutex) {
  *phMutex = CreateMutexA(g_pGbl->pSecurityAttributes, FALSE, MAIN_PROCESS_MUTEX_NAME);
  if (!*phMutex) {
    QD_ERROR("QD_Main - '%s' not created. LastError:%d.\n", MAIN_PROCESS_MUTEX_NAME, LastError());
    return true;
  }
  const DWORD dwWait = WaitForSingleObject(*phMutex, 0);
  if (dwWait == WAIT_OBJECT_0 || dwWait == WAIT_ABANDONED) return true;
  QD_TRACE("QD_Main - Main process is already running.\n");
  DbgAssertFailed("QD_Main", __FILE__, __LINE__, "FALSE && \"Main process is already running.\"");
  CloseAndClear(*phMutex);
  return false;
}

void ReleaseProcessMutex(HANDLE* phMutex) {
  if (!*phMutex) return;
  const BOOL bReleased = ReleaseMutex(*phMutex);
  QD_ASSERT(bReleased);
  const BOOL bClosed = CloseHandle(*phMutex);
  QD_ASSERT(bClosed);
  *phMutex = nullptr;
}

void CreateMainWindow(HINSTANCE hInstance) {
  g_pMain->hMainWindow = WndCreateHiddenWindow(hInstance, MainWindowProc, QD_MAIN_WINDOW_NAME);
  if (!g_pMain->hMainWindow) {
    QD_ASSERT(NULL != g_pMain->hMainWindow);
    QD_ERROR("%s - WndCreateWindow Failed.\n", "QD_Main");
  } else if (!WndQueueWorkItem(&g_pMain->DelayedWorkItemList.List, MainDelayedInitialization, nullptr)) {
    QD_ERROR("QD_Main - Failed to queue MainDelayedInitialization.\n");
  }
}

// The main process of another session lets go of the devices first.
void WaitForOtherSessions() {
  SECURITY_ATTRIBUTES* pGlobalAttributes =
      g_pMain->SecurityAttributes.lpSecurityDescriptor ? &g_pMain->SecurityAttributes : nullptr;
  g_pMain->hGlobalSessionMutex = CreateMutexA(pGlobalAttributes, FALSE, MAIN_SESSION_MUTEX_NAME);
  QD_TRACE("QD_Main - Waiting for other session(s) to disconnect...\n");
  const DWORD dwSessionWait = g_pMain->hGlobalSessionMutex
                                  ? WaitForSingleObject(g_pMain->hGlobalSessionMutex, MAIN_SESSION_MUTEX_WAIT_MS)
                                  : WAIT_FAILED;
  if (dwSessionWait == WAIT_OBJECT_0 || dwSessionWait == WAIT_ABANDONED) {
    ReleaseMutex(g_pMain->hGlobalSessionMutex);
  } else {
    QD_ERROR("QD_Main - Session Mutex Timeout. LastError:%d.\n", LastError());
    DbgAssertFailed("QD_Main", __FILE__, __LINE__, "WAIT_OBJECT_0 == dwStatus");
  }
}

// Running: the clients waiting for the start go on. The start event, kept
// set while the main process runs; none when it could not be made.
HANDLE AnnounceRunning() {
  // A shut-down that began meanwhile keeps its state.
  InterlockedCompareExchange(&g_pMainShare->lMainProcessState, QD_MAINPROC_RUNNING, QD_MAINPROC_STARTING);
  HANDLE hStartEvent = CreateEventA(g_pGbl->pSecurityAttributes, TRUE, FALSE, QD_MAIN_PROC_START_EVENT_NAME);
  if (hStartEvent)
    SetEvent(hStartEvent);
  else
    QD_ERROR("Failed to create '%s' Event. Reason:%d", QD_MAIN_PROC_START_EVENT_NAME, LastError());
  return hStartEvent;
}

void RunMessageLoop() {
  QD_TRACE("QD_Main - ENTER message loop.\n");
  MSG msg;
  for (;;) {
    const BOOL bGot = GetMessageA(&msg, nullptr, 0, 0);
    if (bGot == 0) break;
    if (bGot == -1) {
      DbgAssertFailed("QD_Main", __FILE__, __LINE__, "-1 != bRet");
      QD_ERROR("QD_Main - GetMessageError %d.\n", LastError());
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

// After the message loop: the shut-down is over, the window, the model
// table and the modules go, and the data with them.
void EndMainProcess(HINSTANCE hInstance) {
  // Only a failing message source ends the loop before the shut-down is
  // over; the modules must have stopped before they are unloaded.
  if (g_pMain->hKillThread) {
    WaitForSingleObject(g_pMain->hKillThread, INFINITE);
    CloseAndClear(g_pMain->hKillThread);
  }
  if (!g_pMain->bExitDone) {
    MainRestoreAllSettings(MAIN_RESTORE_STOPPING);
    ClientExit();
    MainExit();
  }
  if (g_pMain->hMainWindow && IsWindow(g_pMain->hMainWindow)) DestroyWindow(g_pMain->hMainWindow);
  g_pMain->hMainWindow = nullptr;
  UnregisterClassA(QD_MAIN_WINDOW_NAME, hInstance);

  DeviceFreeModelTable();
  MainFreeUMDDlls();
  if (g_pClientShare) ClientExit();
  // The system libraries, the session mutex and the data itself.
  MainDiscard();
}

}  // namespace

extern "C" QD_STATUS QD_Main(HINSTANCE hInstance) {
  QD_TRACE("QD_Main - Entry.\n");
  if (!g_pGbl || g_pGbl->ulProcessType == PROCESS_CLIENT)
    DbgAssertFailed(__func__, __FILE__, __LINE__, "g_pGbl->ulProcessType != PROCESS_CLIENT");
  if (!g_pGbl || !g_pMainShare || g_pGbl->ulProcessType == PROCESS_CLIENT ||
      g_pMainShare->dwMainProcessId != GetCurrentProcessId() || !g_pMain) {
    QD_TRACE("QD_Main - Not running from main process.\n");
    return QD_UNSUCCESSFULL;
  }

  HANDLE hProcessMutex = nullptr;
  if (!ClaimProcessMutex(&hProcessMutex)) {
    MainDiscard();
    return QD_UNSUCCESSFULL;
  }

  MainInitSystemObjects();
  DeviceLoadModelTable();
  if (g_pGbl->ulFlags & ZEPH_FLAG_ENCRYPT_INI) {
    QD_TRACE("QD_Main - Called for encrypting Device.ini.\n");
    DeviceFreeModelTable();
    MainDiscard();
    ReleaseProcessMutex(&hProcessMutex);
    return QD_SUCCESS;
  }

  MainStartWorkers();
  StartIniRepositoryWatcher();
  CreateMainWindow(hInstance);
  WaitForOtherSessions();

  g_pMain->hInstance = hInstance;
  MainLoadUMDDlls();
  MainStartIOThreads();
  MainAPIBroadcastControl(QD_API_ENUMERATE, 0, 0, 0, TRUE);

  HANDLE hStartEvent = AnnounceRunning();
  RunMessageLoop();
  if (hStartEvent) {
    ResetEvent(hStartEvent);
    CloseHandle(hStartEvent);
  }
  QD_TRACE("QD_Main - EXIT message loop.\n");

  EndMainProcess(hInstance);
  ReleaseProcessMutex(&hProcessMutex);
  QD_TRACE("QD_Main - Exit.\n");
  return QD_SUCCESS;
}
