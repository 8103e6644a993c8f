// The USB half of the keyboard module: receivers behind the HID-over-USB
// keyboard driver, keyboards behind the USB keyboard filter driver, the
// consumer-control collection whose parsing data the key decoding needs,
// the receiver scan that keeps the paired keyboard's record in step with
// the receiver, the searches over the module's devices and the queries
// that a cordless keyboard's receiver answers for it.
#include "Keytide.h"

#include <cstdio>

#include "DbgTrace.h"
#include "DevPort.h"
#include "DrvMainData.h"
#include "DrvShared.h"
#include "IniDb.h"
#include "LinkKeyStore.h"
#include "ModelCompare.h"
#include "QdLockIds.h"
#include "QdApi.h"
#include "SynchMgr.h"
#include "WndEnum.h"
#include "WndWindow.h"

namespace {

constexpr char RECEIVER_OPEN_SUFFIX[] = "\\THidusbK";
constexpr char FILTER_CONTROL_PREFIX[] = "\\\\.\\TUSBKBD";
constexpr size_t FILTER_PATH_SKIP = 7;  // the device-path prefix and the next three characters
constexpr DWORD MODEL_TYPE_KEYBOARD = 2, MODEL_TYPE_RECEIVER = 3;
constexpr USHORT CMD_GET_VID_PID = 20, CMD_GET_SUB_DEVICE_ID = 24, CMD_GET_DEVICE_ID = 25, CMD_GET_BATTERY = 26,
                 CMD_GET_CHANNEL = 27, CMD_GET_SECURED = 29, CMD_SET_CHANNEL = 11,
                 CMD_GET_CRYPTO_KEY = 23;
constexpr ULONG CRYPTO_KEY_BYTES = 16;
constexpr ULONG KEYTIDE_REGISTRATION_FLAGS = 0x20005;  // enabled, non-maskable, callback delivery

HANDLE OpenOverlapped(const char* sPath) {
  return DevPort()->pCreateFileA(sPath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
}

void CloseIfOpen(HANDLE* pHandle) {
  if (*pHandle != INVALID_HANDLE_VALUE && *pHandle != nullptr) CloseHandle(*pHandle);
  *pHandle = INVALID_HANDLE_VALUE;
}

ULONG BuildTree(DEVINST node, DEVINST* pTree) {
  ZeroMemory(pTree, sizeof(DEVINST) * KEYTIDE_DEVICE_TREE_SIZE);
  return WndBuildDeviceTree(g_pDevMgrApi, node, pTree, KEYTIDE_DEVICE_TREE_SIZE);
}

tModelInfo* ModelByPid(ULONG ulPid) {
  return g_pDevMgrApi->DeviceFindModelInfo(nullptr, WndCompareModelPID, ulPid, nullptr);
}
tModelInfo* ModelBySubId(tDevice* pReceiver, ULONG ulSubId) {
  tModelInfo* pModel = g_pDevMgrApi->DeviceFindModelInfo(pReceiver, WndCompareModelSubID, ulSubId, nullptr);
  if (pModel == nullptr) g_pDevMgrApi->DeviceReportUnknown(4, ulSubId, nullptr);
  return pModel;
}

tDevice* CreateDevice(ULONG ulLockId, QD_DEVICETYPE type) {
  return g_pDevMgrApi->DeviceCreate(ulLockId, type, UMD_KEYTIDE, 0, 0, QD_USB, sizeof(KeytideDeviceInfo));
}
void StartDevice(tDevice* pDevice) {
  g_pDevMgrApi->DeviceStart(pDevice, 0, UMD_KEYTIDE, g_KeytideFunctionList, g_KeytideEventList);
}
void MarkActive(tDevice* pDevice) { pDevice->UMDPresent[UMD_KEYTIDE] = 1; }

// A walk over the module's devices for the first match (with a remove lock
// taken) or the last one (without).
struct Search {
  BOOL (*match)(tDevice* pDevice, const Search& s);
  DEVINST node;
  QD_DEVICETYPE type;
  HANDLE handle;
  const char* name;
  ULONG lockId;  // 0: the last match, no lock
  const char* lockFailure;
  tDevice* found;
};

tDevice* Find(Search* pSearch) {
  KeytideWalkDevices(
      [](tDevice* pDevice, void* p) -> BOOL {
        auto* s = static_cast<Search*>(p);
        if (KeytideInfo(pDevice) == nullptr || !s->match(pDevice, *s)) return TRUE;
        if (s->lockId == 0) {
          s->found = pDevice;
          return TRUE;
        }
        if (AcquireRemoveLock(UMD_KEYTIDE, s->lockId, pDevice))
          s->found = pDevice;
        else
          QD_TRACE("%s", s->lockFailure);
        return FALSE;
      },
      pSearch);
  return pSearch->found;
}

// Case is ignored: keyboards keep their interface path upper-cased, and
// the system's removal notices spell it as it does.
bool ContainsIgnoringCase(const char* sText, const char* sPart) {
  const size_t n = strlen(sPart), m = strlen(sText);
  if (n == 0 || n > m) return false;
  for (size_t i = 0; i + n <= m; ++i)
    if (_strnicmp(sText + i, sPart, n) == 0) return true;
  return false;
}

void RegisterReceiverStatus(tDevice* pReceiver, KeytideDeviceInfo* pInfo) {
  if (pInfo->hDeviceStatusChangeEvent != QD_INVALID_HANDLE_VALUE) return;
  QD_EVENT_REGISTRATION reg = {};
  reg.DUID = pReceiver->DUID;
  reg.EventType = QD_EVENT_RECEIVER_STATUS;
  reg.Param = 0;
  reg.UserData = pReceiver->ThisPos;
  reg.Flags = KEYTIDE_REGISTRATION_FLAGS;
  reg.Callback = reinterpret_cast<QD_EVENT_CALLBACK>(KeytideReceiverStatusChangeCallback);
  ULONG ulSize = 0;
  if (g_pDevMgrApi->DeviceRegisterEvent(pReceiver, &reg, &ulSize, nullptr) == QD_SUCCESS) {
    pInfo->hDeviceStatusChangeEvent = reg.hEventHandle;
    QD_TRACE("HIDKbdScanReceiver - Status Event:%08X.\n", static_cast<unsigned>(reg.hEventHandle));
  }
}

}  // namespace

BOOL HIDKbdRequestRecord(HANDLE hDevice, DWORD dwIoctl, USHORT usLength, USHORT usCommand, USHORT usIndex,
                         HIDKbdRequest* pRecord) {
  ZeroMemory(pRecord, sizeof *pRecord);
  pRecord->usLength = usLength;
  pRecord->usCommand = usCommand;
  pRecord->usDeviceIndex = usIndex;
  return KeytideDeviceIoControl(hDevice, dwIoctl, pRecord, sizeof *pRecord);
}

tDevice* HIDKbdFindDevice(DEVINST node, ULONG ulLockId) {
  Search s = {[](tDevice* d, const Search& x) -> BOOL { return KeytideInfo(d)->DeviceTree[0] == x.node; },
              node, QD_DEVICETYPE_GLOBAL, nullptr, nullptr, ulLockId,
              "HIDKbdFindDevice - Failed to Acquire Remove Lock.", nullptr};
  return node == 0 ? nullptr : Find(&s);
}

tDevice* HIDKbdFindSiblingOfType(DEVINST parent, QD_DEVICETYPE type, ULONG ulLockId) {
  Search s = {[](tDevice* d, const Search& x) -> BOOL {
                return d->DeviceType == x.type && KeytideInfo(d)->DeviceTree[1] == x.node;
              },
              parent, type, nullptr, nullptr, ulLockId, "HIDKbdFindSiblingOfType - Failed to Acquire Lock..\n",
              nullptr};
  return parent == 0 ? nullptr : Find(&s);
}

tDevice* HIDKbdFindParent(DEVINST node) {
  Search s = {[](tDevice* d, const Search& x) -> BOOL { return KeytideInfo(d)->DeviceTree[0] == x.node; },
              node, QD_DEVICETYPE_GLOBAL, nullptr, nullptr, 0, nullptr, nullptr};
  return node == 0 ? nullptr : Find(&s);
}

tDevice* HIDKbdFindHandle(HANDLE hHandle) {
  Search s = {[](tDevice* d, const Search& x) -> BOOL { return KeytideInfo(d)->hDevice == x.handle; },
              0, QD_DEVICETYPE_GLOBAL, hHandle, nullptr, 0, nullptr, nullptr};
  return hHandle == nullptr || hHandle == INVALID_HANDLE_VALUE ? nullptr : Find(&s);
}

tDevice* HIDKbdFindDeviceName(const char* sName) {
  Search s = {[](tDevice* d, const Search& x) -> BOOL {
                return ContainsIgnoringCase(KeytideInfo(d)->sInterfaceName, x.name);
              },
              0, QD_DEVICETYPE_GLOBAL, nullptr, sName, 0, nullptr, nullptr};
  return sName == nullptr ? nullptr : Find(&s);
}

BOOL HIDKbdProcessUSBDevice(HDEVINFO, PSP_DEVINFO_DATA pDevInfoData, PSP_DEVICE_INTERFACE_DETAIL_DATA_A pDetail,
                            PVOID) {
  tDevice* pReceiver = HIDKbdFindDevice(pDevInfoData->DevInst, LOCK_HIDKbdProcessUSBDevice);
  if (pReceiver == nullptr) {
    CHAR sPath[MAX_PATH];
    if (snprintf(sPath, sizeof sPath, "%s%s", pDetail->DevicePath, RECEIVER_OPEN_SUFFIX) >= static_cast<int>(sizeof sPath))
      return TRUE;
    HANDLE hDevice = OpenOverlapped(sPath);
    if (hDevice == INVALID_HANDLE_VALUE) {
      const DWORD dwError = GetLastError();
      QD_TRACE("HIDKbdProcessUSBDevice - CreateFile Failed: %d (0x%X).\n", static_cast<int>(dwError),
               static_cast<unsigned>(dwError));
      return TRUE;
    }
    HIDKbdRequest rec;
    tModelInfo* pModel = nullptr;
    ULONG ulPid = 0;
    if (HIDKbdRequestRecord(hDevice, KEYTIDE_IOCTL_901, 0, CMD_GET_VID_PID, 0, &rec)) {
      const ULONG ulVid = rec.Data[0] | rec.Data[1] << 8;
      ulPid = rec.Data[2] | rec.Data[3] << 8;
      QD_TRACE("HIDKbdProcessUSBDevice - VID %04X PID %04X.\n", static_cast<unsigned>(ulVid),
               static_cast<unsigned>(ulPid));
      pModel = ModelByPid(ulPid);
      if (pModel == nullptr) g_pDevMgrApi->DeviceReportUnknown(3, ulPid, nullptr);
    }
    if (pModel != nullptr) {
      pReceiver = CreateDevice(LOCK_HIDKbdProcessUSBDevice, QD_DEVICETYPE_RECEIVER);
      if (pReceiver != nullptr) {
        KeytideDeviceInit(pReceiver);
        KeytideDeviceInfo* pInfo = KeytideInfo(pReceiver);
        g_pDevMgrApi->DeviceSetModel(UMD_KEYTIDE, pReceiver, pModel);
        BuildTree(pDevInfoData->DevInst, pInfo->DeviceTree);
        pInfo->hDevice = hDevice;
        if (g_pMain == nullptr || !g_pMain->bClosing) {
          pInfo->hHandleChangeNotif = WndRegisterHandleChangeNotifications(g_pKeytide->hMainWindow, hDevice);
          QD_ASSERT(pInfo->hHandleChangeNotif != nullptr);
        }
        lstrcpynA(pInfo->sDevicePath, sPath, sizeof pInfo->sDevicePath);
        lstrcpynA(pInfo->sInterfaceName, pDetail->DevicePath, sizeof pInfo->sInterfaceName);
        pInfo->ulPID = ulPid;
      } else {
        QD_TRACE("HIDKbdProcessUSBDevice - Unable to create new receiver.\n");
      }
    }
    if (pReceiver == nullptr) {
      CloseHandle(hDevice);
      return TRUE;
    }
  }
  if (!pReceiver->bVisible) StartDevice(pReceiver);
  HIDKbdScanReceiver(pReceiver);
  MarkActive(pReceiver);
  ReleaseRemoveLock(UMD_KEYTIDE, LOCK_HIDKbdProcessUSBDevice, pReceiver);
  return TRUE;
}

BOOL HIDKbdProcessUSBFilter(HDEVINFO, PSP_DEVINFO_DATA pDevInfoData, PSP_DEVICE_INTERFACE_DETAIL_DATA_A pDetail,
                            PVOID) {
  tDevice* pKeyboard = HIDKbdFindDevice(pDevInfoData->DevInst, LOCK_HIDKbdProcessUSBFilter);
  bool bBind = false, bNew = false;
  DEVINST tree[KEYTIDE_DEVICE_TREE_SIZE] = {};
  if (pKeyboard == nullptr) {
    BuildTree(pDevInfoData->DevInst, tree);
    pKeyboard = HIDKbdFindSiblingOfType(tree[1], QD_DEVICETYPE_KEYBOARD, LOCK_HIDKbdProcessUSBFilter);
    if (pKeyboard != nullptr) {
      QD_TRACE("HIDKbdProcessUSBFilter - Found Hidden keyboard 0x%08X.\n", static_cast<unsigned>(pKeyboard->DUID));
      bBind = true;
    }
  }
  if (pKeyboard == nullptr || bBind) {
    CHAR sControl[MAX_PATH], sName[MAX_PATH];
    const char* sTail = strlen(pDetail->DevicePath) > FILTER_PATH_SKIP ? pDetail->DevicePath + FILTER_PATH_SKIP : "";
    snprintf(sControl, sizeof sControl, "%s%s", FILTER_CONTROL_PREFIX, sTail);
    CharUpperA(sControl);
    lstrcpynA(sName, pDetail->DevicePath, sizeof sName);
    CharUpperA(sName);
    QD_TRACE("HIDKbdOpenTccFltrDriver - PATH = '%s'.\n", sControl);
    HANDLE hDevice = OpenOverlapped(sControl);
    tModelInfo* pModel = nullptr;
    ULONG ulPid = 0;
    if (hDevice != INVALID_HANDLE_VALUE && KeytideDeviceIoControl(hDevice, KEYTIDE_IOCTL_903, &ulPid, sizeof ulPid)) {
      pModel = ModelByPid(ulPid);
      if (pModel == nullptr) g_pDevMgrApi->DeviceReportUnknown(3, ulPid, nullptr);
    }
    if (pModel == nullptr) CloseIfOpen(&hDevice);
    if (pModel != nullptr && pKeyboard == nullptr) {
      pKeyboard = CreateDevice(LOCK_HIDKbdProcessUSBFilter, QD_DEVICETYPE_KEYBOARD);
      if (pKeyboard == nullptr) {
        CloseIfOpen(&hDevice);
        return TRUE;
      }
      bBind = bNew = true;
    }
    if (pKeyboard == nullptr) return TRUE;
    // A hidden keyboard whose filter gave no model stays as it is.
    if (pModel == nullptr) {
      ReleaseRemoveLock(UMD_KEYTIDE, LOCK_HIDKbdProcessUSBFilter, pKeyboard);
      return TRUE;
    }
    KeytideDeviceInit(pKeyboard);
    KeytideDeviceInfo* pInfo = KeytideInfo(pKeyboard);
    pInfo->hDevice = hDevice;
    lstrcpynA(pInfo->sDevicePath, sControl, sizeof pInfo->sDevicePath);
    lstrcpynA(pInfo->sInterfaceName, sName, sizeof pInfo->sInterfaceName);
    memcpy(pInfo->DeviceTree, tree, sizeof tree);
    pInfo->ulPID = ulPid;
    if ((pModel->Model >> 24) == MODEL_TYPE_KEYBOARD) g_pDevMgrApi->DeviceSetModel(UMD_KEYTIDE, pKeyboard, pModel);
    QD_TRACE("HIDKbdProcessUSBFilter - PID %04X -> Model %08X.\n", static_cast<unsigned>(ulPid),
             static_cast<unsigned>(pKeyboard->Model));
  }
  KeytideDeviceInfo* pInfo = KeytideInfo(pKeyboard);
  MarkActive(pKeyboard);
  tDevice* pReceiver = HIDKbdFindSiblingOfType(pInfo->DeviceTree[1], QD_DEVICETYPE_RECEIVER, LOCK_HIDKbdProcessUSBFilter);
  if (pReceiver != nullptr) {
    if (bNew) g_pDevMgrApi->DeviceSetRelationship(UMD_KEYTIDE, pKeyboard, pReceiver->DUID, DEVICE_RELATION_PARENT);
    const ULONG ulSubId = KeytideInfo(pReceiver)->ulSubId;
    if (ulSubId != 0) {
      QD_TRACE("HIDKbdProcessUSBFilter - Found matching receiver with SubDeviceID : %04X.\n",
               static_cast<unsigned>(ulSubId));
      if (tModelInfo* pModel = ModelBySubId(pReceiver, ulSubId)) {
        g_pDevMgrApi->DeviceSetModel(UMD_KEYTIDE, pKeyboard, pModel);
        StartDevice(pKeyboard);
      }
    } else {
      QD_TRACE("HIDKbdProcessUSBFilter - Receiver with no keyboard. HIDDEN KEYBOARD.\n");
    }
    ReleaseRemoveLock(UMD_KEYTIDE, LOCK_HIDKbdProcessUSBFilter, pReceiver);
  } else {
    QD_TRACE("HIDKbdProcessUSBFilter - Corded keyboard or the receiver is not known yet.\n");
    StartDevice(pKeyboard);
  }
  ReleaseRemoveLock(UMD_KEYTIDE, LOCK_HIDKbdProcessUSBFilter, pKeyboard);
  return TRUE;
}

BOOL HIDKbdProcessHID(HDEVINFO, PSP_DEVINFO_DATA pDevInfoData, PSP_DEVICE_INTERFACE_DETAIL_DATA_A pDetail, PVOID) {
  DEVINST tree[KEYTIDE_DEVICE_TREE_SIZE];
  BuildTree(pDevInfoData->DevInst, tree);
  tDevice* pKeyboard = HIDKbdFindParent(tree[1]);
  if (pKeyboard == nullptr || pKeyboard->DeviceType != QD_DEVICETYPE_KEYBOARD) {
    QD_TRACE("HIDKbdProcessHID - Device NOT related to any of our devices.\n");
    return TRUE;
  }
  KeytideDeviceInfo* pInfo = KeytideInfo(pKeyboard);
  if (pInfo->pPreparsedData != nullptr) {
    QD_TRACE("HIDKbdProcessHID - Device ALREADY has the preparsed data.\n");
    return TRUE;
  }
  HANDLE hHid = OpenOverlapped(pDetail->DevicePath);
  if (hHid == INVALID_HANDLE_VALUE) {
    QD_TRACE("HIDKbdProcessHID - Device Handle could not be open %d.\n", static_cast<int>(GetLastError()));
    return TRUE;
  }
  const DevMgrApi* api = g_pDevMgrApi;
  PHIDP_PREPARSED_DATA pData = nullptr;
  bool bKept = false;
  if (api->pHidD_GetPreparsedData != nullptr && api->pHidD_GetPreparsedData(hHid, &pData) && pData != nullptr) {
    HIDP_CAPS caps = {};
    if (api->pHidP_GetCaps != nullptr && api->pHidP_GetCaps(pData, &caps) == HIDP_STATUS_SUCCESS &&
        caps.UsagePage == 0x0C && caps.Usage == 1 && caps.NumberInputButtonCaps != 0 &&
        api->pHidP_GetButtonCaps != nullptr) {
      USHORT count = caps.NumberInputButtonCaps;
      auto* pCaps = static_cast<HIDP_BUTTON_CAPS*>(HeapAlloc(g_hHeap, HEAP_ZERO_MEMORY, sizeof(HIDP_BUTTON_CAPS) * count));
      if (pCaps != nullptr) {
        if (api->pHidP_GetButtonCaps(HidP_Input, pCaps, &count, pData) == HIDP_STATUS_SUCCESS && count >= 1) {
          pInfo->pPreparsedData = pData;
          pInfo->ReportId = pCaps[0].ReportID;
          pInfo->ulReportLength = caps.InputReportByteLength;
          bKept = true;
          QD_TRACE("HIDKbdProcessHID - PreParsedData @0x%08X - RawReport ID %02X - Length %d.\n",
                   static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(pData)), pInfo->ReportId,
                   static_cast<int>(pInfo->ulReportLength));
        }
        HeapFree(g_hHeap, 0, pCaps);
      }
    }
    if (!bKept && api->pHidD_FreePreparsedData != nullptr) api->pHidD_FreePreparsedData(pData);
  }
  CloseHandle(hHid);
  return TRUE;
}

