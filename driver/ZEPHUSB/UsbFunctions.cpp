// The USB filter module's device functions (vendor requests for smart
// scroll, sensor resolution, F-Lock, the receiver lock and a raw request;
// the link key's one fetch) and the re-application of recorded settings
// after a resume, with its retries.
#include <cstdlib>
#include <cstring>

#include "DbgTrace.h"
#include "DrvMainData.h"
#include "LinkKeyStore.h"
#include "QdCapabilities.h"
#include "QdDevice.h"
#include "QdFunctions.h"
#include "SynchMgr.h"
#include "UsbModule.h"

namespace {

constexpr ULONG kStage = 8;
constexpr ULONG kRetryLimit = 10;
constexpr DWORD kRetryPauseMs = 1000;
constexpr char kRetryPauseVariable[] = "ZEPH_USB_RETRY_PAUSE_MS";

struct tValueRecord {  // the value functions' record
  ULONG ulSize;  // 8
  ULONG ulValue;
};

#pragma pack(push, 1)
struct tDeviceWriteRecord {  // QD_DEVICE_WRITE: wIndex before wValue
  ULONG ulReserved;
  UCHAR bmRequestType;
  UCHAR bRequest;
  USHORT wIndex;
  USHORT wValue;
  USHORT wLength;
};
#pragma pack(pop)
static_assert(sizeof(tDeviceWriteRecord) == 12);

QD_STATUS Vendor(tDevice* pDevice, UCHAR bmRequestType, UCHAR bRequest, USHORT wValue, USHORT wIndex,
                 BYTE* pAnswer = nullptr) {
  const USB_VENDOR_REQUEST request = {ID_COMMAND_VENDOR, bmRequestType, bRequest, wValue, wIndex, 0};
  BYTE stage[kStage] = {};
  const QD_STATUS status = UsbSendRawPdoExecuteIoctl(pDevice, &request, stage, sizeof stage);
  if (pAnswer) *pAnswer = stage[0];
  return status;
}

USHORT Interface(tDevice* pDevice) { return static_cast<USHORT>(UsbInfo(pDevice)->umd.ucInterface); }

ULONG SensorVariant(tDevice* pDevice) { return g_pDevMgrApi->DeviceGetCapability(pDevice, QD_CAP_RVC, QD_CAP_OWN); }

// The write of a resolution on a variant: bRequest, wValue, wIndex; false
// when the pair is not supported.
bool SensorWrite(ULONG variant, ULONG resolution, UCHAR* pRequest, USHORT* pValue, USHORT* pIndex) {
  const int step = resolution == 400 ? 0 : resolution == 800 ? 1 : (resolution == 1600 || resolution == 1800) ? 2 : -1;
  if (step < 0) return false;
  switch (variant) {
    case 1: {
      static const USHORT kIndex[] = {3, 4, 6};
      *pRequest = 2, *pValue = 0x000E, *pIndex = kIndex[step];
      return true;
    }
    case 2:
    case 3:
      if (step == 2) return false;
      *pRequest = 1, *pValue = 0;
      *pIndex = static_cast<USHORT>((variant == 3 ? 0x010A : 0x000A) | (step == 1 ? 0x1000 : 0));
      return true;
    default:
      return false;
  }
}

QD_STATUS UsbMseSetKeenscroll(tDevice* pDevice, ULONG value) {
  USBDEVINFO* pInfo = UsbInfo(pDevice);
  pInfo->bKeenscrollSet = 1;
  pInfo->ulKeenscroll = value;
  return Vendor(pDevice, 0x40, 2, 0x0017, value != 0);
}

QD_STATUS UsbKbdSetFLockStatus(tDevice* pDevice, ULONG value) {
  USBDEVINFO* pInfo = UsbInfo(pDevice);
  pInfo->bFLockSet = 1;
  pInfo->ulFLock = value;
  return Vendor(pDevice, 0x40, 2, 0x001A, value != 0);
}

// A refused resolution is not recorded: a resume would only retry it.
QD_STATUS UsbMseSetSensorResolution(tDevice* pDevice, ULONG resolution) {
  QD_TRACE("setting resolution to %d\n", static_cast<int>(resolution));
  const ULONG variant = SensorVariant(pDevice);
  UCHAR bRequest = 0;
  USHORT wValue = 0, wIndex = 0;
  if (!SensorWrite(variant, resolution, &bRequest, &wValue, &wIndex)) return QD_DEVICE_NOT_CAPABLE;
  USBDEVINFO* pInfo = UsbInfo(pDevice);
  pInfo->bResolutionSet = 1;
  pInfo->ulResolution = resolution;
  QD_TRACE("sending vendor cmd bRequest=0x%x, wIndex=0x%x, wValue=0x%x\n", static_cast<unsigned>(bRequest),
           static_cast<unsigned>(wIndex), static_cast<unsigned>(wValue));
  const QD_STATUS status = Vendor(pDevice, 0x40, bRequest, wValue, wIndex);
  if (status == QD_SUCCESS && variant == 2 && resolution == 800) {
    QD_TRACE("sending 2599 Nav_Parameters");
    Vendor(pDevice, 0x40, bRequest, wValue, 0xA53C);
    Vendor(pDevice, 0x40, bRequest, wValue, 0x2112);
  }
  return status;
}

QD_STATUS UsbMseGetSensorResolution(tDevice* pDevice, tValueRecord* pRecord, ULONG* pReturned) {
  const ULONG variant = SensorVariant(pDevice);
  if (variant < 1 || variant > 3) return QD_DEVICE_NOT_CAPABLE;
  BYTE answer = 0;
  const QD_STATUS status =
      variant == 1 ? Vendor(pDevice, 0xC0, 1, 0x000E, 0, &answer) : Vendor(pDevice, 0xC0, 1, 0, 0x000A, &answer);
  if (status != QD_SUCCESS) return status;
  *pReturned = sizeof *pRecord;
  QD_TRACE("got response 0x%x", static_cast<unsigned>(answer));
  if (variant == 1) {
    if (answer == 6) {
      const ULONG res = g_pDevMgrApi->DeviceGetCapability(pDevice, QD_CAP_RES, QD_CAP_OWN);
      pRecord->ulValue = (res & (1u << 15)) ? 1600 : (res & (1u << 16)) ? 1800 : 1600;
    } else {
      pRecord->ulValue = answer == 4 ? 800 : 400;
    }
  } else {
    pRecord->ulValue = (answer & 0x10) ? 800 : 400;
  }
  return status;
}

void UsbMseRegisterForErrors(tDevice* pDevice) {
  USB_NOTIFICATION record = {};
  record.ulId = ID_EVENT_READ_ERROR;
  BYTE out[8] = {};
  const QD_STATUS status = UmdSendIoctl(g_UsbFrame.pUmdGlobal, pDevice, IOCTL_RAWPDO_REGISTER, &record,
                                        sizeof record, out, sizeof out, nullptr);
  if (status != QD_SUCCESS)
    QD_ERROR("could not register for error reporting err=0x%x", static_cast<unsigned>(status));
}

QD_STATUS UsbDeviceWrite(tDevice* pDevice, const void* pData) {
  tDeviceWriteRecord r;
  memcpy(&r, pData, sizeof r);
  const USB_VENDOR_REQUEST request = {ID_COMMAND_VENDOR, r.bmRequestType, r.bRequest, r.wValue, r.wIndex, r.wLength};
  BYTE stage[kStage] = {};
  return UsbSendRawPdoExecuteIoctl(pDevice, &request, stage, sizeof stage);
}

BOOL UsbResumeCallback(tDevice* pDevice, ULONG_PTR, void*);

DWORD WINAPI UsbRetryResumeCallback(PVOID pContext) {
  Sleep(UsbRetryPause());
  const QD_DUID duid = reinterpret_cast<QD_DUID>(pContext);
  tDevice* pDevice = g_pDevMgrApi->DeviceGetAndLock(UMD_USBFILT, LOCK_USBResumeRetry, duid);
  if (pDevice == nullptr) {
    QD_WARN("Device DUID 0x%08X was removed while we were waiting...", static_cast<unsigned>(duid));
    return 0;
  }
  UsbResumeCallback(pDevice, 0, nullptr);
  ReleaseRemoveLock(UMD_USBFILT, LOCK_USBResumeRetry, pDevice);
  return 0;
}

BOOL UsbResumeCallback(tDevice* pDevice, ULONG_PTR, void*) {
  QD_TRACE("UsbResumeCallback - Entry - %08X (%s).\n", static_cast<unsigned>(pDevice->DUID), DbgDeviceName(pDevice));
  USBDEVINFO* pInfo = UsbInfo(pDevice);
  if (pInfo == nullptr || !(pDevice->UMDcreated & (1u << UMD_USBFILT))) return TRUE;
  bool bFailed = false;
  if (pInfo->bKeenscrollSet && UsbMseSetKeenscroll(pDevice, pInfo->ulKeenscroll) != QD_SUCCESS) bFailed = true;
  if (pInfo->bFLockSet && UsbKbdSetFLockStatus(pDevice, pInfo->ulFLock) != QD_SUCCESS) bFailed = true;
  if (pInfo->bResolutionSet && UsbMseSetSensorResolution(pDevice, pInfo->ulResolution) != QD_SUCCESS) bFailed = true;
  if (!bFailed) {
    pInfo->ulRetryCount = 0;
    return TRUE;
  }
  const ULONG count = pInfo->ulRetryCount++;
  if (count < kRetryLimit) {
    QD_TRACE("Retrying device reconfiguration (Count:%d/10).", static_cast<int>(count + 1));
    WndQueueWorkItem(&g_pMain->DelayedWorkItemList.List, UsbRetryResumeCallback,
                     reinterpret_cast<PVOID>(pDevice->DUID));
  } else {
    QD_ERROR("Device configuration failed after 10 attempts.");
  }
  return TRUE;
}

}  // namespace

