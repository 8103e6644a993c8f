// The model repository of the main process: loading the model table from the
// folders of "DeviceTable" and the common devices folder, reporting devices
// without a model once per identity, and reloading the devices folder on
// demand or when its files change. A reload is bracketed by Control 5 (the
// modules drop their devices) and Control 6 (they enumerate again and look
// their models up anew); the records already in the table stay where they
// are, so a device that survives a reload keeps a valid model.
#include <windows.h>

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "DbgTrace.h"
#include "DeviceMgr.h"
#include "DeviceModels.h"
#include "DrvGlobals.h"
#include "DrvSettings.h"
#include "MainData.h"
#include "MainProcess.h"
#include "SynchMgr.h"

static_assert(std::is_same_v<decltype(&DeviceReportUnknown), PFN_DeviceReportUnknown>);
static_assert(std::is_same_v<decltype(&ReloadIniFiles), PFN_ReloadIniFiles>);

namespace {

constexpr char kDeviceTableValue[] = "DeviceTable";
// A file change this soon after an on-demand reload is that reload's own.
volatile DWORD g_dwOnDemandQuietMs = QD_MODEL_ONDEMAND_QUIET_MS;
// Lets a burst of file changes settle before the reload, and a stop that
// comes right after one end the watcher before the modules enumerate.
volatile DWORD g_dwSettleMs = QD_MODEL_SETTLE_MS;

// Tick of the last ReloadIniFiles, 0 for none (a tick of 0 is stored as all
// bits set).
volatile LONG g_lOnDemandReloadTick;
// The watcher's stop event (manual reset), made with its thread.
HANDLE g_hWatcherStopEvent;

// The folders named by "DeviceTable": a string, or each string of a
// multi-string. Empty when the value is absent or of another type.
std::vector<std::string> DeviceTableFolders() {
  std::vector<std::string> folders;
  HKEY hKey = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, ZEPH_REGISTRY_KEY, 0, KEY_QUERY_VALUE, &hKey) != ERROR_SUCCESS)
    return folders;
  DWORD dwType = 0;
  DWORD dwBytes = 0;
  if (RegQueryValueExA(hKey, kDeviceTableValue, nullptr, &dwType, nullptr, &dwBytes) == ERROR_SUCCESS &&
      (dwType == REG_SZ || dwType == REG_MULTI_SZ) && dwBytes != 0) {
    // Two more terminators: a stored text need not end in them.
    std::vector<char> data(dwBytes + 2, '\0');
    if (RegQueryValueExA(hKey, kDeviceTableValue, nullptr, &dwType, reinterpret_cast<BYTE*>(data.data()),
                         &dwBytes) == ERROR_SUCCESS) {
      for (const char* p = data.data(); *p != '\0'; p += strlen(p) + 1) {
        folders.emplace_back(p);
        if (dwType == REG_SZ) break;
      }
    }
  }
  RegCloseKey(hKey);
  return folders;
}

bool DevicesFolder(char (&sFolder)[MAX_PATH]) {
  if (WndGetDevicesFolder(sFolder, sizeof sFolder, FALSE, nullptr)) return true;
  QD_ERROR("Unable to get the Device ini PATH");
  return false;
}

// Control 5, the devices folder, then Control 6 (unless the watcher's stop
// event comes within a second of a successful load). TRUE when the load
// added a model.
// One reload at a time, the whole bracket: an on-demand reload and the
// watcher's must not enumerate between the other's Control 5 and its load.
SRWLOCK g_ReloadLock = SRWLOCK_INIT;

BOOL ReloadDevicesFolder(const char* sFolder, HANDLE hStopEvent, BOOL* pbStopped) {
  AcquireSRWLockExclusive(&g_ReloadLock);
  MainAPIBroadcastControl(QD_API_REMOVE_ALL, 0, 0, 0, TRUE);
  const BOOL bLoaded = DeviceModelTableLoadFolder(sFolder, FALSE) > 0;
  if (bLoaded) QD_TRACE("New devices information loaded.");
  if (bLoaded && hStopEvent != nullptr && WaitForSingleObject(hStopEvent, g_dwSettleMs) == WAIT_OBJECT_0) {
    *pbStopped = TRUE;
  } else {
    MainAPIBroadcastControl(QD_API_ENUMERATE, 0, 0, 0, TRUE);
  }
  ReleaseSRWLockExclusive(&g_ReloadLock);
  return bLoaded;
}

