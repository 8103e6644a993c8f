// The fields of the main process's records that the module reads. Those
// records are private to the main process's library for now, so their
// leading fields are declared here as that library lays them out; the
// module's tests hold both declarations against each other. To be replaced
// by the records themselves once they are shared with the modules.
#include <windows.h>
#include <mmsystem.h>

#include "XppModule.h"

struct tMainData {
  ULONG ulSize;
  LONG lPositionCounter;
  HINSTANCE hInstance;
  HWND hMainWindow;
  BOOL bSessionNotificationEnabled;
  DWORD dwSessionState;
  DWORD dwConsoleSessionId;
  HANDLE hGlobalSessionMutex;
  HANDLE hSupressBeepEvent;
  HANDLE hTarvelloMouseInUseEvent;
  HANDLE hMouseCPLOpened;
  HANDLE hMouseCPLClosed;
  LONG bClosing;
};
static_assert(offsetof(tMainData, hInstance) == 8);
static_assert(offsetof(tMainData, dwSessionState) == 28);
static_assert(offsetof(tMainData, bClosing) == 80);

struct tGlobalData {
  ULONG ulProcessType;
  SECURITY_ATTRIBUTES* pSecurityAttributes;
  DWORD dwDefaultPriorityClass;
  ULONG ulOsVersion;
  ULONG ulFlags;
};
static_assert(offsetof(tGlobalData, ulFlags) == 24);

DWORD XppSessionState() { return g_pMain ? g_pMain->dwSessionState : 0; }
BOOL XppMainClosing() { return g_pMain ? g_pMain->bClosing != 0 : FALSE; }
HINSTANCE XppMainInstance() { return g_pMain ? g_pMain->hInstance : nullptr; }
ULONG XppDriverFlags() { return g_pGbl ? g_pGbl->ulFlags : 0; }

BOOL XppHighResClock() { return g_pXPPMain && g_pXPPMain->PerformanceFrequency >= 10000; }

ULONGLONG XppNow() {
  if (XppHighResClock()) {
    LARGE_INTEGER now;
    return QueryPerformanceCounter(&now) ? static_cast<ULONGLONG>(now.QuadPart) : 0;
  }
  return timeGetTime();
}
