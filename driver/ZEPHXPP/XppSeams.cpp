// Operations that the module's discovery, kind managers, register store and
// framed transfer fill in. Until they do, an enumeration pass only reports
// its end to the main process, and the rest does nothing.
#include "DbgTrace.h"
#include "XppModule.h"

DWORD WINAPI XPPEnumerateDevicesWorkItem(LPVOID /*pParameter*/) {
  QD_TRACE("XPPEnumerateDevices - Entry.\n");
  if (g_pDevMgrApi && g_pDevMgrApi->DevMgrSignalRefreshComplete) g_pDevMgrApi->DevMgrSignalRefreshComplete();
  return 0;
}

BOOL XppQueueEnumeration() {
  if (!g_pXPPMain) return FALSE;
  const BOOL bQueued = WndQueueWorkItem(&g_pXPPMain->WorkItems.List, XPPEnumerateDevicesWorkItem, nullptr);
  QD_ASSERT(bQueued);
  return bQueued;
}

void XPPReconfigureDevice(tDevice* /*pDevice*/) {}
void XPPRefreshBatteryStatus(tDevice* /*pDevice*/) {}
void XPPRcvRemoveGhostChildren(tDevice* /*pReceiver*/) {}
ULONG XPPRcvDispatchEvent(tDevice* /*pDevice*/, BYTE* /*pReport*/, ULONG /*ulParam*/, tColInfo* /*pColInfo*/) {
  return 0;
}
BOOL bProcessHOTNotification(tDevice* /*pDevice*/, tColInfo* /*pColInfo*/) { return TRUE; }
BOOL bProcessHOTInput(tDevice* /*pDevice*/, tColInfo* /*pColInfo*/) { return TRUE; }
void vHOTCleanUp(tDevice* /*pDevice*/) {}
void HOTDeviceInit(tDevice* /*pDevice*/) {}
QD_STATUS XPPRestoreRegister(tDevice* /*pDevice*/, ULONG /*ulRegister*/, ULONG /*ulFlags*/) { return QD_SUCCESS; }
BOOL XPPSuspendCallback(tDevice* /*pDevice*/, ULONG_PTR /*ulValue*/, void* /*pContext*/) { return TRUE; }
BOOL XPPResumeCallback(tDevice* /*pDevice*/, ULONG_PTR /*ulValue*/, void* /*pContext*/) { return TRUE; }
BOOL XPPDisconnectCallback(tDevice* /*pDevice*/, ULONG_PTR /*ulValue*/, void* /*pContext*/) { return TRUE; }
BOOL XPPConnectCallback(tDevice* /*pDevice*/, ULONG_PTR /*ulValue*/, void* /*pContext*/) { return TRUE; }

namespace {
BOOL IsTopLevel(tDevice* pDevice, ULONG_PTR /*ulValue*/, void* /*pContext*/) {
  return pDevice->ParentDevice == QD_INVALID_DUID_VALUE;
}
}  // namespace

void XPPRemoveAllDevices(DWORD dwFlags) {
  if (g_pDevMgrApi && g_pDevMgrApi->DeviceParseListRemoveUmd)
    g_pDevMgrApi->DeviceParseListRemoveUmd(IsTopLevel, 0, nullptr, UMD_XRPP, dwFlags);
}