bool FolderExists(const char* sPath) {
  const DWORD dwAttributes = GetFileAttributesA(sPath);
  return dwAttributes != INVALID_FILE_ATTRIBUTES && (dwAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

enum class WatchEnd { Retry, Stop };

// The devices folder does not exist: waits for a directory change in the
// nearest parent that does, or for the stop event.
WatchEnd WaitForFolderToAppear(const char* sFolder, HANDLE hStopEvent) {
  std::string parent = sFolder;
  HANDLE hChange = INVALID_HANDLE_VALUE;
  for (;;) {
    const size_t cut = parent.find_last_of('\\');
    if (cut == std::string::npos || cut == 0) {
      QD_ERROR("Unable to find a directory to watch for.");
      return WatchEnd::Stop;
    }
    parent.resize(cut);
    // "C:" alone names the drive's current folder, not its root.
    const std::string watched = parent.size() == 2 && parent[1] == ':' ? parent + "\\" : parent;
    if (!FolderExists(watched.c_str())) continue;
    hChange = FindFirstChangeNotificationA(watched.c_str(), FALSE, FILE_NOTIFY_CHANGE_DIR_NAME);
    if (hChange == INVALID_HANDLE_VALUE) {
      QD_ERROR("Unable to watch for directory changes in '%s'. Reason:%d.", watched.c_str(),
               static_cast<int>(GetLastError()));
      return WatchEnd::Stop;
    }
    QD_TRACE("Watching for directory change in %s", watched.c_str());
    break;
  }
  // A level made between the look and the watch raises no change.
  const std::string next = std::string(sFolder).substr(0, std::string(sFolder).find('\\', parent.size() + 1));
  WatchEnd end = WatchEnd::Retry;
  if (!FolderExists(next.c_str())) {
    HANDLE waits[2] = {hChange, hStopEvent};
    const DWORD dwWait = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    if (dwWait == WAIT_OBJECT_0) {
      QD_TRACE("Directory change detected.");
    } else if (dwWait == WAIT_OBJECT_0 + 1) {
      QD_TRACE("Exit (DirChange).");
      end = WatchEnd::Stop;
    } else {
      QD_ERROR("Waiting for directory change failed. Reason:%d.", static_cast<int>(GetLastError()));
      // Not a busy loop when the wait itself keeps failing.
      if (WaitForSingleObject(hStopEvent, g_dwSettleMs) == WAIT_OBJECT_0) end = WatchEnd::Stop;
    }
  }
  FindCloseChangeNotification(hChange);
  return end;
}

// Watches the existing devices folder until the stop event or a failure.
void WatchFolder(const char* sFolder, HANDLE hChange, HANDLE hStopEvent) {
  QD_TRACE("Watching for file change in '%s'.", sFolder);
  HANDLE waits[2] = {hChange, hStopEvent};
  bool bStopped = false;
  bool bFailed = false;
  for (;;) {
    if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) break;
    QD_TRACE("File change in Device repository detected.");
    if (WaitForSingleObject(hStopEvent, g_dwSettleMs) == WAIT_OBJECT_0) {
      QD_TRACE("Stopping (normal).");
      bStopped = true;
      break;
    }
    const DWORD dwLast = static_cast<DWORD>(g_lOnDemandReloadTick);
    const DWORD dwElapsed = GetTickCount() - dwLast;
    if (dwLast != 0 && dwElapsed < g_dwOnDemandQuietMs) {
      QD_TRACE("An on-demand reload was started %d milliseconds ago", static_cast<int>(dwElapsed));
      QD_TRACE("Skipping INI reloading because that was less than 5 seconds ago");
    } else {
      QD_TRACE("Reloading INI files due to detected file change in INI directory unrelated to XPP 2.0 probing");
      BOOL bStopEvent = FALSE;
      ReloadDevicesFolder(sFolder, hStopEvent, &bStopEvent);
      if (bStopEvent) {
        bStopped = true;
        break;
      }
    }
    if (!FindNextChangeNotification(hChange)) {
      QD_ERROR("FindNextChangeNotification( ) failed. Reason:%d", static_cast<int>(GetLastError()));
      bFailed = true;
      break;
    }
  }
  if (!bStopped && !bFailed && WaitForSingleObject(hStopEvent, 0) != WAIT_OBJECT_0)
    QD_ERROR("Waiting for file change failed. Reason:%d.", static_cast<int>(GetLastError()));
}

DWORD WINAPI IniRepositoryWatcherThread(LPVOID pStopEvent) {
  HANDLE hStopEvent = static_cast<HANDLE>(pStopEvent);
  char sFolder[MAX_PATH];
  if (!DevicesFolder(sFolder)) return 0;
  for (;;) {
    const bool bExisted = FolderExists(sFolder);
    HANDLE hChange = FindFirstChangeNotificationA(sFolder, TRUE, FILE_NOTIFY_CHANGE_FILE_NAME);
    if (hChange != INVALID_HANDLE_VALUE) {
      WatchFolder(sFolder, hChange, hStopEvent);
      FindCloseChangeNotification(hChange);
      QD_TRACE("Exit (FileChange)");
      return 0;
    }
    if (bExisted) {
      QD_ERROR("Unable to watch for file changes in '%s'. Reason:%d.", sFolder, static_cast<int>(GetLastError()));
      return 0;
    }
    // Made between the failed watch and now: watch it.
    if (FolderExists(sFolder)) continue;
    QD_TRACE("%s does not exist.", sFolder);
    if (WaitForFolderToAppear(sFolder, hStopEvent) == WatchEnd::Stop) return 0;
  }
}

}  // namespace

