// The device functions of the keyboard module on USB keyboards and
// receivers, and the time stamp; keys and wheel movements sent on to the
// system; the link-key work item. PS/2 devices answer them with the PS/2
// half's commands.
#include "Keytide.h"

#include "DbgTrace.h"
#include "KeyCodes.h"
#include "LinkKeyStore.h"
#include "QdFunctions.h"
#include "QdLockIds.h"
#include "QdSendInput.h"
#include "SynchMgr.h"

namespace {

constexpr ULONG STATUS_LINK_KEY = 0x0204;
constexpr LONG WHEEL_UNIT = 120;
constexpr USHORT CMD_LOCK = 1, CMD_RECEIVER_FLOCK = 30, CMD_KEYBOARD_FLOCK = 31;
constexpr BYTE CMD_PS2_LOCK = 2, CMD_PS2_UNLOCK = 3, CMD_PS2_FLOCK_ON = 23, CMD_PS2_FLOCK_OFF = 26;

// The vendor request that sets a USB keyboard's F-Lock.
struct UsbControlRequest {
  BYTE bRequestType;
  BYTE bRequest;
  USHORT wValue;
  USHORT wIndex;
  USHORT wLength;
  ULONGLONG pData;  // a 32-bit data word of value 0
};
static_assert(sizeof(UsbControlRequest) == 16);

ULONG& Word(void* pIo, int i) { return static_cast<ULONG*>(pIo)[i]; }

using ReceiverQuery = QD_STATUS (*)(tDevice* pKeyboard, tDevice* pReceiver, void* pIo);

// A keyboard's query that its receiver answers.
QD_STATUS AskReceiver(tDevice* pKeyboard, void* pIo, ULONG* pReturnedSize, ULONG ulLockId, ReceiverQuery query,
                      ULONG ulSize, QD_STATUS noReceiver) {
  *pReturnedSize = 0;
  tDevice* pReceiver = pKeyboard->ParentDevice == QD_INVALID_DUID_VALUE
                           ? nullptr
                           : g_pDevMgrApi->DeviceGetAndLock(UMD_KEYTIDE, ulLockId, pKeyboard->ParentDevice);
  if (pReceiver == nullptr) return noReceiver;
  QD_STATUS status;
  if (pKeyboard->BusType == QD_PS2) {
    status = QD_NOT_IMPLEMENTED;
  } else if (pKeyboard->BusType == QD_USB) {
    status = query(pKeyboard, pReceiver, pIo);
    if (status == QD_SUCCESS) *pReturnedSize = ulSize;
  } else {
    status = QD_INTERNAL_ERROR;
  }
  ReleaseRemoveLock(UMD_KEYTIDE, ulLockId, pReceiver);
  return status;
}

}  // namespace

QD_STATUS KeytideSetFLockState(tDevice* pDevice, void* pIo, ULONG* pReturnedSize) {
  *pReturnedSize = 0;
  const ULONG ulValue = Word(pIo, 1);
  KeytideDeviceInfo* pInfo = KeytideInfo(pDevice);
  if (pDevice->BusType == QD_PS2) {
    // A corded keyboard or a receiver is sent the state; a cordless
    // keyboard gets it through its receiver. A command that fails is
    // reported, not taken for done.
    QD_STATUS status = QD_SUCCESS;
    if (pDevice->ParentDevice == QD_INVALID_DUID_VALUE &&
        !PS2KbdSendCommand(ulValue ? CMD_PS2_FLOCK_ON : CMD_PS2_FLOCK_OFF, g_pKeytide->hPS2KbdInfoReceived))
      status = QD_IOCONTROL_ERROR;
    g_pKeytide->bFLockSetByModule = TRUE;
    return status;
  }
  if (pDevice->BusType != QD_USB) return QD_INTERNAL_ERROR;
  QD_STATUS status = QD_DEVICE_NOT_CAPABLE;
  if (pDevice->DeviceType == QD_DEVICETYPE_KEYBOARD) {
    ULONG ulData = 0;
    UsbControlRequest req = {0x40, 2, 0x001A, static_cast<USHORT>(ulValue ? 1 : 0), 0,
                             reinterpret_cast<ULONGLONG>(&ulData)};
    status = KeytideDeviceIoControl(pInfo->hDevice, KEYTIDE_IOCTL_905, &req, sizeof req) ? QD_SUCCESS
                                                                                         : QD_IOCONTROL_ERROR;
  } else if (pDevice->DeviceType == QD_DEVICETYPE_RECEIVER) {
    HIDKbdRequest rec = {};
    rec.usLength = 8;
    rec.usCommand = CMD_RECEIVER_FLOCK;
    rec.Data[0] = static_cast<BYTE>(ulValue);
    status = KeytideDeviceIoControl(pInfo->hDevice, KEYTIDE_IOCTL_906, &rec, sizeof rec) ? QD_SUCCESS
                                                                                         : QD_IOCONTROL_ERROR;
  }
  pInfo->bFLockSet = TRUE;
  return status;
}

