// The fields of the main process's records that the module reads, and the
// clock of requests and answers.
#include <windows.h>
#include <mmsystem.h>

#include "DrvMainData.h"
#include "DrvShared.h"
#include "XppHost.h"
#include "XppModule.h"


ULONG XppCap(const tDevice* pDevice, ULONG ulIndex, ULONG ulCombine) {
  return g_pDevMgrApi->DeviceGetCapability(pDevice, ulIndex, ulCombine);
}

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