// ---------------------------------------------------------------------------

ULONG DeviceLoadModelTable() {
  QD_TRACE("DeviceLoadModelTable - Entry.");
  if (g_pMain == nullptr) return 0;
  DeviceModelTableSet(nullptr, 0);

  std::vector<std::string> folders;
  try {
    folders = DeviceTableFolders();
    if (folders.empty()) {
      folders.emplace_back(g_pGbl != nullptr ? g_pGbl->sModulePath : "");
      QD_TRACE("DeviceLoadModel - Use Default INI PATH : '%s'.", folders.back().c_str());
    }
  } catch (const std::bad_alloc&) {
    QD_ERROR("DeviceLoadModelTable - Out of memory.");
  }
  for (const std::string& folder : folders) DeviceModelTableLoadFolder(folder.c_str(), TRUE);

  char sDevices[MAX_PATH];
  if (DevicesFolder(sDevices)) DeviceModelTableLoadFolder(sDevices, FALSE);

  QD_ASSERT(g_pMain->ulModelCount > 0);
  QD_TRACE("DeviceLoadModelTable - Exit - %d models.", static_cast<int>(g_pMain->ulModelCount));
  return g_pMain->ulModelCount;
}

void DeviceFreeModelTable() { DeviceModelTableSet(nullptr, 0); }