// A corded keyboard is asked too: the query needs only its own interface.
QD_STATUS KeytideGetKbdFLockState(tDevice* pDevice, void* pIo, ULONG* pReturnedSize) {
  *pReturnedSize = 0;
  if (pDevice->BusType == QD_PS2) return QD_SEQUENCE_ERROR;
  if (pDevice->BusType != QD_USB) return QD_INTERNAL_ERROR;
  HIDKbdRequest rec;
  if (!HIDKbdRequestRecord(KeytideInfo(pDevice)->hDevice, KEYTIDE_IOCTL_902, 0, CMD_KEYBOARD_FLOCK, 0, &rec))
    return QD_IOCONTROL_ERROR;
  Word(pIo, 1) = rec.Data[0] != 0 ? 1 : 0;
  return QD_SUCCESS;
}

QD_STATUS KeytideSetReceiverLockState(tDevice* pDevice, void* pIo, ULONG* pReturnedSize) {
  *pReturnedSize = 0;
  const ULONG ulValue = Word(pIo, 1);
  if (ulValue != 1 && ulValue != 2) return QD_INVALID_PARAMETER;
  if (pDevice->BusType == QD_PS2)
    return PS2KbdSendCommand(ulValue == 1 ? CMD_PS2_LOCK : CMD_PS2_UNLOCK, g_pKeytide->hPS2DataReceived)
               ? QD_SUCCESS
               : QD_IOCONTROL_ERROR;
  if (pDevice->BusType != QD_USB) return QD_SUCCESS;
  HIDKbdRequest rec = {};
  rec.usLength = 8;
  rec.usCommand = CMD_LOCK;
  rec.Data[0] = ulValue == 1 ? 1 : 0;
  return KeytideDeviceIoControl(KeytideInfo(pDevice)->hDevice, KEYTIDE_IOCTL_902, &rec, sizeof rec)
             ? QD_SUCCESS
             : QD_IOCONTROL_ERROR;
}

QD_STATUS KeytideGetSecuredState(tDevice* pDevice, void* pIo, ULONG* pReturnedSize) {
  return AskReceiver(pDevice, pIo, pReturnedSize, LOCK_KeytideSecuredQuery, HIDKbdGetSecuredState, 12, QD_SUCCESS);
}

QD_STATUS KeytideGetChannel(tDevice* pDevice, void* pIo, ULONG* pReturnedSize) {
  return AskReceiver(pDevice, pIo, pReturnedSize, LOCK_KeytideChannelQuery, HIDKbdGetChannel, 8, QD_IOCONTROL_ERROR);
}

QD_STATUS KeytideGetBatteryStatus(tDevice* pDevice, void* pIo, ULONG* pReturnedSize) {
  return AskReceiver(pDevice, pIo, pReturnedSize, LOCK_KeytideBatteryQuery, HIDKbdGetBatteryStatus, 12, QD_SUCCESS);
}

// Only the PS/2 driver keeps a time stamp; other devices leave the record
// as it is.
QD_STATUS KeytideGetTimeStamp(tDevice* pDevice, void* pIo, ULONG*) {
  ULONGLONG stamp = 0;
  if (pDevice->BusType == QD_PS2 && PS2KbdGetTimeStamp(&stamp)) {
    static_cast<ULONGLONG*>(pIo)[1] = pDevice->DUID;
    static_cast<ULONGLONG*>(pIo)[2] = stamp;
  }
  return QD_SUCCESS;
}

namespace {

void SendInputToSystem(tDevMgrSendInput* pInput, const char* sWhat) {
  pInput->ulSize = sizeof *pInput;
  const QD_STATUS status = g_pDevMgrApi->QD_DeviceControl(QD_GLOBAL_DUID, QD_SEND_INPUT, pInput);
  if (status != QD_SUCCESS) QD_TRACE("%s - QD_SEND_INPUT failed %08X.\n", sWhat, static_cast<unsigned>(status));
}

}  // namespace

