// How the keyboard module follows its USB devices: the hidden window's
// device-change broadcasts, the refresh that marks, enumerates and sweeps,
// and the callback that rescans a receiver whose status changed.
#include "Keytide.h"

#include <dbt.h>

#include "DbgTrace.h"
#include "DrvMainData.h"
#include "DrvShared.h"
#include "QdApi.h"
#include "QdGuids.h"
#include "QdLockIds.h"
#include "SynchMgr.h"
#include "UmdDeviceWalk.h"
#include "WndEnum.h"
#include "WndWorkItem.h"

namespace {

bool SessionAway() {
  return g_pMain != nullptr && (g_pMain->dwSessionState & (SESSION_DISCONNECTED | SESSION_SUSPENDED)) != 0;
}

bool IsOwnClass(const GUID& guid) {
  return IsEqualGUID(guid, GUID_CLASS_TARVELLO_USB_KBD) || IsEqualGUID(guid, GUID_CLASS_TARVELLO_USB_KEYBOARD) ||
         (IsEqualGUID(guid, g_pKeytide->HidClassGuid) && g_pKeytide->bMissingPPData == 1);
}

void OnArrival(const DEV_BROADCAST_HDR* pHeader) {
  if (SessionAway()) {
    QD_TRACE("KeytideWindowProc - arrival ignored while the session is away.\n");
    return;
  }
  if (pHeader == nullptr || pHeader->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE) return;
  const auto* pInterface = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_A*>(pHeader);
  if (!IsOwnClass(pInterface->dbcc_classguid)) return;
  QD_TRACE("KeytideWindowProc - Tarvello GUID (bMissingPPData:%d).\n", static_cast<int>(g_pKeytide->bMissingPPData));
  KeytideOnDeviceChange();
}

void OnRemoval(const DEV_BROADCAST_HDR* pHeader) {
  if (pHeader == nullptr) return;
  tDevice* pDevice = nullptr;
  if (pHeader->dbch_devicetype == DBT_DEVTYP_HANDLE) {
    pDevice = HIDKbdFindHandle(reinterpret_cast<const DEV_BROADCAST_HANDLE*>(pHeader)->dbch_handle);
  } else if (pHeader->dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE) {
    const auto* pInterface = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_A*>(pHeader);
    if (!IsEqualGUID(pInterface->dbcc_classguid, g_pKeytide->HidClassGuid))
      pDevice = HIDKbdFindDeviceName(pInterface->dbcc_name);
  }
  if (pDevice == nullptr) return;
  if (!AcquireRemoveLock(UMD_KEYTIDE, LOCK_KeytideWindowProc, pDevice)) {
    QD_TRACE("could not acquire LOCK_KeytideWindowProc\n");
    return;
  }
  g_pDevMgrApi->DeviceRemove(LOCK_KeytideWindowProc, UMD_KEYTIDE, pDevice, 0);
}

}  // namespace

LRESULT CALLBACK KeytideWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_CLOSE:
      QD_TRACE("KeytideWindowProc - WM_CLOSE.\n");
      break;
    case WM_DEVICECHANGE: {
      const auto* pHeader = reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam);
      switch (wParam) {
        case DBT_CONFIGCHANGED:
          QD_TRACE("KeytideWindowProc - DBT_CONFIGCHANGED.\n");
          if (g_pKeytide->hPS2Driver != INVALID_HANDLE_VALUE)
            WndQueueWorkItem(&g_pMain->WorkItemList.List, KeytideOnPS2DeviceChange, nullptr);
          break;
        case DBT_DEVICEARRIVAL:
        case DBT_DEVICEQUERYREMOVEFAILED:
          OnArrival(pHeader);
          break;
        case DBT_DEVICEQUERYREMOVE:
        case DBT_DEVICEREMOVEPENDING:
        case DBT_DEVICEREMOVECOMPLETE:
          OnRemoval(pHeader);
          break;
        default:
          QD_TRACE("KeytideWindowProc - WM_DEVICECHANGE 0x%X.\n", static_cast<unsigned>(wParam));
      }
      return TRUE;
    }
    case KEYTIDE_WM_DEBUG_REENUMERATE:
      QD_TRACE("KeytideWindowProc - DEBUG device re-enumeration.\n");
      KeytideOnDeviceChange();
      return 0;
    default:
      break;
  }
  return DefWindowProcA(hWnd, uMsg, wParam, lParam);
}

void KeytideOnDeviceChange() {
  KeytideWalkDevices(
      [](tDevice* pDevice, void*) -> BOOL {
        if (pDevice->BusType != QD_PS2) pDevice->UMDPresent[UMD_KEYTIDE] = 0;
        return TRUE;
      },
      nullptr);
  InterlockedExchange(&g_pKeytide->bMissingPPData, 1);
  WndEnumerateInterfaces(GUID_CLASS_TARVELLO_USB_KEYBOARD, HIDKbdProcessUSBDevice, nullptr);
  WndEnumerateInterfaces(GUID_CLASS_TARVELLO_USB_KBD, HIDKbdProcessUSBFilter, nullptr);

  // A receiver's removal takes its keyboard with it: the sweep holds no
  // lock on one device while another is removed.
  BOOL bMissing = FALSE;
  UmdRemoveGoneDevices(
      g_pDevMgrApi, UMD_KEYTIDE, LOCK_KeytideUsbRefresh,
      [](tDevice* pDevice, void* p) -> BOOL {
        if (pDevice->BusType == QD_PS2) return FALSE;
        if (!pDevice->UMDPresent[UMD_KEYTIDE]) return TRUE;
        if (pDevice->DeviceType == QD_DEVICETYPE_KEYBOARD && pDevice->BusType == QD_USB &&
            KeytideInfo(pDevice)->pPreparsedData == nullptr)
          *static_cast<BOOL*>(p) = TRUE;
        return FALSE;
      },
      [](tDevice*, void*) -> ULONG { return DEVICE_REMOVE_UNREGISTER_EVENTS; }, &bMissing);

  InterlockedExchange(&g_pKeytide->bMissingPPData, bMissing ? 1 : 0);
  QD_TRACE("KeytideOnDeviceChange - bMissingPPData:%d.\n", bMissing ? 1 : 0);
  if (bMissing) WndEnumerateInterfaces(g_pKeytide->HidClassGuid, HIDKbdProcessHID, nullptr);
  g_pDevMgrApi->DevMgrSignalRefreshComplete();
}

ULONG KeytideReceiverStatusChangeCallback(ULONGLONG duid, QD_EVENT_DATA*) {
  tDevice* pDevice = g_pDevMgrApi->DeviceGetAndLock(UMD_KEYTIDE, LOCK_KeytideReceiverStatusChangeCallback, duid);
  if (pDevice == nullptr) return 0;
  ULONG handled = 0;
  if (pDevice->DeviceType == QD_DEVICETYPE_RECEIVER && (pDevice->UMDcreated & (1u << UMD_KEYTIDE))) {
    if (HIDKbdScanReceiver(pDevice)) {
      WndEnumerateInterfaces(GUID_CLASS_TARVELLO_USB_KBD, HIDKbdProcessUSBFilter, nullptr);
      WndEnumerateInterfaces(g_pKeytide->HidClassGuid, HIDKbdProcessHID, nullptr);
    }
    handled = 1;
  }
  ReleaseRemoveLock(UMD_KEYTIDE, LOCK_KeytideReceiverStatusChangeCallback, pDevice);
  return handled;
}
