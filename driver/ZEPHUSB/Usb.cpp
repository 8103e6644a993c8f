// The USB filter module's status reports: the filter's notification
// packets decoded for the device they came from and for its virtual
// children, the stored state, the status events, a receiver's child device
// and the link key of a keyboard asking for a secured link.
//
// The link key is never traced: it lives in the keyboard's store of this
// process's heap (LinkKeyStore.h) until one fetch, and reaches the status
// event from a copy that is wiped at once.
#include <cstring>

#include "DbgTrace.h"
#include "DrvEventRecords.h"
#include "DrvMainData.h"
#include "DrvShared.h"
#include "IniDb.h"
#include "LinkKeyStore.h"
#include "ModelCompare.h"
#include "QdApi.h"
#include "QdDevice.h"
#include "SynchMgr.h"
#include "UmdDeviceWalk.h"
#include "UsbModule.h"

namespace {

constexpr ULONG kMonitorLength = 9;
constexpr ULONG kKeyLength = 16;
constexpr ULONG kKeyStage = 64;
constexpr ULONG UMD_UNKNOWN_RECEIVER_SUBDEVICE = 4;

ULONG U32(const BYTE* p) {
  ULONG v;
  memcpy(&v, p, sizeof v);
  return v;
}

void Dispatch(tDevice* pDevice, ULONG id, ULONG state, const void* pExtra = nullptr, ULONG ulExtra = 0) {
  USBDEVINFO* pInfo = UsbInfo(pDevice);
  if (pInfo == nullptr || pInfo->pStatusHWEvent == nullptr) return;
  g_pDevMgrApi->DeviceDispatchEvent(pDevice, pInfo->pStatusHWEvent, UsbStatusParam(id, state), pExtra, ulExtra);
}

// A monitor packet's status byte number and value; false when its length
// is not the filter's nine bytes.
bool Monitor(const BYTE* pPacket, ULONG ulLength, ULONG* pNumber, BYTE* pValue) {
  if (ulLength != kMonitorLength) {
    QD_TRACE(" -  ID_EVENT_MONITOR_BIT incorrect length\n");
    return false;
  }
  *pNumber = pPacket[6];
  *pValue = pPacket[7];
  QD_TRACE(" -  ID_EVENT_MONITOR_BIT P%d=0x%x\n", static_cast<int>(*pNumber), static_cast<unsigned>(*pValue));
  return true;
}

void SetBattery(tDevice* pDevice, USBDEVINFO* pInfo, UCHAR level) {
  pDevice->ulBatteryStatus = level;
  pDevice->dwDataValidFlags |= QD_DATA_VALID_BATTERY;
  pInfo->ucBatteryLevel = level;
  Dispatch(pDevice, USB_STATUS_BATTERY, level);
}

// Picks the receiver's child of the same interface, taken under owner 67.
struct tChildSearch {
  tDevice* pReceiver;
  tDevice* pChild;
};
BOOL UsbCompareDUIDCallback(tDevice* pDevice, ULONG_PTR, void* pContext) {
  auto* pSearch = static_cast<tChildSearch*>(pContext);
  USBDEVINFO* pInfo = UsbInfo(pDevice);
  USBDEVINFO* pRcv = UsbInfo(pSearch->pReceiver);
  if (pSearch->pChild == nullptr && pInfo != nullptr && pRcv != nullptr && (pDevice->UMDcreated & (1u << UMD_USBFILT)) &&
      pDevice->ParentDevice == pSearch->pReceiver->DUID && pInfo->umd.ucInterface == pRcv->umd.ucInterface &&
      AcquireRemoveLock(UMD_USBFILT, LOCK_USBChildDevice, pDevice))
    pSearch->pChild = pDevice;
  return TRUE;
}

tDevice* UsbFindChildDeviceWithDUID(tDevice* pReceiver) {
  tChildSearch search = {pReceiver, nullptr};
  g_pDevMgrApi->DeviceParseList(UsbCompareDUIDCallback, 0, &search, UMD_USBFILT);
  return search.pChild;
}

// The sub-device of a receiver interface that P4 names: the child held
// under owner 67, or none.
tDevice* RcvProcessP4(tDevice* pReceiver, BYTE p4) {
  USBDEVINFO* pRcv = UsbInfo(pReceiver);
  ULONG model = (p4 & 0x1Fu) | ((p4 >> 7) & 1u) << 5 | ((p4 >> 5) & 3u) << 6;
  if (!pRcv->umd.bSingleInterface && pRcv->umd.ucInterface == 0 && model >= 32 && model < 96) model += 32;
  QD_TRACE("SubDeviceModel: %d\n", static_cast<int>(model));
  QD_TRACE("RcvProcessP4 - SubDeviceModel is 0x%x.\n", static_cast<unsigned>(model));
  if (model == 0) return nullptr;
  tModelInfo* pModel = g_pDevMgrApi->DeviceFindModelInfo(pReceiver, WndCompareModelSubID, model, nullptr);
  if (pModel == nullptr) {
    g_pDevMgrApi->DeviceReportUnknown(UMD_UNKNOWN_RECEIVER_SUBDEVICE, model, nullptr);
    return nullptr;
  }
  QD_TRACE("Found model %x (%s)\n", static_cast<unsigned>(pModel->Model), pModel->sName ? pModel->sName : "");
  if (tDevice* pChild = UsbFindChildDeviceWithDUID(pReceiver)) {
    if (pChild->Model == pModel->Model) return pChild;
    if (!g_pDevMgrApi->DeviceRemove(LOCK_USBChildDevice, UMD_USBFILT, pChild, 0)) QD_ASSERT(!"child removed");
  }
  tDevice* pChild = g_pDevMgrApi->DeviceCreate(LOCK_USBChildDevice, pModel->Model >> 24, UMD_USBFILT,
                                               pReceiver->AncestorInstance, 0, QD_USB, sizeof(USBDEVINFO));
  if (pChild == nullptr) {
    QD_TRACE("FoundDevice - failed to create a new device\n");
    QD_ASSERT(pChild);
    return nullptr;
  }
  pChild->ParentDevice = pReceiver->DUID;
  pChild->MasterDevice = pReceiver->DUID;
  if (USBDEVINFO* pInfo = UsbInfo(pChild)) {
    pInfo->umd = pRcv->umd;
    pInfo->umd.bVirtual = TRUE;
  }
  g_pDevMgrApi->DeviceSetModel(UMD_USBFILT, pChild, pModel);
  g_pDevMgrApi->DeviceStart(pChild, 0, UMD_USBFILT, UsbFunctionList(), UsbEventList());
  return pChild;
}

void RcvProcessP6(tDevice* pReceiver, BYTE p6) {
  USBDEVINFO* pInfo = UsbInfo(pReceiver);
  const UCHAR state = (p6 & 0x08) ? 0 : 1;
  if (state == pInfo->ucRcvLockState) return;
  QD_TRACE("receiver lock state is %d.", static_cast<int>(state));
  pInfo->ucRcvLockState = state;
  Dispatch(pReceiver, USB_STATUS_RECEIVER_LOCK, (p6 & 0x08) ? 1 : 2);
}

void UsbProcessP5(tDevice* pDevice, BYTE p5) {
  USBDEVINFO* pInfo = UsbInfo(pDevice);
  const UCHAR level = p5 & 7;
  if (level != pInfo->ucBatteryLevel && level != 0) {
    QD_TRACE("keyboard is sending battery status info with level %d\n", static_cast<int>(level));
    SetBattery(pDevice, pInfo, level);
  }
  if (pDevice->DeviceType != QD_DEVICETYPE_KEYBOARD) return;
  const UCHAR request = (p5 & 0x80) ? 1 : 0;
  if (request != pInfo->ucSecureRequest && !pInfo->bKeyDelivered) {
    QD_TRACE("keyboard requested to secure its RF link\n");
    pInfo->ucSecureRequest = request;
    pDevice->kdb.bSecureRequest = request;
    Dispatch(pDevice, USB_STATUS_SECURE_REQUEST, request);
  }
}

DWORD WINAPI USBRemoveFromDUID(PVOID pContext) {
  const QD_DUID duid = reinterpret_cast<QD_DUID>(pContext);
  if (tDevice* pDevice = g_pDevMgrApi->DeviceGetAndLock(UMD_USBFILT, LOCK_USBRemoveFromDUID, duid))
    g_pDevMgrApi->DeviceRemove(LOCK_USBRemoveFromDUID, UMD_USBFILT, pDevice, DEVICE_REMOVE_UNREGISTER_EVENTS);
  return 0;
}

// The link key the receiver holds for the keyboard, into its store; the
// copy for the event goes to pCopy (LINK_KEY_MAX + 1 bytes). 0 when the
// read failed.
ULONG UsbKbdGetEncryptionKey(tDevice* pKeyboard, BYTE* pCopy) {
  const USB_VENDOR_REQUEST request = {ID_COMMAND_VENDOR, 0xC0, 9, 7, 0, kKeyLength};
  BYTE stage[kKeyStage] = {};
  const QD_STATUS status = UsbSendRawPdoExecuteIoctl(pKeyboard, &request, stage, sizeof stage);
  if (status != QD_SUCCESS) {
    QD_TRACE("UsbKbdGetEncryptionKey: vendor command for getting encryption key failed with value 0x%x!\n",
             static_cast<unsigned>(status));
    SecureZeroMemory(stage, sizeof stage);
    return 0;
  }
  QD_TRACE("UsbKbdGetEncryptionKey: vendor command for getting encryption key succeed!\n");
  // Kept as text: at most the key's 16 bytes, up to its first zero.
  ULONG n = 0;
  while (n < kKeyLength && stage[n] != 0) ++n;
  BYTE text[kKeyLength + 1] = {};
  memcpy(text, stage, n);
  SecureZeroMemory(stage, sizeof stage);
  // The store holds 16 as the key's length for the fetch, the text and its zero.
  LinkKeyKeep(&UsbInfo(pKeyboard)->pLinkKey, text, kKeyLength, pCopy);
  SecureZeroMemory(text, sizeof text);
  return kKeyLength;
}

void UsbProcessP6(tDevice* pDevice, BYTE p6) {
  USBDEVINFO* pInfo = UsbInfo(pDevice);
  pInfo->bKeyDelivered = 0;
  const UCHAR unlock = (p6 & 0x80) ? 0 : 1;
  if (unlock != pInfo->ucDeviceUnlock) {
    QD_TRACE("Device Unlock - %d.\n", static_cast<int>(unlock));
    pInfo->ucDeviceUnlock = unlock;
    Dispatch(pDevice, USB_STATUS_DEVICE_UNLOCK, unlock);
  }
  if (p6 & 0x10) {
    QD_TRACE("removing: %IX\n", static_cast<ULONG_PTR>(pDevice->DUID));
    WndQueueWorkItem(&g_pMain->WorkItemList.List, USBRemoveFromDUID, reinterpret_cast<PVOID>(pDevice->DUID));
  }
  const bool bKeyboard = pDevice->DeviceType == QD_DEVICETYPE_KEYBOARD;
  if ((p6 & 0x02) && bKeyboard) {
    QD_TRACE("secure locking request from device received!\n");
    if (pInfo->pStatusHWEvent != nullptr) {
      BYTE copy[LINK_KEY_MAX + 1];
      const ULONG ulLength = UsbKbdGetEncryptionKey(pDevice, copy);
      if (ulLength != 0) {
        Dispatch(pDevice, USB_STATUS_LINK_KEY, ulLength, copy, ulLength + 1);
        pInfo->bKeyDelivered = 1;
      }
      SecureZeroMemory(copy, sizeof copy);
    }
  }
  if (bKeyboard) {
    const BOOL secured = (p6 & 0x01) ? TRUE : FALSE;
    if (secured != pDevice->kdb.bSecured) {
      QD_TRACE("keyboard RF link is %s secured\n", secured ? "" : "not");
      pDevice->kdb.bSecured = secured;
      Dispatch(pDevice, USB_STATUS_SECURED, secured);
    }
    pDevice->kdb.dwDataValidFlags |= 1;
  }
}

void HandleChannelChange(tDevice* pDevice, const BYTE* pPacket, ULONG ulLength) {
  if (ulLength != kMonitorLength || U32(pPacket) != ID_EVENT_MONITOR_BIT || pPacket[6] != 5) return;
  USBDEVINFO* pInfo = UsbInfo(pDevice);
  const UCHAR channel = (pPacket[7] & 0x08) ? 2 : 1;
  if (channel == pInfo->ucChannel) return;
  pInfo->ucChannel = channel;
  Dispatch(pDevice, USB_STATUS_CHANNEL, channel);
}

void ReceiverPackets(tDevice* pReceiver, const BYTE* pPacket, ULONG ulLength) {
  ULONG number = 0;
  BYTE value = 0;
  if (U32(pPacket) != ID_EVENT_MONITOR_BIT || !Monitor(pPacket, ulLength, &number, &value)) return;
  if (number == 4) {
    if (tDevice* pChild = RcvProcessP4(pReceiver, value)) ReleaseRemoveLock(UMD_USBFILT, LOCK_USBChildDevice, pChild);
  } else if (number == 6) {
    RcvProcessP6(pReceiver, value);
  }
}

void KeyboardPackets(tDevice* pKeyboard, const BYTE* pPacket, ULONG ulLength) {
  USBDEVINFO* pInfo = UsbInfo(pKeyboard);
  ULONG number = 0;
  BYTE value = 0;
  switch (U32(pPacket)) {
    case ID_EVENT_MONITOR_BIT:
      if (!Monitor(pPacket, ulLength, &number, &value)) return;
      if (number == 6) UsbProcessP6(pKeyboard, value);
      if (number == 5) UsbProcessP5(pKeyboard, value);
      return;
    case ID_EVENT_MONITOR_BIT_2:
      if (ulLength < 5) return;
      QD_TRACE(" - ID_EVENT_MONITOR_BIT_2 bFLock: %X FLock: %s\n", static_cast<unsigned>(pPacket[4]),
               pPacket[4] ? "On" : "Off");
      if (pInfo->pStatusHWEvent != nullptr) {
        pInfo->ucFLock = pPacket[4] != 0;
        Dispatch(pKeyboard, USB_STATUS_FLOCK, pInfo->ucFLock);
      }
      return;
    case ID_EVENT_UNDEFINED_KEYPRESS:
      if (ulLength < 5) return;
      QD_TRACE(" - ID_EVENT_UNDEFINED_KEYPRESS Undefined Keypress: %X happened: %s\n",
               static_cast<unsigned>(pPacket[4]), pPacket[4] ? "" : "didn't");
      if (pInfo->pStatusHWEvent != nullptr) {
        pInfo->ucUndefinedKeypress = 1;
        Dispatch(pKeyboard, USB_STATUS_UNDEFINED_KEY, 1);
      }
      return;
    default:
      return;
  }
}

void MousePackets(tDevice* pMouse, const BYTE* pPacket, ULONG ulLength) {
  USBDEVINFO* pInfo = UsbInfo(pMouse);
  ULONG number = 0;
  BYTE value = 0;
  const ULONG id = U32(pPacket);
  if (id == ID_EVENT_MONITOR_BIT) {
    if (!Monitor(pPacket, ulLength, &number, &value) || number != 5) return;
    const UCHAR level = value & 7;
    if (level != pInfo->ucBatteryLevel) {
      QD_TRACE(" mouse is sending battery status info\n");
      SetBattery(pMouse, pInfo, level);
    }
  } else if (id == ID_EVENT_READ_ERROR && ulLength >= 6) {
    QD_WARN("read error notification IRP:0x%x URB:0x%x", static_cast<unsigned>(pPacket[4]),
            static_cast<unsigned>(pPacket[5]));
  }
}

void ProcessDevice(tDevice* pDevice, const BYTE* pPacket, ULONG ulLength);

struct tPacket {
  tDevice* pParent;
  const BYTE* pPacket;
  ULONG ulLength;
};
BOOL ProcessChild(tDevice* pChild, void* pContext) {
  auto* p = static_cast<tPacket*>(pContext);
  if (pChild->ParentDevice != p->pParent->DUID && pChild->MasterDevice != p->pParent->DUID) return TRUE;
  if (!AcquireRemoveLock(UMD_USBFILT, LOCK_USBProcessEventRecursive, pChild)) {
    QD_TRACE_MASK(0x8000000, " -  Acquire RemoveLock Failed. Child:0x%08X '%s'.\n",
                  static_cast<unsigned>(pChild->DUID), DbgDeviceName(pChild));
    QD_ASSERT(!"child remove lock");
    return TRUE;
  }
  USBDEVINFO* pInfo = UsbInfo(pChild);
  if (pInfo != nullptr && pInfo->umd.bVirtual) ProcessDevice(pChild, p->pPacket, p->ulLength);
  ReleaseRemoveLock(UMD_USBFILT, LOCK_USBProcessEventRecursive, pChild);
  return TRUE;
}

void ProcessDevice(tDevice* pDevice, const BYTE* pPacket, ULONG ulLength) {
  switch (pDevice->DeviceType) {
    case QD_DEVICETYPE_MOUSE: MousePackets(pDevice, pPacket, ulLength); break;
    case QD_DEVICETYPE_KEYBOARD: KeyboardPackets(pDevice, pPacket, ulLength); break;
    case QD_DEVICETYPE_RECEIVER: ReceiverPackets(pDevice, pPacket, ulLength); break;
    case QD_DEVICETYPE_GLOBAL:
    case QD_DEVICETYPE_DISPLAY: break;
    default:
      QD_TRACE(" unexpected value for pDevice->DeviceType: %X\n", static_cast<unsigned>(pDevice->DeviceType));
      QD_ASSERT(!"device type");
      break;
  }
  HandleChannelChange(pDevice, pPacket, ulLength);
  tPacket packet = {pDevice, pPacket, ulLength};
  if (!UmdWalkModuleDevices(g_pDevMgrApi, UMD_USBFILT, ProcessChild, &packet)) {
    QD_TRACE(" -  Failed to Enter CriticalRegion\n");
    QD_ASSERT(!"device list region");
  }
}

}  // namespace

