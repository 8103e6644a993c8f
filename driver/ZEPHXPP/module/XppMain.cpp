// The module's life in the main process: its globals and record, start-up
// and shut-down, Control, the hidden window "ZEPHXPP_MainWindow" where
// device changes, Bluetooth notices and power-down timers arrive, and the
// end of a device's life in this module.
#include <windows.h>
#include <dbt.h>

#include <initializer_list>

#include "DbgTrace.h"
#include "QdLockIds.h"
#include "DrvMainData.h"
#include "UmdContract.h"
#include "SynchMgr.h"
#include "WndWindow.h"
#include "WndWorkItem.h"
#include "XppDevices.h"
#include "XppHost.h"
#include "XppHot.h"
#include "XppKeyboard.h"
#include "XppModule.h"
#include "XppReader.h"
#include "XppRegister.h"
#include "XppSession.h"

DevMgrApi* g_pDevMgrApi = nullptr;
tMainShare* g_pMainShare = nullptr;
tGlobalData* g_pGbl = nullptr;
tMainData* g_pMain = nullptr;
HANDLE g_hHeap = nullptr;
tXppMain* g_pXPPMain = nullptr;
BYTE g_XppIdleCommand[XPP_REPORT_SIZE];

namespace {

constexpr char XPP_WINDOW_CLASS[] = "ZEPHXPP_MainWindow";
constexpr DWORD XPP_FIFO_STOP_WAIT = 5000;
constexpr DWORD XPP_BT_FLAGS = 0x80;

void ParseList(PFN_DEVICE_LIST_CALLBACK callback) {
  if (g_pDevMgrApi && g_pDevMgrApi->DeviceParseList) g_pDevMgrApi->DeviceParseList(callback, 0, nullptr, UMD_XRPP);
}

void FreeHeapBlock(void** ppBlock) {
  if (*ppBlock) HeapFree(g_hHeap, 0, *ppBlock);
  *ppBlock = nullptr;
}

void ClearPowerDownTimerFlag(QD_DUID duid) {
  tDevice* pDevice = g_pDevMgrApi ? g_pDevMgrApi->DeviceGetAndLock(UMD_XRPP, LOCK_XPPPowerDownTimerCallback, duid) : nullptr;
  if (!pDevice) return;
  if (XppInfo(pDevice))
    InterlockedExchange(reinterpret_cast<volatile LONG*>(&XppInfo(pDevice)->bPowerDownTimerStarted), FALSE);
  ReleaseRemoveLock(UMD_XRPP, LOCK_XPPPowerDownTimerCallback, pDevice);
}

LRESULT DeviceChange(WPARAM wParam, LPARAM lParam) {
  const auto* pHeader = reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam);
  switch (wParam) {
    case DBT_DEVICEARRIVAL:
    case DBT_DEVICEQUERYREMOVEFAILED:
      QD_ASSERT(pHeader != NULL || wParam != DBT_DEVICEARRIVAL);
      if (pHeader && pHeader->dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE) {
        QD_TRACE("XPPWindowProc - Device Interface '%s' .\n",
                 reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_A*>(pHeader)->dbcc_name);
        XPPEnumerateDevices();
      }
      break;
    case DBT_DEVICEQUERYREMOVE:
      if (pHeader && pHeader->dbch_devicetype == DBT_DEVTYP_HANDLE) {
        HANDLE hHandle = reinterpret_cast<const DEV_BROADCAST_HANDLE*>(pHeader)->dbch_handle;
        CloseHandleCleanupLater(hHandle);
        WndQueueWorkItem(&g_pXPPMain->WorkItems.List, XPPRemoveFromHandle, hHandle);
      }
      break;
    case DBT_DEVICEREMOVEPENDING:
      QD_TRACE("XPPWindowProc - DBT_DEVICEREMOVEPENDING.\n");
      break;
    case DBT_DEVICEREMOVECOMPLETE:
      if (pHeader && pHeader->dbch_devicetype == DBT_DEVTYP_HANDLE)
        WndQueueWorkItem(&g_pXPPMain->WorkItems.List, XPPRemoveFromHandle,
                         reinterpret_cast<const DEV_BROADCAST_HANDLE*>(pHeader)->dbch_handle);
      break;
    default:
      QD_TRACE("XPPWindowProc - WM_DEVICECHANGE - wParam = 0x%X.\n", static_cast<unsigned>(wParam));
      break;
  }
  return TRUE;
}

}  // namespace

// ---------------------------------------------------------------------------

BOOL XrppProcessAttach() {
  DbgInitialize("ZEPHXPP", XPP_TRACE_MASK);
  g_hHeap = GetProcessHeap();
  g_pXPPMain = g_hHeap ? static_cast<tXppMain*>(HeapAlloc(g_hHeap, HEAP_ZERO_MEMORY, sizeof(tXppMain))) : nullptr;
  memset(g_XppIdleCommand, 0xFF, sizeof g_XppIdleCommand);
  return g_hHeap && g_pXPPMain;
}

