// The Windows side of input devices beside the devices themselves: whether
// the system's HID input service runs, and if not whether its registry
// configuration and service binary are sound (logged to "CheckSvc.log"),
// and the filter drivers installed on the HID and USB device classes.
#include "GearProbe.h"

#include <cstring>

namespace {

constexpr char kServicesKey[] = "SYSTEM\\CurrentControlSet\\Services\\";
constexpr char kSvchostKey[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Svchost";
constexpr char kSharedServiceList[] = "netsvcs";

// A status query that keeps failing, or a pending state that never ends,
// is given up after this many queries (about 30 s of pending states); the
// service then counts as not running. The pause between queries of a
// pending state is 1 s; the environment variable GEARPROBE_PENDING_WAIT_MS
// (milliseconds, 1 to 60000) sets another, for tests.
constexpr int kStatusQueries = 30;
const DWORD g_dwPendingWaitMs = EnvMilliseconds("GEARPROBE_PENDING_WAIT_MS", 1000, 1, 60000);

HANDLE g_hServiceLog = INVALID_HANDLE_VALUE;

void ServiceLog(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));
void ServiceLog(const char* format, ...) {
  char sText[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(sText, sizeof sText, format, args);
  va_end(args);
  OutputDebugStringA(sText);
  if (g_hServiceLog != INVALID_HANDLE_VALUE) {
    DWORD dwWritten = 0;
    WriteFile(g_hServiceLog, sText, static_cast<DWORD>(strlen(sText)), &dwWritten, nullptr);
  }
}

const char* StateText(DWORD dwState) {
  switch (dwState) {
    case SERVICE_STOPPED: return "stopped";
    case SERVICE_START_PENDING: return "start pending";
    case SERVICE_STOP_PENDING: return "stop pending";
    case SERVICE_RUNNING: return "running";
    case SERVICE_CONTINUE_PENDING: return "continue pending";
    case SERVICE_PAUSE_PENDING: return "pause pending";
    case SERVICE_PAUSED: return "paused";
    default: return "unknown";
  }
}

bool Pending(DWORD dwState) {
  return dwState == SERVICE_START_PENDING || dwState == SERVICE_STOP_PENDING || dwState == SERVICE_CONTINUE_PENDING ||
         dwState == SERVICE_PAUSE_PENDING;
}

// The service's state; 0 when it could not be told.
DWORD ServiceState(const char* sService) {
  SC_HANDLE hManager = OpenSCManagerA(nullptr, nullptr, GENERIC_READ);
  if (!hManager) {
    ServiceLog("! Can't open the service control manager. Reason:%d.\r\n", static_cast<int>(GetLastError()));
    return 0;
  }
  SC_HANDLE hService = OpenServiceA(hManager, sService, GENERIC_READ);
  if (!hService) {
    ServiceLog("! Unable to open service '%s'. Reason:%d.\r\n", sService, static_cast<int>(GetLastError()));
    CloseServiceHandle(hManager);
    return 0;
  }
  DWORD dwState = 0;
  bool bSettled = false;
  for (int query = 0; query < kStatusQueries && !bSettled; ++query) {
    SERVICE_STATUS status = {};
    if (!QueryServiceStatus(hService, &status)) {
      ServiceLog("! Failed query service status. Reason:%d.\r\n", static_cast<int>(GetLastError()));
      continue;
    }
    ServiceLog(" Service type is : 0x%08X.\r\n", static_cast<unsigned>(status.dwServiceType));
    ServiceLog(" Service is %s.\r\n", StateText(status.dwCurrentState));
    dwState = status.dwCurrentState;
    if (Pending(dwState))
      Sleep(g_dwPendingWaitMs);
    else
      bSettled = true;
  }
  if (!bSettled) {
    ServiceLog("! Service state not settled after %d queries; counted as not running.\r\n", kStatusQueries);
    dwState = 0;
  }
  CloseServiceHandle(hService);
  CloseServiceHandle(hManager);
  return dwState;
}

// A string value of at most 260 bytes, terminated; the registry's result.
LSTATUS ReadText(HKEY hKey, const char* sName, char (&sValue)[MAX_PATH + 1]) {
  DWORD dwSize = MAX_PATH;
  DWORD dwType = 0;
  const LSTATUS s = RegQueryValueExA(hKey, sName, nullptr, &dwType, reinterpret_cast<BYTE*>(sValue), &dwSize);
  sValue[s == ERROR_SUCCESS && dwSize <= MAX_PATH ? dwSize : 0] = '\0';
  return s;
}

// Expands the value's variables into sExpanded; the system error, or 0.
DWORD Expand(const char* sValue, char (&sExpanded)[MAX_PATH + 1]) {
  const DWORD n = ExpandEnvironmentStringsA(sValue, sExpanded, MAX_PATH);
  if (n == 0 || n > MAX_PATH) {
    const DWORD dwError = n == 0 ? GetLastError() : ERROR_INSUFFICIENT_BUFFER;
    snprintf(sExpanded, sizeof sExpanded, "%s", sValue);
    return dwError;
  }
  return 0;
}

// Whether the shared-process list names the service; a list entry that
// does not sets the fault code to 2.
bool SharedProcessListed(ULONG* pulFault) {
  HKEY hKey = nullptr;
  LSTATUS s = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSvchostKey, 0, KEY_READ, &hKey);
  if (s != ERROR_SUCCESS) {
    ServiceLog("Failed to open SCVHOST key. Reason:%d\r\n", static_cast<int>(s));
    *pulFault = static_cast<ULONG>(s);
    return false;
  }
  std::vector<char> list(10000 + 2, '\0');
  DWORD dwSize = 10000;
  DWORD dwType = 0;
  s = RegQueryValueExA(hKey, kSharedServiceList, nullptr, &dwType, reinterpret_cast<BYTE*>(list.data()), &dwSize);
  bool bFound = false;
  if (s != ERROR_SUCCESS) {
    ServiceLog("Failed to read netscvs value. Reason:%d\r\n", static_cast<int>(s));
    *pulFault = static_cast<ULONG>(s);
  } else {
    for (const char* p = list.data(); *p && p < list.data() + dwSize; p += strlen(p) + 1) {
      if (strlen(p) >= 100) break;
      if (strcmp(p, "HidServ") == 0) {
        ServiceLog(" Service registry looks OK.\r\n");
        bFound = true;
      } else {
        *pulFault = 2;
      }
    }
  }
  RegCloseKey(hKey);
  return bFound;
}

// The service binary of the service's key; 0 when sound.
ULONG CheckServiceBinary(HKEY hService) {
  char sImage[MAX_PATH + 1];
  LSTATUS s = ReadText(hService, "ImagePath", sImage);
  if (s != ERROR_SUCCESS) {
    ServiceLog("! ImagePath not found. Reason:%d.\r\n", static_cast<int>(s));
    return static_cast<ULONG>(s);
  }
  ULONG ulResult = 0;
  char sExpanded[MAX_PATH + 1];
  if (const DWORD dwError = Expand(sImage, sExpanded)) {
    ServiceLog("! Failed to expand '%s'. Reason %d\r\n", sImage, static_cast<int>(dwError));
    ulResult = dwError;
  } else {
    ServiceLog("  ImagePath is '%s'.\r\n", sExpanded);
  }
  char sUpper[MAX_PATH + 1];
  snprintf(sUpper, sizeof sUpper, "%s", sExpanded);
  CharUpperA(sUpper);
  if (!strstr(sUpper, "SVCHOST.EXE")) {
    ServiceLog(" Not an EXE Service.\r\n");
    return 2;
  }
  HKEY hParameters = nullptr;
  s = RegOpenKeyExA(hService, "Parameters", 0, KEY_READ, &hParameters);
  if (s != ERROR_SUCCESS) {
    ServiceLog("! Parameters key is missing. Reason:%d\r\n.", static_cast<int>(s));
    ulResult = static_cast<ULONG>(s);
  } else {
    char sDll[MAX_PATH + 1];
    s = ReadText(hParameters, "ServiceDll", sDll);
    if (s != ERROR_SUCCESS) {
      ServiceLog("! ServiceDll value is missing. Reason: %d\r\n", static_cast<int>(s));
      ulResult = static_cast<ULONG>(s);
    } else if (const DWORD dwError = Expand(sDll, sExpanded)) {
      ServiceLog("! Failed to expand '%s'. Reason %d\r\n", sDll, static_cast<int>(dwError));
      ulResult = dwError;
    } else {
      ServiceLog("  ServiceDll is '%s'.\r\n", sExpanded);
      char sEntry[MAX_PATH + 1];
      if (ReadText(hParameters, "ServiceMain", sEntry) == ERROR_SUCCESS && sEntry[0])
        ServiceLog("  Found entry point override : '%s'\r\n", sEntry);
      else
        snprintf(sEntry, sizeof sEntry, "ServiceMain");
      if (GetFileAttributesA(sExpanded) == INVALID_FILE_ATTRIBUTES) {
        const DWORD dwError = GetLastError();
        ServiceLog("! File '%s' is missing. Reason:%d.\r\n", sExpanded, static_cast<int>(dwError));
        ulResult = dwError;
      } else if (HMODULE hDll = LoadLibraryExA(sExpanded, nullptr, DONT_RESOLVE_DLL_REFERENCES)) {
        if (GetProcAddress(hDll, sEntry)) {
          ServiceLog(" Service binary looks OK.\r\n");
        } else {
          const DWORD dwError = GetLastError();
          ServiceLog("! Entry point '%s' is missing. Reason:%d\r\n", sEntry, static_cast<int>(dwError));
          ulResult = dwError;
        }
        FreeLibrary(hDll);
      } else {
        const DWORD dwError = GetLastError();
        ServiceLog("! Loading '%s' failed. Reason:%d.\r\n", sExpanded, static_cast<int>(dwError));
        ulResult = dwError;
      }
    }
  }
  ULONG ulShared = 0;
  if (!SharedProcessListed(&ulShared)) {
    ServiceLog("hidServ is missing in the netsvcs values for the Svchost registry key, This is present only on XP\r\n");
    ulResult = ulShared;
  }
  if (hParameters) RegCloseKey(hParameters);
  return ulResult;
}

// Filters of one class value, each with its service's image and description.
void WriteFilterService(const char* sName) {
  HKEY hKey = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, (std::string(kServicesKey) + sName).c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS)
    return;
  for (const char* sValue : {"ImagePath", "Description"}) {
    char sText[MAX_PATH + 1];
    DWORD dwSize = MAX_PATH;
    DWORD dwType = 0;
    if (RegQueryValueExA(hKey, sValue, nullptr, &dwType, reinterpret_cast<BYTE*>(sText), &dwSize) == ERROR_SUCCESS &&
        (dwType == REG_SZ || dwType == REG_EXPAND_SZ)) {
      sText[dwSize] = '\0';
      Out(sValue[0] == 'I' ? " (%s)" : "-(%s)", sText);
    }
  }
  RegCloseKey(hKey);
}

}  // namespace

