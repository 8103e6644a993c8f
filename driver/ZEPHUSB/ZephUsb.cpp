// The USB filter module over the filter-module manager: start-up, module
// control, the device start (a receiver's notification, scan and status
// reporting), the status registrations with the notification records they
// arm, and the exports.
#include <cstring>

#include "DbgTrace.h"
#include "DrvEventRecords.h"
#include "DrvMainData.h"
#include "DrvShared.h"
#include "LinkKeyStore.h"
#include "QdApi.h"
#include "QdCapabilities.h"
#include "QdDevice.h"
#include "QdFunctions.h"
#include "QdGuids.h"
#include "SynchMgr.h"
#include "UmdContract.h"
#include "UsbModule.h"

DevMgrApi* g_pDevMgrApi = nullptr;
tMainShare* g_pMainShare = nullptr;
tMainData* g_pMain = nullptr;

namespace {

HANDLE g_hHeap = nullptr;

constexpr DWORD USB_TRACE_MASK = 0x400000;
constexpr ULONG QD_CAP_USBCFG = 43;
constexpr ULONG kFLockKeyDown = 0x01090040;
constexpr ULONG kOwnKeyFlags = QD_EVENT_FLAG_CALLBACK | QD_EVENT_FLAG_NON_MASKABLE | QD_EVENT_FLAG_ENABLED;

const ULONG kFunctions[] = {QD_GET_KBD_SECURED_STATE,
                            QD_GET_KBD_CRYPTO_KEY,
                            QD_SET_RCV_FLOCK_STATE,
                            QD_GET_RCV_FLOCK_STATE,
                            QD_SET_KBD_FLOCK_STATE,
                            QD_GET_KBD_FLOCK_STATE,
                            QD_SET_KBD_SWHEELACC_STATE,
                            QD_GET_KBD_SWHEELACC_STATE,
                            QD_GET_BATTERY_STATUS,
                            QD_SET_POWER_STATUS,
                            QD_GET_MOUSE_KEEN_SCROLL,
                            QD_GET_MOUSE_RES_CHANGE_BTN,
                            QD_SET_MOUSE_KEEN_SCROLL,
                            QD_SET_MOUSE_RES_CHANGE_BTN,
                            QD_GET_MOUSE_SENSOR_RESOLUTION,
                            QD_SET_MOUSE_SENSOR_RESOLUTION,
                            QD_SET_RCV_LOCK_STATE,
                            QD_GET_DEVICE_DETAILS,
                            QD_DEVICE_WRITE,
                            QD_LAST_FUNCTION};
const ULONG kEvents[] = {QD_EVENT_MOUSE_STATUS, QD_EVENT_KEYBOARD_STATUS, QD_EVENT_RECEIVER_STATUS,
                         QD_LAST_FUNCTION};

// The status notification's record by USB configuration and interface:
// offsets 4, 8 and 9, and the monitored five-byte read at 40.
struct tStatusRecord {
  ULONG ulParam4;
  BYTE b8, b9;
  BYTE Request[8];
};
struct tConfiguration {
  ULONG ulInterfaces;
  tStatusRecord Interface[2];
};
const tConfiguration kConfigurations[] = {
    {1, {{5, 0x10, 0x05, {0xC0, 0x09, 0x02, 0x00, 0x00, 0x00, 0x05, 0x00}}, {}}},
    {2,
     {{5, 0x00, 0x01, {0xC0, 0x09, 0x02, 0x00, 0x00, 0x00, 0x05, 0x00}},
      {0x15, 0x01, 0x05, {0xC0, 0x09, 0x02, 0x01, 0x00, 0x01, 0x05, 0x00}}}},
    {2,
     {{5, 0x00, 0x01, {0xC0, 0x09, 0x02, 0x00, 0x00, 0x00, 0x05, 0x00}},
      {0x15, 0x01, 0x06, {0xC0, 0x09, 0x02, 0x01, 0x00, 0x01, 0x05, 0x00}}}},
    {1, {{5, 0x00, 0x04, {0xC0, 0x09, 0x02, 0x00, 0x00, 0x00, 0x05, 0x00}}, {}}},
};
const BYTE kSecondRequest[8] = {0xC0, 0x02, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00};

// Offsets in USB_NOTIFICATION.
constexpr size_t kAt4 = 4, kAt8 = 8, kAt9 = 9, kAtFF = 16, kAtRequest = 40, kAtSecond = 48;

void Put(USB_NOTIFICATION* p, size_t at, const void* src, size_t n) {
  memcpy(reinterpret_cast<BYTE*>(p) + at, src, n);
}

USB_NOTIFICATION FLockRecord() {
  USB_NOTIFICATION r = {};
  r.ulId = ID_EVENT_MONITOR_BIT_2;
  const ULONG two = 2;
  Put(&r, kAt4, &two, 4);
  reinterpret_cast<BYTE*>(&r)[kAt9] = 1;
  memset(reinterpret_cast<BYTE*>(&r) + kAtFF, 0xFF, 8);
  reinterpret_cast<BYTE*>(&r)[kAtRequest] = 0x10;
  return r;
}

BOOL UsbUmdCallbackDeviceInit(tDevice* pDevice, void*, tModelInfo* pModel) {
  if (pDevice == nullptr) {
    QD_ASSERT(pDevice);
    return FALSE;
  }
  g_pDevMgrApi->DeviceSetModel(UMD_USBFILT, pDevice, pModel);
  if (USBDEVINFO* pInfo = UsbInfo(pDevice)) {
    pInfo->hFLockKeyEvent = QD_INVALID_HANDLE_VALUE;
    pInfo->ulRetryCount = 0;
  }
  return TRUE;
}

BOOL UsbUmdCallbackDeviceStart(tDevice* pDevice) {
  const ULONG ulResult = g_pDevMgrApi->DeviceStart(pDevice, 0, UMD_USBFILT, kFunctions, kEvents);
  if (ulResult != 0 && pDevice->DeviceType == QD_DEVICETYPE_RECEIVER) {
    UsbGetPendingStatusReport(pDevice, ID_EVENT_MONITOR_BIT);
    UsbReceiverScan(pDevice);
    const QD_STATUS status = UsbSetStatusReporting(pDevice, 1);
    if (status != QD_SUCCESS)
      QD_TRACE("UsbReceiverScan - Kbd_Set_Status_Reporting cmd failed for 0x%x.\n", static_cast<unsigned>(status));
  }
  return ulResult;
}

UmdDevInfo* UsbUmdCallbackGetDevInfo(tDevice* pDevice) {
  USBDEVINFO* pInfo = UsbInfo(pDevice);
  return pInfo ? &pInfo->umd : nullptr;
}

// The software events of a hardware event, counted under its list mutex.
ULONG CountRegistrations(tHWEvent* pHWEvent) {
  if (!CriticalRegionEnter(pHWEvent->hEventListMutex, nullptr)) {
    QD_ERROR("Failed to get mutex.\n");
    return 0;
  }
  ULONG n = 0;
  CSWEventList* pList = pHWEvent->pSWEventList;
  for (tSWEvent* p = CSWEventList::GetHead(pList); p != nullptr; p = CSWEventList::GetNext(pList, p)) ++n;
  CriticalRegionLeave(pHWEvent->hEventListMutex);
  return n;
}

// The first keyboard-status registration of a corded keyboard registers its
// F-Lock key in place of the F-Lock notification.
QD_STATUS UsbGetFLockReport(tDevice* pDevice) {
  USBDEVINFO* pInfo = UsbInfo(pDevice);
  if (pDevice->DeviceType == QD_DEVICETYPE_KEYBOARD && pDevice->ParentDevice == QD_INVALID_DUID_VALUE &&
      pInfo->hFLockKeyEvent == QD_INVALID_HANDLE_VALUE) {
    QD_TRACE("Corded Keyboard : Use FLock Key to simulate status event.");
    QD_EVENT_REGISTRATION reg = {};
    reg.DUID = pDevice->DUID;
    reg.EventType = QD_EVENT_KEYBOARD_KEY;
    reg.Param = kFLockKeyDown;
    reg.Flags = kOwnKeyFlags;
    reg.Callback = UsbFLockKeyCallback;
    ULONG ulSize = 0;
    const QD_STATUS status = g_pDevMgrApi->DeviceRegisterEvent(pDevice, &reg, &ulSize, nullptr);
    if (status == QD_SUCCESS) {
      pInfo->hFLockKeyEvent = reg.hEventHandle;
      QD_TRACE("FLock Key event handle : 0x%X", static_cast<unsigned>(reg.hEventHandle));
    } else {
      QD_WARN("the F-Lock key registration of '%s' failed: 0x%X\n", DbgDeviceName(pDevice),
              static_cast<unsigned>(status));
    }
    return status;
  }
  const USB_NOTIFICATION record = FLockRecord();
  return UsbSendRawPdoRegisterIoctl(pDevice, &record);
}

}  // namespace