void XrppProcessDetach() {
  if (g_pXPPMain) HeapFree(g_hHeap, 0, g_pXPPMain);
  g_pXPPMain = nullptr;
  g_pDevMgrApi = nullptr;
  g_pMainShare = nullptr;
  g_pGbl = nullptr;
  g_pMain = nullptr;
  QD_TRACE("XrppProcessDetach - Exit.\n");
  DbgUninitialize();
}

LRESULT CALLBACK XPPWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  QD_TRACE("XPPWindowProc - Msg:0x%X - wParam:0x%IX - lParam:0x%IX - hWnd:0x%X.\n", uMsg,
           static_cast<ULONG_PTR>(wParam), static_cast<ULONG_PTR>(lParam), DbgLo32(hWnd));
  switch (uMsg) {
    case WM_TIMER:
      XPPPowerDownTimerCallback(wParam, lParam);
      return 0;
    case WM_DEVICECHANGE:
      return DeviceChange(wParam, lParam);
    case XPP_WM_SET_POWERDOWN_TIMER:
      if (!SetTimer(hWnd, wParam, static_cast<UINT>(lParam), nullptr)) {
        QD_ERROR("Powerdown timer is NOT started (Timeout:%d ms) - Error:%d.\n", static_cast<int>(lParam),
                 static_cast<int>(GetLastError()));
        ClearPowerDownTimerFlag(wParam);
      }
      return 0;
    case XPP_WM_KILL_POWERDOWN_TIMER:
      KillTimer(hWnd, wParam);
      return 0;
    case WM_CLOSE:
      QD_TRACE("XPPWindowProc - WM_CLOSE.\n");
      return DefWindowProcA(hWnd, uMsg, wParam, lParam);
    default:
      break;
  }
  if (g_pXPPMain && g_pXPPMain->lBTConnectMsg != 0 && uMsg == g_pXPPMain->lBTConnectMsg) {
    QD_TRACE("XPPWindowProc - Msg == lBTConnectMsg.\n");
    XPPEnumerateDevices();
    return 0;
  }
  return DefWindowProcA(hWnd, uMsg, wParam, lParam);
}

// ---------------------------------------------------------------------------
// Exports.

#define XRPP_EXPORT extern "C" __declspec(dllexport)

XRPP_EXPORT BOOL XrppMainInit(DevMgrApi* pDevMgrApi, ULONG_PTR /*reserved1*/, ULONG_PTR /*reserved2*/) {
  if (!pDevMgrApi) {
    QD_TRACE("XrppMainInit - Exit NULL pDevMgrApi\n");
    return FALSE;
  }
  if (!g_pXPPMain) return FALSE;
  g_pDevMgrApi = pDevMgrApi;
  g_pMainShare = pDevMgrApi->pMainShare;
  g_pGbl = pDevMgrApi->pGbl;
  g_pMain = pDevMgrApi->pMain;
  if (!g_pMainShare) {
    QD_TRACE("XrppMainInit - Exit NULL g_pMainShare\n");
    return FALSE;
  }
  if (!g_pGbl) {
    QD_TRACE("XrppMainInit - Exit NULL g_pGbl\n");
    return FALSE;
  }
  if (!g_pMain) {
    QD_TRACE("XrppMainInit - Exit NULL g_pMain\n");
    return FALSE;
  }

  tXppMain* pM = g_pXPPMain;
  pM->ulSize = sizeof(tXppMain);
  LARGE_INTEGER frequency;
  if (QueryPerformanceFrequency(&frequency)) {
    pM->PerformanceFrequency = frequency.QuadPart;
  } else {
    QD_WARN("QueryPerformanceFrequency failed. Reason : %d.\n", static_cast<int>(GetLastError()));
    pM->PerformanceFrequency = 0;
  }
  pM->HciReceiver = QD_INVALID_DUID_VALUE;
  WndInitWorkItemList(pM, &pM->WorkItems.List);
  FifoInit(pM, &pM->Fifo, pM->FifoStorage, sizeof pM->FifoStorage, sizeof(tSpontaneousEntry));
  pM->hStopFifoThreadEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  pM->hFifoEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  pM->hFifoMutex = CreateMutexA(nullptr, FALSE, nullptr);
  QD_ASSERT(pM->hStopFifoThreadEvent != NULL);
  QD_ASSERT(pM->hFifoEvent != NULL);
  QD_ASSERT(pM->hFifoMutex != NULL);
  pM->hFifoThread = CreateThread(nullptr, 0, XPPFifoThread, nullptr, 0, nullptr);
  QD_ASSERT(pM->hFifoThread != NULL);

  pM->hWnd = WndCreateHiddenWindow(XppMainInstance(), XPPWindowProc, XPP_WINDOW_CLASS);
  if (!pM->hWnd) {
    QD_TRACE("XrppMainInit - FAILED to create the Main Window. %d\n", static_cast<int>(GetLastError()));
    return FALSE;
  }

  if (pDevMgrApi->pHidD_GetHidGuid) pDevMgrApi->pHidD_GetHidGuid(&pM->HidClassGuid);
  pM->hDeviceChangeNotification = WndRegisterClassChangeNotifications(pM->hWnd, pM->HidClassGuid);
  QD_ASSERT(pM->hDeviceChangeNotification != NULL);

  if (pDevMgrApi->pBTRegisterNotifications) {
    pM->lBTConnectMsg = XPP_BT_CONNECT_MSG;
    BYTE record[QVBT_NOTIFICATION_RECORD_SIZE] = {};
    *reinterpret_cast<ULONG*>(record) = QVBT_NOTIFICATION_RECORD_SIZE;
    const DWORD dwStatus = pDevMgrApi->pBTRegisterNotifications(record, pM->hWnd, pM->lBTConnectMsg, XPP_BT_FLAGS, 0, 0);
    QD_ASSERT(0 == dwStatus && "QVBT_ERROR_SUCCESS == dwStatus");
    QD_TRACE("XrppMainInit - Register BTCONNECT notif - hWnd:%08X Msg:%08X Status:%X.\n", DbgLo32(pM->hWnd),
             static_cast<unsigned>(pM->lBTConnectMsg), static_cast<unsigned>(dwStatus));
  }
  return TRUE;
}