BOOL HIDKbdScanReceiver(tDevice* pReceiver) {
  KeytideDeviceInfo* pRcv = KeytideInfo(pReceiver);
  if (pRcv == nullptr) return FALSE;
  // Read into locals and stored once: the receiver's thread and the device
  // functions use the id meanwhile.
  ULONG ulId = 0, ulSubId = 0;
  HIDKbdRequest rec;
  if (HIDKbdRequestRecord(pRcv->hDevice, KEYTIDE_IOCTL_901, 0, CMD_GET_VID_PID, 0, &rec))
    QD_TRACE("HIDKbdScanReceiver - VID %04X PID %04X.\n", static_cast<unsigned>(rec.Data[0] | rec.Data[1] << 8),
             static_cast<unsigned>(rec.Data[2] | rec.Data[3] << 8));
  else
    QD_TRACE("HIDKbdScanReceiver - Unable to read VID PID.\n");
  if (HIDKbdRequestRecord(pRcv->hDevice, KEYTIDE_IOCTL_903, 0, CMD_GET_DEVICE_ID, 0, &rec)) {
    ulId = rec.Data[0];
    QD_TRACE("HIDKbdScanReceiver - DeviceID : %04X.\n", static_cast<unsigned>(ulId));
  } else {
    QD_TRACE("HIDKbdScanReceiver - Unable to get the device ID.\n");
  }
  if (ulId != 0 &&
      HIDKbdRequestRecord(pRcv->hDevice, KEYTIDE_IOCTL_903, 0, CMD_GET_SUB_DEVICE_ID, static_cast<USHORT>(ulId), &rec)) {
    ulSubId = rec.Data[0] | rec.Data[1] << 8;
    QD_TRACE("HIDKbdScanReceiver - SubDeviceID : d%d, 0x%04X.\n", static_cast<int>(ulSubId),
             static_cast<unsigned>(ulSubId));
  }
  pRcv->ulId = ulId;
  pRcv->ulSubId = ulSubId;
  tModelInfo* pModel = pRcv->ulSubId != 0 ? ModelBySubId(pReceiver, pRcv->ulSubId) : nullptr;
  tDevice* pKeyboard = HIDKbdFindSiblingOfType(pRcv->DeviceTree[1], QD_DEVICETYPE_KEYBOARD, LOCK_HIDKbdScanReceiver);
  BOOL bShow = FALSE, bCreated = FALSE;
  const char* sName = pModel && pModel->sName ? pModel->sName : "";
  if (pKeyboard != nullptr && pModel != nullptr && pKeyboard->Model == pModel->Model) {
    if (pKeyboard->bVisible)
      QD_TRACE("HIDKbdScanReceiver - VISIBLE Model '%s' - DUID %08X.\n", sName, static_cast<unsigned>(pKeyboard->DUID));
    else
      QD_TRACE("HIDKbdScanReceiver - INVISIBLE Model '%s'- DUID %08X .\n", sName,
               static_cast<unsigned>(pKeyboard->DUID));
    bShow = pKeyboard->bVisible;
  } else if (pKeyboard != nullptr && pModel != nullptr) {
    QD_TRACE("HIDKbdScanReceiver - SWITCHING Model '%s' 0x%08X->0x%08X.\n", sName,
             static_cast<unsigned>(pKeyboard->Model), static_cast<unsigned>(pModel->Model));
    tDevice* pOld = pKeyboard;
    // The old keyboard's thread reads on the handle that moves: it ends first.
    KeytideStopNotificationThread(pOld);
    const KeytideDeviceInfo old = *KeytideInfo(pOld);
    // The old keyboard's link key is of its own link: it goes with it.
    LinkKeyRelease(&KeytideInfo(pOld)->pLinkKey);
    bShow = pOld->bVisible;
    pKeyboard = CreateDevice(LOCK_HIDKbdScanReceiver, QD_DEVICETYPE_KEYBOARD);
    if (pKeyboard != nullptr) {
      KeytideDeviceInit(pKeyboard);
      KeytideDeviceInfo* pNew = KeytideInfo(pKeyboard);
      pNew->hDevice = old.hDevice;
      pNew->hDeviceStatusChangeEvent = old.hDeviceStatusChangeEvent;
      memcpy(pNew->sDevicePath, old.sDevicePath, sizeof pNew->sDevicePath);
      memcpy(pNew->sInterfaceName, old.sInterfaceName, sizeof pNew->sInterfaceName);
      pNew->pPreparsedData = old.pPreparsedData;
      pNew->ReportId = old.ReportId;
      pNew->ulReportLength = old.ulReportLength;
      memcpy(pNew->DeviceTree, old.DeviceTree, sizeof pNew->DeviceTree);
      g_pDevMgrApi->DeviceSetModel(UMD_KEYTIDE, pKeyboard, pModel);
      g_pDevMgrApi->DeviceSetRelationship(UMD_KEYTIDE, pKeyboard, pReceiver->DUID, DEVICE_RELATION_PARENT);
      g_pDevMgrApi->DeviceRemove(LOCK_HIDKbdScanReceiver, UMD_KEYTIDE, pOld,
                                 DEVICE_REMOVE_UNREGISTER_EVENTS | DEVICE_REMOVE_NO_CLEANUP);
    } else {
      // Nothing took over the handle and the parsing data: the old record
      // goes with its clean-up.
      g_pDevMgrApi->DeviceRemove(LOCK_HIDKbdScanReceiver, UMD_KEYTIDE, pOld, DEVICE_REMOVE_UNREGISTER_EVENTS);
    }
  } else if (pKeyboard != nullptr) {
    QD_TRACE("HIDKbdScanReceiver - REMOVING Model '%s'- DUID %08X.\n", pKeyboard->sModelName,
             static_cast<unsigned>(pKeyboard->DUID));
    g_pDevMgrApi->DeviceRemove(LOCK_HIDKbdScanReceiver, UMD_KEYTIDE, pKeyboard, DEVICE_REMOVE_UNREGISTER_EVENTS);
    pKeyboard = nullptr;
  } else if (pModel != nullptr) {
    pKeyboard = CreateDevice(LOCK_HIDKbdScanReceiver, QD_DEVICETYPE_KEYBOARD);
    if (pKeyboard != nullptr) {
      KeytideDeviceInit(pKeyboard);
      g_pDevMgrApi->DeviceSetModel(UMD_KEYTIDE, pKeyboard, pModel);
      memcpy(KeytideInfo(pKeyboard)->DeviceTree, pRcv->DeviceTree, sizeof pRcv->DeviceTree);
      g_pDevMgrApi->DeviceSetRelationship(UMD_KEYTIDE, pKeyboard, pReceiver->DUID, DEVICE_RELATION_PARENT);
      MarkActive(pKeyboard);
      bCreated = TRUE;
    }
  }
  if (pKeyboard != nullptr && pModel != nullptr) {
    QD_TRACE("HIDKbdScanReceiver - Finalizing keyboard Init. bShowState:%d.\n", bShow ? 1 : 0);
    MarkActive(pKeyboard);
    if (bShow) StartDevice(pKeyboard);
  }
  RegisterReceiverStatus(pReceiver, pRcv);
  if (pKeyboard != nullptr) ReleaseRemoveLock(UMD_KEYTIDE, LOCK_HIDKbdScanReceiver, pKeyboard);
  QD_TRACE("HIDKbdScanReceiver - Exit - (bDeviceCreated:%d).\n", bCreated ? 1 : 0);
  return bCreated;
}