UmdModuleFrame g_UsbFrame = {"Usb",
                             UMD_USBFILT,
                             "USB",
                             sizeof(USBDEVINFO),
                             &GUID_INTERFACE_RAWPDO_TUSBFILT,
                             "ZEPHUSB_MainWindow",
                             QD_DEVICETYPE_GLOBAL,
                             UsbUmdCallbackDeviceInit,
                             UsbUmdCallbackDeviceStart,
                             UsbUmdCallbackGetDevInfo,
                             UsbUmdCallbackProcessEvent};

USBDEVINFO* UsbInfo(tDevice* pDevice) {
  return pDevice ? static_cast<USBDEVINFO*>(pDevice->pUMDinfo[UMD_USBFILT]) : nullptr;
}
const ULONG* UsbFunctionList() { return kFunctions; }
const ULONG* UsbEventList() { return kEvents; }
ULONG UsbStatusParam(ULONG id, ULONG state) { return (state & 0xFFFF) << 16 | (id & 0xFFFF); }

QD_STATUS UsbSendRawPdoExecuteIoctl(tDevice* pDevice, const USB_VENDOR_REQUEST* pRequest, void* pOut,
                                    ULONG ulOutSize) {
  if (pRequest->ulCommandType != ID_COMMAND_VENDOR) return QD_SUCCESS;
  return UmdSendIoctl(g_UsbFrame.pUmdGlobal, pDevice, IOCTL_RAWPDO_EXECUTE, pRequest, sizeof *pRequest, pOut,
                      ulOutSize, nullptr);
}