void UsbUmdCallbackProcessEvent(tDevice* pDevice, const BYTE* pPacket, ULONG ulLength) {
  if (ulLength < sizeof(ULONG)) {
    QD_TRACE(" missing id\n");
    return;
  }
  if (!AcquireRemoveLock(UMD_USBFILT, LOCK_USBProcessEventMain, pDevice)) {
    QD_TRACE(" -  Failed to acquire the remove lock.\n");
    return;
  }
  USBDEVINFO* pInfo = UsbInfo(pDevice);
  if (pInfo != nullptr) {
    AcquireSRWLockExclusive(&pInfo->ReceiverLock);
    ProcessDevice(pDevice, pPacket, ulLength);
    ReleaseSRWLockExclusive(&pInfo->ReceiverLock);
  }
  ReleaseRemoveLock(UMD_USBFILT, LOCK_USBProcessEventMain, pDevice);
}

void UsbReceiverScan(tDevice* pReceiver) {
  USBDEVINFO* pInfo = UsbInfo(pReceiver);
  if (pInfo == nullptr) return;
  const USHORT usInterface = static_cast<USHORT>(pInfo->umd.ucInterface) << 8;
  const USB_VENDOR_REQUEST request = {ID_COMMAND_VENDOR, 0xC0, 9, static_cast<USHORT>(0x0003 | usInterface),
                                      usInterface, 0};
  BYTE status[8] = {};
  AcquireSRWLockExclusive(&pInfo->ReceiverLock);
  const QD_STATUS result = UsbSendRawPdoExecuteIoctl(pReceiver, &request, status, sizeof status);
  if (result != QD_SUCCESS) {
    QD_TRACE("UsbReceiverScan - Get_Full_Status cmd failed for 0x%x.\n", static_cast<unsigned>(result));
  } else if (tDevice* pChild = RcvProcessP4(pReceiver, status[2])) {
    UsbProcessP5(pChild, status[3]);
    UsbProcessP6(pChild, status[0]);
    ReleaseRemoveLock(UMD_USBFILT, LOCK_USBChildDevice, pChild);
  }
  ReleaseSRWLockExclusive(&pInfo->ReceiverLock);
}

ULONG UsbFLockKeyCallback(ULONGLONG, QD_EVENT_DATA* pEventData) {
  if (pEventData == nullptr) return 1;
  tDevice* pKeyboard = g_pDevMgrApi->DeviceGetAndLock(UMD_USBFILT, LOCK_USBFLockKeyCallback, pEventData->DUID);
  if (pKeyboard == nullptr) return 1;
  const bool bOn = g_pMainShare != nullptr && g_pMainShare->lFLockState != 0;
  Dispatch(pKeyboard, USB_STATUS_FLOCK, bOn ? 0 : 1);
  ReleaseRemoveLock(UMD_USBFILT, LOCK_USBFLockKeyCallback, pKeyboard);
  return 1;
}
