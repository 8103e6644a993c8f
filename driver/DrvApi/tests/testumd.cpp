// A device module for tests of the main process. It exports the module
// entry points under every module prefix, so that one library staged under
// any of the module file names serves every module index that file carries,
// and writes each call it receives as one line into the file named by the
// environment value ZEPHTESTUMD_LOG:
//
//   <index> Control <code>
//   <index> MainInit <DevMgrApi slots that are set, bit per slot, hex>
//   <index> MainExit | EvaluateEventCompatibility | RegisterEvent | ...
//
// Variants (compile definitions): TESTUMD_NO_UNREGISTER leaves out
// UnregisterEvent, TESTUMD_NO_STOP leaves out DeviceStop and DeviceCleanup,
// TESTUMD_MINOR=n reports the interface version 0.n for every index (else
// 0.0 for the debugging module 3 and 0.1 for the others).
//
// Environment: ZEPHTESTUMD_FAIL_INIT=",11,4," makes MainInit of the listed
// indexes fail; ZEPHTESTUMD_EXIT_DELAY_MS=n makes MainExit take n ms.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "DevMgrApi.h"
#include "UmdContract.h"

namespace {

DevMgrApi* g_pApi = nullptr;

bool Env(const char* name, char* value, DWORD size) {
  const DWORD n = GetEnvironmentVariableA(name, value, size);
  return n > 0 && n < size;
}

void Log(ULONG index, const char* entry, const char* detail = nullptr) {
  char path[MAX_PATH];
  if (!Env("ZEPHTESTUMD_LOG", path, sizeof path)) return;
  char line[256];
  const int n = detail ? snprintf(line, sizeof line, "%lu %s %s\n", index, entry, detail)
                       : snprintf(line, sizeof line, "%lu %s\n", index, entry);
  // One writer at a time across the copies of this library in the process.
  HANDLE mutex = CreateMutexA(nullptr, FALSE, "ZephTestUmdLogMutex");
  if (mutex) WaitForSingleObject(mutex, 60000);
  HANDLE file = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    WriteFile(file, line, static_cast<DWORD>(n), &written, nullptr);
    CloseHandle(file);
  }
  if (mutex) {
    ReleaseMutex(mutex);
    CloseHandle(mutex);
  }
}

bool Listed(const char* name, ULONG index) {
  char value[128];
  if (!Env(name, value, sizeof value)) return false;
  char item[16];
  snprintf(item, sizeof item, ",%lu,", index);
  return strstr(value, item) != nullptr;
}

BOOL OnMainInit(ULONG index, DevMgrApi* pApi) {
  g_pApi = pApi;
  ULONGLONG mask = 0;
  if (pApi) {
    void* const* slots = reinterpret_cast<void* const*>(pApi);
    for (ULONG i = 0; i < sizeof(DevMgrApi) / sizeof(void*); ++i)
      if (slots[i]) mask |= 1ull << i;
  }
  char detail[32];
  snprintf(detail, sizeof detail, "%016llX", mask);
  Log(index, "MainInit", detail);
  return Listed("ZEPHTESTUMD_FAIL_INIT", index) ? FALSE : TRUE;
}

BOOL OnMainExit(ULONG index) {
  Log(index, "MainExit");
  char value[32];
  if (Env("ZEPHTESTUMD_EXIT_DELAY_MS", value, sizeof value)) Sleep(strtoul(value, nullptr, 0));
  return TRUE;
}