QD_STATUS HIDKbdGetSecuredState(tDevice* pKeyboard, tDevice* pReceiver, void* pIo) {
  QD_STATUS status = QD_IOCONTROL_ERROR;
  HIDKbdRequest rec;
  if (HIDKbdRequestRecord(KeytideInfo(pReceiver)->hDevice, KEYTIDE_IOCTL_901, 8, CMD_GET_SECURED, 0, &rec)) {
    const ULONG bSecured = rec.Data[0], bValid = rec.Data[1];
    QD_TRACE("HIDKbdGetSecuredState - bValid:%d - bSecured:%d - bRequest:%d.\n", static_cast<int>(bValid),
             static_cast<int>(bSecured), static_cast<int>(pKeyboard->kdb.bSecureRequest));
    if (bValid != 0) {
      static_cast<ULONG*>(pIo)[2] = bSecured;
      static_cast<ULONG*>(pIo)[1] = pKeyboard->kdb.bSecureRequest;
      status = QD_SUCCESS;
    } else {
      status = QD_UNSUCCESSFULL;
    }
  } else {
    QD_TRACE("HIDKbdGetSecuredState - IOCTL Failed. %d.\n", static_cast<int>(GetLastError()));
  }
  QD_TRACE("HIDKbdGetSecuredState - Exit %08X.\n", static_cast<unsigned>(status));
  return status;
}

