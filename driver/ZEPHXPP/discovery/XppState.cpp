// A device's connection state (connected, disconnected, powered down), the
// power-down timer on the module window, the traffic counter that brings an
// HCI-mode device back, and the searches for a device of this module.
#include <cstdio>

#include "DbgTrace.h"
#include "QdLockIds.h"
#include "SynchMgr.h"
#include "XppBattery.h"
#include "XppDevices.h"
#include "XppModule.h"

namespace {

constexpr ULONGLONG XPP_STATUS_IN_USE = 0x10006;
constexpr ULONGLONG XPP_STATUS_POWERED_DOWN = 0x50006;

// The timer enters "powered down" and sends its status under this lock, and
// a device leaving "powered down" sends its in-use status under it: without
// it a reconnection on another thread could send its in-use while the
// window thread, having changed the state, had not yet sent the power-down,
// and clients would be left with a powered-down device that is in use.
SRWLOCK g_powerStatusLock = SRWLOCK_INIT;

// The window's thread owns its timers: the request is posted to it.
BOOL PostTimerRequest(UINT uMsg, QD_DUID duid, LONG lPeriod) {
  HWND hWnd = g_pXPPMain ? g_pXPPMain->hWnd : nullptr;
  return hWnd && PostMessageA(hWnd, uMsg, static_cast<WPARAM>(duid), static_cast<LPARAM>(lPeriod));
}

BOOL DisconnectChildCallback(tDevice* pDevice, ULONG_PTR /*ulValue*/, void* pContext) {
  const QD_DUID parent = *static_cast<const QD_DUID*>(pContext);
  if (parent != QD_INVALID_DUID_VALUE && (pDevice->UMDcreated & (1u << UMD_XRPP)) && pDevice->ParentDevice == parent &&
      XppInfo(pDevice))
    XPPSetDisconnectedState(pDevice);
  return TRUE;
}

enum class tSearchKey { ChildIndex, PersistentName, Node, Handle };

struct tSearch {
  tDevice* pFound;
  tSearchKey key;
  QD_DUID parent;
  ULONG ulIndex;
  const char* sName;
  DEVINST diNode;
  HANDLE hHandle;
  ULONG lockOwner;
};

bool Matches(const tDevice* pDevice, const tSearch* pS) {
  const XPPDEVINFO* pInfo = XppInfo(pDevice);
  const BOOL bCreated = (pDevice->UMDcreated & (1u << UMD_XRPP)) != 0;
  if (pS->key == tSearchKey::ChildIndex) {
    if (pDevice->ParentDevice != pS->parent) return false;
    if (!bCreated) {
      DbgAssertFailed(__func__, __FILE__, __LINE__, "IS_UMD_CREATED( pDevice, UMD_XRPP)");
      return false;
    }
    return pInfo && pInfo->pucDeviceIndex && *pInfo->pucDeviceIndex == static_cast<UCHAR>(pS->ulIndex);
  }
  if (!bCreated || !pInfo) return false;
  switch (pS->key) {
    case tSearchKey::PersistentName:
      return strncmp(pDevice->sPersitentName, pS->sName, sizeof pDevice->sPersitentName) == 0;
    case tSearchKey::Node:
      if (pInfo->dwFlags & XPP_FLAG_CHILD) return false;
      for (const tColInfo* pCol : pInfo->pCol)
        if (pCol && pCol->diDeviceNode == pS->diNode) return true;
      return false;
    case tSearchKey::Handle:
      if (pInfo->dwFlags & XPP_FLAG_CHILD) return false;
      for (const tColInfo* pCol : pInfo->pCol)
        if (pCol && pCol->hHandle == pS->hHandle) return true;
      return false;
    default:
      return false;
  }
}

BOOL SearchCallback(tDevice* pDevice, ULONG_PTR /*ulValue*/, void* pContext) {
  auto* pS = static_cast<tSearch*>(pContext);
  if (!Matches(pDevice, pS)) return TRUE;
  if (pS->pFound) {
    DbgAssertFailed(__func__, __FILE__, __LINE__, "NULL == pSCP->pFound");
    return TRUE;
  }
  if (AcquireRemoveLock(UMD_XRPP, pS->lockOwner, pDevice)) pS->pFound = pDevice;
  return TRUE;
}

tDevice* Search(tSearch* pS) {
  pS->pFound = nullptr;
  if (g_pDevMgrApi && g_pDevMgrApi->DeviceParseList) g_pDevMgrApi->DeviceParseList(SearchCallback, 0, pS, UMD_XRPP);
  return pS->pFound;
}

}  // namespace