XRPP_EXPORT BOOL XrppMainExit(ULONG_PTR /*reserved1*/, ULONG_PTR /*reserved2*/) {
  tXppMain* pM = g_pXPPMain;
  if (!pM) return TRUE;
  if (pM->WorkItems.List.hThread || pM->WorkItems.List.hEvent || pM->WorkItems.List.hMutex)
    WndCleanupWorkItemList(&pM->WorkItems.List);

  if (g_pDevMgrApi && g_pDevMgrApi->pBTUnregisterNotifications && pM->lBTConnectMsg) {
    BYTE record[QVBT_NOTIFICATION_RECORD_SIZE] = {};
    *reinterpret_cast<ULONG*>(record) = QVBT_NOTIFICATION_RECORD_SIZE;
    const DWORD dwStatus =
        g_pDevMgrApi->pBTUnregisterNotifications(record, pM->hWnd, pM->lBTConnectMsg, XPP_BT_FLAGS, 0);
    QD_TRACE("pBTUnregisterNotifications returned %d\n", static_cast<int>(dwStatus));
    QD_ASSERT(0 == dwStatus);
  }

  if (g_pDevMgrApi) XPPRemoveAllDevices(0);

  if (pM->hFifoThread) {
    const BOOL bSet = pM->hStopFifoThreadEvent && SetEvent(pM->hStopFifoThreadEvent);
    if (!bSet || WaitForSingleObject(pM->hFifoThread, XPP_FIFO_STOP_WAIT) != WAIT_OBJECT_0) {
      QD_ERROR("XrppMainExit called TerminateThread\n");
      TerminateThread(pM->hFifoThread, 1);
    }
  }
  CleanUpHandle(&pM->hFifoThread);
  CleanUpHandle(&pM->hFifoEvent);
  CleanUpHandle(&pM->hFifoMutex);
  CleanUpHandle(&pM->hStopFifoThreadEvent);

  if (pM->hDeviceChangeNotification) {
    WndUnregisterDeviceChangeNotifications(pM->hDeviceChangeNotification);
    pM->hDeviceChangeNotification = nullptr;
  }
  if (pM->hWnd) PostMessageA(pM->hWnd, WM_CLOSE, 0, 0);
  pM->lBTConnectMsg = 0;
  return TRUE;
}

XRPP_EXPORT BOOL XrppControl(ULONG ulCode, void* pData, ULONG_PTR /*reserved1*/, ULONG_PTR /*reserved2*/) {
  QD_TRACE("XrppControl - Entry - %d.\n", static_cast<int>(ulCode));
  const BOOL bSessionAway = (XppSessionState() & SESSION_DISCONNECTED) != 0;
  switch (ulCode) {
    case QD_API_GET_VERSION:
      if (pData) {
        static_cast<ULONG*>(pData)[0] = 0;
        static_cast<ULONG*>(pData)[1] = 1;
      }
      return TRUE;
    case QD_API_RESUME:
      if (!bSessionAway) {
        ParseList(XPPResumeCallback);
        XPPEnumerateDevices();
      }
      return TRUE;
    case QD_API_SUSPEND:
      if (!bSessionAway) ParseList(XPPSuspendCallback);
      return TRUE;
    case QD_API_DISCONNECT:
      ParseList(XPPDisconnectCallback);
      ParseList(XPPStopReadThreadCallback);
      return TRUE;
    case QD_API_CONNECT:
      ParseList(XPPStartReadThreadCallback);
      ParseList(XPPConnectCallback);
      return TRUE;
    case QD_API_REMOVE_ALL:
      XPPRemoveAllDevices(0);
      return TRUE;
    case QD_API_ENUMERATE:
      XPPEnumerateDevices();
      return TRUE;
    default:
      return FALSE;
  }
}