QD_STATUS UsbSendRawPdoRegisterIoctl(tDevice* pDevice, const USB_NOTIFICATION* pRecord) {
  if (pRecord->ulId != ID_EVENT_MONITOR_BIT && pRecord->ulId != ID_EVENT_MONITOR_BIT_2 &&
      pRecord->ulId != ID_EVENT_UNDEFINED_KEYPRESS)
    return QD_SUCCESS;
  BYTE out[8] = {};
  return UmdSendIoctl(g_UsbFrame.pUmdGlobal, pDevice, IOCTL_RAWPDO_REGISTER, pRecord, sizeof *pRecord, out,
                      sizeof out, nullptr);
}

QD_STATUS UsbGetPendingStatusReport(tDevice* pDevice, ULONG id) {
  const ULONG ulConfig = g_pDevMgrApi->DeviceGetCapability(pDevice, QD_CAP_USBCFG, QD_CAP_PARENT) & 0xFF;
  if (ulConfig >= sizeof kConfigurations / sizeof kConfigurations[0]) {
    QD_ASSERT(!"USB configuration index");
    QD_TRACE("UsbGetPendingStatusReport - USB config index out of range : %d.\n", static_cast<int>(ulConfig));
    return QD_INTERNAL_ERROR;
  }
  const tConfiguration& c = kConfigurations[ulConfig];
  USBDEVINFO* pInfo = UsbInfo(pDevice);
  const ULONG ulInterface = pInfo ? pInfo->umd.ucInterface : 0;
  if (ulInterface >= c.ulInterfaces) {
    QD_ASSERT(!"USB interface");
    QD_TRACE("UsbGetPendingStatusReport - USB Inteface out of range : %d.\n", static_cast<int>(ulInterface));
    return QD_INTERNAL_ERROR;
  }
  const tStatusRecord& s = c.Interface[ulInterface];
  USB_NOTIFICATION r = {};
  r.ulId = id;
  Put(&r, kAt4, &s.ulParam4, 4);
  reinterpret_cast<BYTE*>(&r)[kAt8] = s.b8;
  reinterpret_cast<BYTE*>(&r)[kAt9] = s.b9;
  memset(reinterpret_cast<BYTE*>(&r) + kAtFF, 0xFF, 8);
  Put(&r, kAtRequest, s.Request, 8);
  Put(&r, kAtSecond, kSecondRequest, 8);
  return UsbSendRawPdoRegisterIoctl(pDevice, &r);
}

#define USB_EXPORT extern "C" __declspec(dllexport)

BOOL UsbProcessAttach() {
  return UmdFrameProcessAttach("ZEPHUSB", USB_TRACE_MASK, &g_hHeap);
}

BOOL UsbProcessDetach() {
  DbgUninitialize();
  return TRUE;
}

USB_EXPORT BOOL UsbMainInit(DevMgrApi* pApi, ULONG_PTR, ULONG_PTR) {
  const BOOL bStarted = UmdFrameMainInit(&g_UsbFrame, pApi);
  g_pDevMgrApi = g_UsbFrame.pDevMgrApi;
  g_pMainShare = g_UsbFrame.pMainShare;
  g_pMain = g_UsbFrame.pMain;
  return bStarted;
}