QD_STATUS HIDKbdGetBatteryStatus(tDevice*, tDevice* pReceiver, void* pIo) {
  QD_STATUS status = QD_IOCONTROL_ERROR;
  KeytideDeviceInfo* pRcv = KeytideInfo(pReceiver);
  HIDKbdRequest rec;
  if (HIDKbdRequestRecord(pRcv->hDevice, KEYTIDE_IOCTL_903, 8, CMD_GET_BATTERY, static_cast<USHORT>(pRcv->ulId), &rec)) {
    QD_TRACE("HIDKbdGetBatteryStatus - Battery : %d.\n", rec.Data[0]);
    static_cast<ULONG*>(pIo)[2] = rec.Data[0];
    static_cast<ULONG*>(pIo)[1] = 0;
    status = QD_SUCCESS;
  } else {
    QD_TRACE("HIDKbdGetBatteryStatus - IOCTL Failed. %d.\n", static_cast<int>(GetLastError()));
  }
  QD_TRACE("HIDKbdGetBatteryStatus - Exit %08X.\n", static_cast<unsigned>(status));
  return status;
}

QD_STATUS HIDKbdGetChannel(tDevice* pKeyboard, tDevice* pReceiver, void* pIo) {
  QD_STATUS status = QD_IOCONTROL_ERROR;
  KeytideDeviceInfo* pRcv = KeytideInfo(pReceiver);
  HIDKbdRequest rec;
  if (HIDKbdRequestRecord(pRcv->hDevice, KEYTIDE_IOCTL_903, 8, CMD_GET_CHANNEL, static_cast<USHORT>(pRcv->ulId), &rec)) {
    QD_TRACE("HIDKbdGetChannel - Channel : %d.\n", rec.Data[0]);
    static_cast<ULONG*>(pIo)[1] = rec.Data[0];
    for (tDevice* p : {pKeyboard, pReceiver}) {
      p->ulChannel = rec.Data[0];
      p->dwDataValidFlags |= 1;
    }
    status = QD_SUCCESS;
  } else {
    QD_TRACE("HIDKbdGetChannel - IOCTL Failed. %d.\n", static_cast<int>(GetLastError()));
  }
  QD_TRACE("HIDKbdGetChannel - Exit %08X.\n", static_cast<unsigned>(status));
  return status;
}