void KeytideForwardToSystem(ULONG ulKeyWord, BOOL bDown) {
  if (ulKeyWord == 0) return;
  tDevMgrSendInput input = {};
  input.ulKind = DEVMGR_INPUT_KEYBOARD;
  ULONG ulFlags = 0;
  if (ulKeyWord & WND_KEYVALUE_SCANCODE) {
    ulFlags = KEYEVENTF_SCANCODE;
    input.keyboard.usScan = static_cast<USHORT>(ulKeyWord & WND_KEYVALUE_CODE);
  } else if (ulKeyWord & WND_KEYVALUE_UNICODE) {
    ulFlags = KEYEVENTF_UNICODE;
    input.keyboard.usScan = static_cast<USHORT>(ulKeyWord & WND_KEYVALUE_CODE);
  } else {
    input.keyboard.usVk = static_cast<USHORT>(ulKeyWord & WND_KEYVALUE_CODE);
  }
  if (ulKeyWord & WND_KEYVALUE_EXTENDED) ulFlags |= KEYEVENTF_EXTENDEDKEY;
  if (!bDown) ulFlags |= KEYEVENTF_KEYUP;
  input.keyboard.ulFlags = ulFlags;
  SendInputToSystem(&input, "KeytideForwardToSystem");
}

void KeytideForwardWheelToSystem(LONG lMovement) {
  tDevMgrSendInput input = {};
  input.ulKind = DEVMGR_INPUT_MOUSE;
  input.mouse.ulMouseData = static_cast<ULONG>(lMovement * WHEEL_UNIT);
  input.mouse.ulFlags = MOUSEEVENTF_WHEEL;
  QD_TRACE("KeytideForwardWheelToSystem - %d.\n", static_cast<int>(lMovement * WHEEL_UNIT));
  SendInputToSystem(&input, "KeytideForwardWheelToSystem");
}

void KeytideOnRoller(tDevice* pKeyboard, LONG lMovement) {
  KeytideDeviceInfo* pInfo = KeytideInfo(pKeyboard);
  ULONG ulGoOn = 1;
  if (pInfo != nullptr && pInfo->pRollerEvent != nullptr)
    ulGoOn = g_pDevMgrApi->DeviceDispatchEvent(pKeyboard, pInfo->pRollerEvent,
                                               (static_cast<ULONG>(lMovement) & 0xFFFF) << 16, nullptr, 0);
  if (ulGoOn == 1) KeytideForwardWheelToSystem(lMovement);
}

// The key reaches the status clients from a copy wiped at once; the store
// keeps it for one QD_GET_KBD_CRYPTO_KEY.
DWORD WINAPI KeytideGetCryptoKeyThread(PVOID pDuid) {
  const QD_DUID duid = static_cast<QD_DUID>(reinterpret_cast<ULONG_PTR>(pDuid));
  tDevice* pKeyboard = g_pDevMgrApi->DeviceGetAndLock(UMD_KEYTIDE, LOCK_KeytideCryptoKey, duid);
  if (pKeyboard == nullptr) return 0;
  BYTE copy[LINK_KEY_MAX + 1] = {};
  ULONG ulLength = 0;
  QD_STATUS status = QD_IOCONTROL_ERROR;
  if (pKeyboard->BusType == QD_PS2) {
    status = PS2KbdGetCryptoKey(pKeyboard, copy, &ulLength);
  } else if (pKeyboard->BusType == QD_USB && pKeyboard->ParentDevice != QD_INVALID_DUID_VALUE) {
    tDevice* pReceiver = g_pDevMgrApi->DeviceGetAndLock(UMD_KEYTIDE, LOCK_KeytideChannelQuery, pKeyboard->ParentDevice);
    if (pReceiver != nullptr) {
      status = HIDKbdGetCryptoKey(pReceiver, pKeyboard, copy, &ulLength);
      ReleaseRemoveLock(UMD_KEYTIDE, LOCK_KeytideChannelQuery, pReceiver);
    }
  }
  KeytideDeviceInfo* pInfo = KeytideInfo(pKeyboard);
  if (status == QD_SUCCESS && pInfo->pStatusEvent != nullptr)
    g_pDevMgrApi->DeviceDispatchEvent(pKeyboard, pInfo->pStatusEvent, ulLength << 16 | STATUS_LINK_KEY, copy, ulLength);
  SecureZeroMemory(copy, sizeof copy);
  QD_TRACE("KeytideGetCryptoKeyThread - Exit %08X.\n", static_cast<unsigned>(status));
  ReleaseRemoveLock(UMD_KEYTIDE, LOCK_KeytideCryptoKey, pKeyboard);
  return 0;
}