void XPPUpdateActivityStatus(tDevice* pDevice) {
  XPPDEVINFO* pInfo = XppInfo(pDevice);
  if (InterlockedIncrement(&pInfo->lTraficInfo) - 1 != 0) return;
  if (pInfo->lState == XPP_STATE_CONNECTED) return;
  if (pInfo->ulDeviceMode == XPP_MODE_HCI) {
    QD_TRACE("Updating HCI device state to connected.\n");
    XPPSetConnectedState(pDevice);
  }
}

BOOL XPPSetConnectedState(tDevice* pDevice) {
  XPPDEVINFO* pInfo = XppInfo(pDevice);
  QD_TRACE("XPPSetConnectedState - Entry '%s' (%08X).\n", DbgDeviceName(pDevice), DbgLo32(pDevice->DUID));
  QD_TRACE("XPPSetConnectedState - %d -> %d.\n", static_cast<int>(pInfo->lState), 1);
  const LONG lOld = InterlockedExchange(&pInfo->lState, XPP_STATE_CONNECTED);
  if (lOld == XPP_STATE_CONNECTED) return FALSE;
  QD_TRACE("going connected\n");
  ResetEvent(pInfo->hDisconnectEvent);
  XPPReconfigureDevice(pDevice);
  if (lOld == XPP_STATE_POWERED_DOWN && pInfo->pStatusEvent) {
    AcquireSRWLockExclusive(&g_powerStatusLock);
    // Powered down again meanwhile (disconnected and timed out): that later
    // power-down is the last word.
    if (pInfo->lState != XPP_STATE_POWERED_DOWN)
      g_pDevMgrApi->DeviceDispatchEvent(pDevice, pInfo->pStatusEvent, XPP_STATUS_IN_USE, nullptr, 0);
    ReleaseSRWLockExclusive(&g_powerStatusLock);
  }
  if (InterlockedExchange(reinterpret_cast<volatile LONG*>(&pInfo->bPowerDownTimerStarted), FALSE))
    PostTimerRequest(XPP_WM_KILL_POWERDOWN_TIMER, pDevice->DUID, 0);
  QD_TRACE("XPPSetConnectedState - Exit with device state %d.\n", static_cast<int>(pInfo->lState));
  return TRUE;
}

void XPPSetDisconnectedState(tDevice* pDevice) {
  XPPDEVINFO* pInfo = XppInfo(pDevice);
  QD_TRACE("XPPSetDisconnectedState - Entry '%s' (%08X).\n", DbgDeviceName(pDevice), DbgLo32(pDevice->DUID));
  LONG lOld = 0;
  if (AcquireRemoveLock(UMD_XRPP, LOCK_XPPSetDisconnectedState, pDevice)) {
    lOld = InterlockedExchange(&pInfo->lState, XPP_STATE_DISCONNECTED);
    QD_TRACE("XPPSetDisconnectedState - %d -> %d.\n", static_cast<int>(lOld), 2);
    if (lOld == XPP_STATE_CONNECTED) {
      QD_TRACE("going disconnected\n");
      SetEvent(pInfo->hDisconnectEvent);
      InterlockedExchange(&pInfo->lTraficInfo, 0);
      XPPRefreshBatteryStatus(pDevice);
      const BOOL bStarted =
          PostTimerRequest(XPP_WM_SET_POWERDOWN_TIMER, pDevice->DUID, pInfo->lPowerOffTimeout);
      InterlockedExchange(reinterpret_cast<volatile LONG*>(&pInfo->bPowerDownTimerStarted), bStarted);
      QD_TRACE("Powerdown timer is %s (Timeout:%d ms)\n", bStarted ? "Started" : "NOT started",
               static_cast<int>(pInfo->lPowerOffTimeout));
    }
    ReleaseRemoveLock(UMD_XRPP, LOCK_XPPSetDisconnectedState, pDevice);
  }
  if (lOld == XPP_STATE_CONNECTED && g_pDevMgrApi->DeviceParseList) {
    QD_DUID duid = pDevice->DUID;
    g_pDevMgrApi->DeviceParseList(DisconnectChildCallback, 0, &duid, UMD_XRPP);
  }
  QD_TRACE("XPPSetDisconnectedState - Exit with device state %d.\n", static_cast<int>(pInfo->lState));
}