BOOL OnControl(ULONG index, ULONG code, void* pData) {
  char detail[16];
  snprintf(detail, sizeof detail, "%lu", code);
  Log(index, "Control", detail);
  switch (code) {
    case QD_API_GET_VERSION: {
      auto* version = static_cast<ULONG*>(pData);
      if (!version) return FALSE;
      version[0] = 0;
#ifdef TESTUMD_MINOR
      version[1] = TESTUMD_MINOR;
#else
      version[1] = index == 3 ? 0 : 1;
#endif
      return TRUE;
    }
    case QD_API_ENUMERATE:
      if (g_pApi && g_pApi->DevMgrSignalRefreshComplete) g_pApi->DevMgrSignalRefreshComplete();
      return TRUE;
    case QD_API_RESUME:
    case QD_API_SUSPEND:
    case QD_API_DISCONNECT:
    case QD_API_CONNECT:
    case QD_API_REMOVE_ALL:
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

#define TESTUMD_EXPORT extern "C" __declspec(dllexport)

#ifdef TESTUMD_NO_UNREGISTER
#define TESTUMD_UNREGISTER(Prefix, index)
#else
#define TESTUMD_UNREGISTER(Prefix, index)                                                 \
  TESTUMD_EXPORT QD_STATUS Prefix##UnregisterEvent(tDevice*, tHWEvent*, ULONG_PTR) {       \
    Log(index, "UnregisterEvent");                                                        \
    return QD_SUCCESS;                                                                    \
  }
#endif

#ifdef TESTUMD_NO_STOP
#define TESTUMD_STOP(Prefix, index)
#else
#define TESTUMD_STOP(Prefix, index)                                                       \
  TESTUMD_EXPORT BOOL Prefix##DeviceStop(tDevice*, DWORD, ULONG_PTR) {                    \
    Log(index, "DeviceStop");                                                             \
    return TRUE;                                                                          \
  }                                                                                       \
  TESTUMD_EXPORT BOOL Prefix##DeviceCleanup(tDevice*, DWORD, ULONG_PTR) {                 \
    Log(index, "DeviceCleanup");                                                          \
    return TRUE;                                                                          \
  }
#endif

#define TESTUMD_MODULE(Prefix, index)                                                                  \
  TESTUMD_EXPORT BOOL Prefix##MainInit(DevMgrApi* pApi, ULONG_PTR, ULONG_PTR) {                        \
    return OnMainInit(index, pApi);                                                                    \
  }                                                                                                    \
  TESTUMD_EXPORT BOOL Prefix##MainExit(ULONG_PTR, ULONG_PTR) { return OnMainExit(index); }              \
  TESTUMD_EXPORT BOOL Prefix##Control(ULONG code, void* pData, ULONG_PTR, ULONG_PTR) {                 \
    return OnControl(index, code, pData);                                                              \
  }                                                                                                    \
  TESTUMD_EXPORT BOOL Prefix##EvaluateEventCompatibility(tDevice*, QD_EVENT_REGISTRATION*, tHWEvent*,   \
                                                         ULONG_PTR) {                                   \
    Log(index, "EvaluateEventCompatibility");                                                          \
    return FALSE;                                                                                      \
  }                                                                                                    \
  TESTUMD_EXPORT QD_STATUS Prefix##RegisterEvent(tDevice*, tHWEvent*, ULONG_PTR) {                      \
    Log(index, "RegisterEvent");                                                                       \
    return QD_SUCCESS;                                                                                 \
  }                                                                                                    \
  TESTUMD_UNREGISTER(Prefix, index)                                                                    \
  TESTUMD_EXPORT QD_STATUS Prefix##DeviceControl(tDevice*, ULONG, void*, ULONG* pReturned, ULONG, void*) { \
    Log(index, "DeviceControl");                                                                       \
    if (pReturned) *pReturned = 0;                                                                     \
    return QD_INVALID_FUNCTION;                                                                        \
  }                                                                                                    \
  TESTUMD_STOP(Prefix, index)

TESTUMD_MODULE(Glidemark, 1)
TESTUMD_MODULE(Keytide, 2)
TESTUMD_MODULE(Debug, 3)
TESTUMD_MODULE(Xrpp, 4)
TESTUMD_MODULE(Usb, 5)
TESTUMD_MODULE(HidMouse, 6)
TESTUMD_MODULE(HidCc, 7)
TESTUMD_MODULE(HidNav, 8)
TESTUMD_MODULE(Mou, 9)
TESTUMD_MODULE(HidPower, 10)
TESTUMD_MODULE(HidKeyboard, 11)
TESTUMD_MODULE(HidOther, 12)