DWORD UsbRetryPause() {
  char value[16] = {};
  const DWORD n = GetEnvironmentVariableA(kRetryPauseVariable, value, sizeof value);
  if (n == 0 || n >= sizeof value) return kRetryPauseMs;
  return static_cast<DWORD>(strtoul(value, nullptr, 10));
}

QD_STATUS UsbSetStatusReporting(tDevice* pDevice, ULONG on) {
  const USHORT usInterface = Interface(pDevice);
  QD_TRACE("UsbSetStatusReporting entry, iface=%d", static_cast<int>(usInterface));
  return Vendor(pDevice, 0x40, 2, static_cast<USHORT>(0x0004 | usInterface << 8),
                static_cast<USHORT>((on != 0) | usInterface << 8));
}

void UsbResume(UmdModuleFrame* pFrame) {
  if (g_pMain != nullptr && (g_pMain->dwSessionState & SESSION_DISCONNECTED)) {
    QD_TRACE("UsbControl - session is disconnected (state=%d)\n", static_cast<int>(g_pMain->dwSessionState));
    return;
  }
  g_pDevMgrApi->DeviceParseList(UsbResumeCallback, 0, nullptr, UMD_USBFILT);
  UmdEnumerateDevices(pFrame->pUmdGlobal);
}

QD_STATUS UsbDispatchFunction(tDevice* pDevice, ULONG function, void* pData, ULONG* pReturned) {
  *pReturned = 0;
  if (UsbInfo(pDevice) == nullptr || pData == nullptr) return QD_INVALID_FUNCTION;
  auto* pRecord = static_cast<tValueRecord*>(pData);
  QD_STATUS status;
  switch (function) {
    case QD_DEVICE_WRITE:
      return UsbDeviceWrite(pDevice, pData);
    case QD_GET_KBD_CRYPTO_KEY:
      // The main process leaves the key to the module that keeps it.
      return LinkKeyFetch(&UsbInfo(pDevice)->pLinkKey, pData, pReturned);
    case QD_GET_MOUSE_KEEN_SCROLL: {
      BYTE answer = 0;
      status = Vendor(pDevice, 0xC0, 1, 0x0017, 0, &answer);
      if (status == QD_SUCCESS) {
        pRecord->ulValue = answer;
        *pReturned = sizeof *pRecord;
      }
      return status;
    }
    case QD_SET_MOUSE_KEEN_SCROLL:
      status = UsbMseSetKeenscroll(pDevice, pRecord->ulValue);
      if (status == QD_SUCCESS) UsbMseRegisterForErrors(pDevice);
      return status;
    case QD_GET_MOUSE_SENSOR_RESOLUTION:
      return UsbMseGetSensorResolution(pDevice, pRecord, pReturned);
    case QD_SET_MOUSE_SENSOR_RESOLUTION:
      status = UsbMseSetSensorResolution(pDevice, pRecord->ulValue);
      if (status == QD_SUCCESS) UsbMseRegisterForErrors(pDevice);
      return status;
    case QD_SET_KBD_FLOCK_STATE:
    case QD_SET_RCV_FLOCK_STATE:
      return UsbKbdSetFLockStatus(pDevice, pRecord->ulValue);
    case QD_GET_KBD_FLOCK_STATE:
    case QD_GET_RCV_FLOCK_STATE:
      // No request reads the F-Lock back: the recorded value answers.
      pRecord->ulValue = UsbInfo(pDevice)->ulFLock;
      *pReturned = sizeof *pRecord;
      return QD_SUCCESS;
    case QD_SET_RCV_LOCK_STATE:
      return Vendor(pDevice, 0x40, 2, static_cast<USHORT>(0x0006 | Interface(pDevice) << 8), pRecord->ulValue != 0);
    default:
      return QD_INVALID_FUNCTION;
  }
}