void XPPPowerDownTimerCallback(UINT_PTR timerId, LPARAM /*lParam*/) {
  tDevice* pDevice = g_pDevMgrApi->DeviceGetAndLock(UMD_XRPP, LOCK_XPPPowerDownTimerCallback, timerId);
  QD_TRACE("Entry\n");
  if (g_pXPPMain && g_pXPPMain->hWnd) KillTimer(g_pXPPMain->hWnd, timerId);
  if (!pDevice) return;
  XPPDEVINFO* pInfo = XppInfo(pDevice);
  if (pInfo) {
    InterlockedExchange(reinterpret_cast<volatile LONG*>(&pInfo->bPowerDownTimerStarted), FALSE);
    AcquireSRWLockExclusive(&g_powerStatusLock);
    if (InterlockedCompareExchange(&pInfo->lState, XPP_STATE_POWERED_DOWN, XPP_STATE_DISCONNECTED) ==
            XPP_STATE_DISCONNECTED &&
        pInfo->pStatusEvent)
      g_pDevMgrApi->DeviceDispatchEvent(pDevice, pInfo->pStatusEvent, XPP_STATUS_POWERED_DOWN, nullptr, 0);
    ReleaseSRWLockExclusive(&g_powerStatusLock);
  }
  ReleaseRemoveLock(UMD_XRPP, LOCK_XPPPowerDownTimerCallback, pDevice);
}

tDevice* XPPFindChildDeviceWithIndex(QD_DUID parentDuid, ULONG ulIndex, ULONG lockOwner) {
  QD_TRACE("XPPFindChildDeviceWithIndex - Entry ( 0x%08X, %d ).\n", DbgLo32(parentDuid), static_cast<int>(ulIndex));
  tSearch s = {};
  s.key = tSearchKey::ChildIndex;
  s.parent = parentDuid;
  s.ulIndex = ulIndex;
  s.lockOwner = lockOwner;
  tDevice* pFound = Search(&s);
  QD_TRACE("XPPFindChildDeviceWithIndex - Exit - Child Device Index %d is 0x%08X.\n", static_cast<int>(ulIndex),
           pFound ? DbgLo32(pFound->DUID) : 0u);
  return pFound;
}

tDevice* XPPFindDeviceFromPersistentName(const char* sName, ULONG lockOwner) {
  QD_TRACE("XPPFindDeviceFromPersistentName - Entry ( %s ).\n", sName ? sName : "");
  if (!sName) return nullptr;
  tSearch s = {};
  s.key = tSearchKey::PersistentName;
  s.sName = sName;
  s.lockOwner = lockOwner;
  tDevice* pFound = Search(&s);
  QD_TRACE("XPPFindDeviceFromPersistentName - Exit - Found Device Name '%s' @%08X.\n", sName,
           pFound ? DbgLo32(pFound->DUID) : 0u);
  return pFound;
}

tDevice* XPPFindDeviceFromNode(DEVINST diDeviceNode, ULONG lockOwner) {
  if (diDeviceNode == 0) {
    DbgAssertFailed(__func__, __FILE__, __LINE__, "NULL != diDeviceNode");
    return nullptr;
  }
  tSearch s = {};
  s.key = tSearchKey::Node;
  s.diNode = diDeviceNode;
  s.lockOwner = lockOwner;
  tDevice* pFound = Search(&s);
  QD_TRACE("XPPFindDeviceFromNode - Exit - Found Node %08X @ %08X.\n", static_cast<unsigned>(diDeviceNode),
           pFound ? DbgLo32(pFound->DUID) : 0u);
  return pFound;
}

tDevice* XPPFindDeviceFromHandle(HANDLE hHandle, ULONG lockOwner) {
  if (hHandle == nullptr || hHandle == INVALID_HANDLE_VALUE) {
    QD_ASSERT(FALSE);
    return nullptr;
  }
  tSearch s = {};
  s.key = tSearchKey::Handle;
  s.hHandle = hHandle;
  s.lockOwner = lockOwner;
  tDevice* pFound = Search(&s);
  QD_TRACE("XPPFindDeviceFromHandle - Exit - %s 0x%IX @%IX.\n", pFound ? "Found" : "Could not find",
           reinterpret_cast<ULONG_PTR>(hHandle), reinterpret_cast<ULONG_PTR>(pFound));
  return pFound;
}