USB_EXPORT BOOL UsbMainExit(ULONG_PTR, ULONG_PTR) { return UmdFrameMainExit(&g_UsbFrame); }

USB_EXPORT QD_STATUS UsbRegisterEvent(tDevice* pDevice, tHWEvent* pHWEvent, ULONG_PTR) {
  QD_ASSERT(IsRemoveLockOwned(UMD_USBFILT, pDevice));
  QD_ASSERT(pHWEvent && (pHWEvent->EventUMDFlag & (1u << UMD_USBFILT)));
  USBDEVINFO* pInfo = UsbInfo(pDevice);
  if (pHWEvent == nullptr || pInfo == nullptr) return QD_INVALID_EVENT;
  const ULONG ulCount = CountRegistrations(pHWEvent);
  QD_STATUS status = QD_SUCCESS;
  switch (pHWEvent->EventType) {
    case QD_EVENT_MOUSE_BUTTON:
      return QD_FORWARD_TO_ANOTHER_UMD;
    case QD_EVENT_MOUSE_MOVE:
    case QD_EVENT_MOUSE_WHEEL:
      QD_TRACE("UsbRegisterEvent - (%08X) Forward To Slave.\n", static_cast<unsigned>(pHWEvent->EventType));
      return QD_FORWARD_TO_ANOTHER_UMD;
    case QD_EVENT_KEYBOARD_STATUS:
      status = UsbGetFLockReport(pDevice);
      if (status != QD_SUCCESS) return status;
      if (g_pDevMgrApi->DeviceGetCapability(pDevice, QD_CAP_SECL, QD_CAP_AND) != 0) {
        status = UsbGetPendingStatusReport(pDevice, ID_EVENT_UNDEFINED_KEYPRESS);
        if (status != QD_SUCCESS) return status;
      }
      [[fallthrough]];
    case QD_EVENT_MOUSE_STATUS:
    case QD_EVENT_RECEIVER_STATUS:
      status = UsbGetPendingStatusReport(pDevice, ID_EVENT_MONITOR_BIT);
      if (status != QD_SUCCESS) return status;
      pInfo->pStatusHWEvent = ulCount > 0 ? pHWEvent : nullptr;
      return QD_SUCCESS;
    default:
      QD_TRACE("UsbRegisterEvent - Unsupported HW event type 0x%08X\n", static_cast<unsigned>(pHWEvent->EventType));
      QD_ASSERT(!"status event");
      return QD_INVALID_EVENT;
  }
}

USB_EXPORT QD_STATUS UsbUnregisterEvent(tDevice* pDevice, tHWEvent* pHWEvent, ULONG_PTR) {
  QD_ASSERT(pDevice == nullptr || !pDevice->bStarted || IsRemoveLockOwned(UMD_USBFILT, pDevice));
  if (IsRemovalPending(UMD_USBFILT, pDevice)) return QD_DEVICE_REMOVAL;
  return UsbRegisterEvent(pDevice, pHWEvent, 0);
}

USB_EXPORT BOOL UsbControl(ULONG code, void* pData, ULONG_PTR, ULONG_PTR) {
  return UmdFrameControl(&g_UsbFrame, code, pData, UsbUnregisterEvent, UsbRegisterEvent, UsbResume);
}

USB_EXPORT BOOL UsbEvaluateEventCompatibility(tDevice* pDevice, QD_EVENT_REGISTRATION* pRegistration,
                                              tHWEvent* pHWEvent, ULONG_PTR) {
  QD_ASSERT(IsRemoveLockOwned(UMD_USBFILT, pDevice));
  return UmdFrameEventCompatible(&g_UsbFrame, pDevice, pRegistration, pHWEvent);
}

USB_EXPORT QD_STATUS UsbDeviceControl(tDevice* pDevice, ULONG function, void* pData, ULONG* pReturnedSize,
                                      ULONG /*phase*/, void* /*reserved*/) {
  QD_ASSERT(pReturnedSize != nullptr);
  ULONG returned = 0;
  QD_STATUS status;
  if (!UmdFrameCommonFunction(&g_UsbFrame, pDevice, function, pData, &status))
    status = UsbDispatchFunction(pDevice, function, pData, &returned);
  if (pReturnedSize != nullptr) *pReturnedSize = returned;
  return status;
}

USB_EXPORT BOOL UsbDeviceCleanup(tDevice* pDevice, DWORD, ULONG_PTR) {
  if (USBDEVINFO* pInfo = UsbInfo(pDevice)) LinkKeyRelease(&pInfo->pLinkKey);
  UmdDeviceCleanup(g_UsbFrame.pUmdGlobal, pDevice);
  return TRUE;
}