XRPP_EXPORT BOOL XrppDeviceStop(tDevice* pDevice, DWORD /*dwRemovalFlags*/, ULONG_PTR /*reserved*/) {
  QD_ASSERT(IsRemoveLockOwned(UMD_XRPP, pDevice));
  XPPDEVINFO* pInfo = pDevice ? XppInfo(pDevice) : nullptr;
  if (!pInfo) return TRUE;
  QD_TRACE("XrppDeviceStop - DUID:%08X - dwFlags:%X.\n", DbgLo32(pDevice->DUID), static_cast<unsigned>(pInfo->dwFlags));
  if (pDevice->DeviceType == QD_DEVICETYPE_MOUSE && pInfo->XppVersion != 2) {
    for (UCHAR slot : {pInfo->kind.mse.ucSlot63, pInfo->kind.mse.ucSlot65}) {
      const QD_STATUS status = XPPRestoreRegister(pDevice, slot, 2);
      QD_ASSERT(status == QD_SUCCESS || status == QD_DEVICE_NOT_CAPABLE || status == QD_DEVICE_REMOVAL);
    }
  }
  QD_TRACE("Setting hStopDeviceEvent\n");
  const BOOL bSet = SetEvent(pInfo->hStopDeviceEvent);
  QD_ASSERT(bSet);
  vHOTCleanUp(pDevice);
  return TRUE;
}

XRPP_EXPORT BOOL XrppDeviceCleanup(tDevice* pDevice, DWORD /*dwRemovalFlags*/, ULONG_PTR /*reserved*/) {
  QD_ASSERT(IsRemoveLockOwned(UMD_XRPP, pDevice));
  XPPDEVINFO* pInfo = pDevice ? XppInfo(pDevice) : nullptr;
  if (!pInfo) return TRUE;
  if (g_pXPPMain && pDevice->DUID == g_pXPPMain->HciReceiver) {
    QD_ASSERT(pDevice->DeviceType == QD_DEVICETYPE_RECEIVER);
    g_pXPPMain->HciReceiver = QD_INVALID_DUID_VALUE;
  }
  if (pDevice->DeviceType == QD_DEVICETYPE_KEYBOARD) XppKbdCleanup(pDevice);
  if (pDevice->DeviceType == QD_DEVICETYPE_RECEIVER) {
    CleanUpHandle(&pInfo->kind.rcv.hScanCompleteEvent);
    CleanUpHandle(&pInfo->kind.rcv.hReceiverMutex);
  }
  if (pInfo->dwFlags & XPP_FLAG_CHILD) {
    QD_TRACE("Device is child. Parent owns some of the resources.\n");
    QD_ASSERT(pInfo->hResponseEvent == NULL);
    QD_ASSERT(pInfo->hWriteEvent == NULL);
  } else {
    QD_TRACE("Device is has its own collections. Cleanup.\n");
    XPPStopReadThread(pDevice, nullptr);
    for (ULONG i = 0; i < XPP_MAX_COLLECTIONS; ++i) {
      if (!pInfo->pCol[i]) continue;
      QD_TRACE("XrppDeviceCleanup - Freeing XRP collection [%d]\n", static_cast<int>(i));
      void* pBlock = pInfo->pCol[i];
      FreeHeapBlock(&pBlock);
      pInfo->pCol[i] = nullptr;
    }
    QD_TRACE("Closing Command Mutex\n");
    CleanUpHandle(&pInfo->hCommandMutex);
    QD_TRACE("Closing Response Event\n");
    CleanUpHandle(&pInfo->hResponseEvent);
    QD_TRACE("Closing Write Event\n");
    CleanUpHandle(&pInfo->hWriteEvent);
  }
  if (!(pInfo->dwFlags & XPP_FLAG_VIRTUAL))
    CleanUpHandle(&pInfo->hRegisterMutex);
  else
    QD_TRACE("Device is virtual. Parent owns register mutex.\n");
  for (void*& pReg : pInfo->pReg) FreeHeapBlock(&pReg);
  CleanUpHandle(&pInfo->hStopDeviceEvent);
  CleanUpHandle(&pInfo->hDisconnectEvent);
  return TRUE;
}