std::string ServiceLogPath() {
  char sFolder[MAX_PATH + 1] = "";
  const DWORD n = GetTempPathA(MAX_PATH, sFolder);
  std::string sPath(sFolder, n <= MAX_PATH ? n : 0);
  if (!sPath.empty() && sPath.back() != '\\') sPath += '\\';
  return sPath + "CheckSvc.log";
}

void CheckHidService(bool* pbRunning, ULONG* pulConfigFault) {
  const char* sService = "HidServ";
  *pbRunning = false;
  *pulConfigFault = 0;
  // The user's temporary folder: the Windows folder takes no files without
  // elevation, and the log scan reads the log from here.
  g_hServiceLog = CreateFileA(ServiceLogPath().c_str(), GENERIC_WRITE, FILE_SHARE_WRITE | FILE_SHARE_READ, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  SYSTEMTIME now;
  GetLocalTime(&now);
  ServiceLog("Starting trace at %d:%d.%d on %d\\%d\\%d\r\n", now.wHour, now.wMinute, now.wSecond, now.wMonth, now.wDay,
             now.wYear);
  ServiceLog("Checking service '%s'\r\n", sService);
  if (ServiceState(sService) == SERVICE_RUNNING) {
    ServiceLog("Service is OK.\r\n");
    *pbRunning = true;
  } else {
    HKEY hKey = nullptr;
    std::string key = kServicesKey;
    key += sService;
    const LSTATUS s = RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &hKey);
    if (s != ERROR_SUCCESS) {
      ServiceLog("! Service registry key  not found. Reason:%d.\r\n", static_cast<int>(s));
      *pulConfigFault = static_cast<ULONG>(s);
    } else {
      DWORD dwValue = 0, dwSize = sizeof dwValue;
      LSTATUS v = RegQueryValueExA(hKey, "Type", nullptr, nullptr, reinterpret_cast<BYTE*>(&dwValue), &dwSize);
      if (v != ERROR_SUCCESS) {
        ServiceLog("! Service Type not found. Reason:%d\r\n", static_cast<int>(v));
        *pulConfigFault = static_cast<ULONG>(v);
      } else {
        ServiceLog(" Service Type is 0x%08X\r\n", static_cast<unsigned>(dwValue));
      }
      dwSize = sizeof dwValue;
      v = RegQueryValueExA(hKey, "Start", nullptr, nullptr, reinterpret_cast<BYTE*>(&dwValue), &dwSize);
      if (v != ERROR_SUCCESS) {
        ServiceLog("! Service Start not found. Reason:%d\r\n", static_cast<int>(v));
        *pulConfigFault = static_cast<ULONG>(v);
      } else if (dwValue == SERVICE_DISABLED) {
        ServiceLog("! Service is disabled.\r\n");
      } else if (dwValue == SERVICE_DEMAND_START) {
        ServiceLog(" Service start is manual.\r\n");
      } else {
        ServiceLog(" Service start is %d.\r\n", static_cast<int>(dwValue));
      }
      *pulConfigFault = CheckServiceBinary(hKey);
      RegCloseKey(hKey);
    }
  }
  ServiceLog("Ending trace at %d:%d.%d on %d\\%d\\%d\r\n", now.wHour, now.wMinute, now.wSecond, now.wMonth, now.wDay,
             now.wYear);
  if (g_hServiceLog != INVALID_HANDLE_VALUE) CloseHandle(g_hServiceLog);
  g_hServiceLog = INVALID_HANDLE_VALUE;
}