// The index is the receiver's id, as for the channel and battery queries
// of the same paired keyboard (the keyboard's own id stays 0).
QD_STATUS HIDKbdSetChannel(tDevice* pKeyboard, tDevice* pReceiver, void* pIo) {
  QD_STATUS status = QD_IOCONTROL_ERROR;
  KeytideDeviceInfo* pRcv = KeytideInfo(pReceiver);
  const ULONG ulChannel = static_cast<ULONG*>(pIo)[1];
  HIDKbdRequest rec;
  ZeroMemory(&rec, sizeof rec);
  rec.usLength = 8;
  rec.usCommand = CMD_SET_CHANNEL;
  rec.usDeviceIndex = static_cast<USHORT>(pRcv->ulId);
  rec.Data[0] = static_cast<BYTE>(ulChannel);
  if (KeytideDeviceIoControl(pRcv->hDevice, KEYTIDE_IOCTL_902, &rec, sizeof rec)) {
    QD_TRACE("HIDKbdSetChannel - Channel : %d.\n", static_cast<int>(ulChannel));
    pKeyboard->ulChannel = ulChannel;
    pKeyboard->dwDataValidFlags |= 1;
    status = QD_SUCCESS;
  } else {
    QD_TRACE("HIDKbdSetChannel - IOCTL Failed. %d.\n", static_cast<int>(GetLastError()));
  }
  QD_TRACE("HIDKbdSetChannel - Exit %08X.\n", static_cast<unsigned>(status));
  return status;
}