BOOL DeviceReportUnknown(ULONG UnknownType, ULONG_PTR ident, void* /*reserved*/) {
  const ULONG ulIdent = static_cast<ULONG>(ident);
  QD_ASSERT(UnknownType != 0);
  QD_ASSERT(ulIdent != 0);
  const ULONG ulIdentity = UnknownType << 24 | (ulIdent & 0xFFFF);
  if (DeviceModelIsUnsupported(ulIdentity)) {
    QD_TRACE("DeviceReportUnknown - Unsupported Device: 0x%08x", static_cast<unsigned>(ulIdentity));
    return TRUE;
  }
  if (g_pMain == nullptr || g_pGbl == nullptr) return TRUE;
  if (!CriticalRegionEnter(g_pGbl->hDeviceListMutex, nullptr)) {
    QD_ERROR("DeviceReportUnknown - Device list mutex not taken; 0x%08x not reported.",
             static_cast<unsigned>(ulIdentity));
    return TRUE;
  }
  BOOL bReport = TRUE;
  const ULONG ulCount = g_pMain->ulUnknownDeviceCount;
  for (ULONG i = 0; i < ulCount && i < QD_UNKNOWN_DEVICE_LIST_SIZE; ++i)
    if (g_pMain->UnknownDevices[i] == ulIdentity) bReport = FALSE;
  // The replay for new clients reads the list without the mutex: the entry
  // is written before it is counted.
  if (bReport && ulCount < QD_UNKNOWN_DEVICE_LIST_SIZE) {
    g_pMain->UnknownDevices[ulCount] = ulIdentity;
    InterlockedExchange(reinterpret_cast<volatile LONG*>(&g_pMain->ulUnknownDeviceCount),
                        static_cast<LONG>(ulCount + 1));
  }
  CriticalRegionLeave(g_pGbl->hDeviceListMutex);

  if (bReport) {
    QD_TRACE("DeviceReportUnknown - Unknown Device: 0x%08x", static_cast<unsigned>(ulIdentity));
    DeviceMgrDispatchEvent(QD_EVENT_UNKNOWN_DEVICE, ulIdentity, nullptr, 0);
  }
  return bReport;
}

BOOL ReloadIniFiles() {
  QD_TRACE("ReloadIniFiles - Entry.");
  char sFolder[MAX_PATH];
  if (g_pMain == nullptr || !DevicesFolder(sFolder)) return FALSE;
  const DWORD dwTick = GetTickCount();
  InterlockedExchange(&g_lOnDemandReloadTick, static_cast<LONG>(dwTick != 0 ? dwTick : 0xFFFFFFFF));
  BOOL bUnused = FALSE;
  const BOOL bLoaded = ReloadDevicesFolder(sFolder, nullptr, &bUnused);
  QD_TRACE("ReloadIniFiles - Exit %d.", static_cast<int>(bLoaded));
  return bLoaded;
}

void DeviceModelSetWatcherTiming(DWORD onDemandQuietMs, DWORD settleMs) {
  g_dwOnDemandQuietMs = onDemandQuietMs;
  g_dwSettleMs = settleMs;
}

void StartIniRepositoryWatcher() {
  if (g_pMain == nullptr) return;
  if (g_pMain->hIniRepositoryWatcherThread != nullptr) {
    if (WaitForSingleObject(g_pMain->hIniRepositoryWatcherThread, 0) == WAIT_TIMEOUT) {
      QD_TRACE("Thread is already running.");
      return;
    }
    // It ended by itself (no folder it could watch): a new one may try.
    StopIniRepositoryWatcher();
  }
  if (g_hWatcherStopEvent == nullptr) g_hWatcherStopEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (g_hWatcherStopEvent != nullptr) ResetEvent(g_hWatcherStopEvent);
  g_pMain->hIniRepositoryWatcherThread =
      g_hWatcherStopEvent != nullptr
          ? CreateThread(nullptr, 0, IniRepositoryWatcherThread, g_hWatcherStopEvent, 0, nullptr)
          : nullptr;
  if (g_pMain->hIniRepositoryWatcherThread == nullptr)
    QD_ERROR("Unable to start IniRepositoryWatcherThread. Reason:%d.", static_cast<int>(GetLastError()));
}

void StopIniRepositoryWatcher() {
  if (g_pMain == nullptr || g_pMain->hIniRepositoryWatcherThread == nullptr) return;
  StopNiceThread(g_pMain->hIniRepositoryWatcherThread, g_hWatcherStopEvent);
  CloseHandle(g_pMain->hIniRepositoryWatcherThread);
  g_pMain->hIniRepositoryWatcherThread = nullptr;
  if (g_hWatcherStopEvent != nullptr) CloseHandle(g_hWatcherStopEvent);
  g_hWatcherStopEvent = nullptr;
}