void ListClassFilters() {
  const struct {
    const char* sLabel;
    const char* sClass;
    const char* sValue;
  } entries[] = {
      {"HID", "{745A17A0-74D3-11D0-B6FE-00A0C90F57DA}", "UpperFilters"},
      {"HID", "{745A17A0-74D3-11D0-B6FE-00A0C90F57DA}", "LowerFilters"},
      {"USB", "{36FC9E60-C465-11CF-8056-444553540000}", "UpperFilters"},
      {"USB", "{36FC9E60-C465-11CF-8056-444553540000}", "LowerFilters"},
  };
  for (const auto& e : entries) {
    HKEY hKey = nullptr;
    const LSTATUS s = RegOpenKeyExA(HKEY_LOCAL_MACHINE, (std::string("SYSTEM\\CurrentControlSet\\Control\\Class\\") + e.sClass).c_str(),
                                    0, KEY_READ, &hKey);
    if (s != ERROR_SUCCESS) {
      Out("Registry key not present (err %d):  %s\n", static_cast<int>(s), e.sClass);
      continue;
    }
    char sValue[MAX_PATH + 2] = {};
    DWORD dwSize = MAX_PATH;
    DWORD dwType = 0;
    const LSTATUS v = RegQueryValueExA(hKey, e.sValue, nullptr, &dwType, reinterpret_cast<BYTE*>(sValue), &dwSize);
    if (v == ERROR_SUCCESS || v == ERROR_MORE_DATA) {
      Out("%s %s present: ", e.sLabel, e.sValue);
      if (v == ERROR_SUCCESS && dwType == REG_MULTI_SZ) {
        bool bFirst = true;
        for (const char* p = sValue; *p && p < sValue + dwSize; p += strlen(p) + 1) {
          Out("%s%s", bFirst ? "" : ", ", p);
          WriteFilterService(p);
          bFirst = false;
        }
      } else if (v == ERROR_SUCCESS && dwType == REG_SZ) {
        Out("%s", sValue);
        WriteFilterService(sValue);
      } else {
        Out("wrong type (%d) size=%d", static_cast<int>(dwType), static_cast<int>(dwSize));
      }
      Out("\n\n");
    }
    RegCloseKey(hKey);
  }
}