// The key goes to the keyboard's store with its terminating zero counted,
// 17 bytes; the request record that carried it is wiped.
QD_STATUS HIDKbdGetCryptoKey(tDevice* pReceiver, tDevice* pKeyboard, BYTE* pCopy, ULONG* pLength) {
  QD_STATUS status = QD_IOCONTROL_ERROR;
  *pLength = 0;
  HIDKbdRequest rec;
  if (HIDKbdRequestRecord(KeytideInfo(pReceiver)->hDevice, KEYTIDE_IOCTL_906, 22, CMD_GET_CRYPTO_KEY, 0, &rec)) {
    BYTE key[CRYPTO_KEY_BYTES + 1] = {};
    CopyMemory(key, rec.Data, CRYPTO_KEY_BYTES);
    *pLength = LinkKeyKeep(&KeytideInfo(pKeyboard)->pLinkKey, key, sizeof key, pCopy);
    SecureZeroMemory(key, sizeof key);
    if (*pLength != 0) status = QD_SUCCESS;
  } else {
    QD_TRACE("HIDKbdGetCryptoKey - IOCTL Failed. %d.\n", static_cast<int>(GetLastError()));
  }
  SecureZeroMemory(&rec, sizeof rec);
  QD_TRACE("HIDKbdGetCryptoKey - Exit %08X.\n", static_cast<unsigned>(status));
  return status;
}
