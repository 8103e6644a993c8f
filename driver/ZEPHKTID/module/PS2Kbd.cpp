// The PS/2 half of the keyboard module: the PS/2 keyboard driver, its one
// notification thread, the keyboard-info records that make and identify
// keyboards and receivers and carry their status, key strokes with the
// roller and the E3/E4 data channel, the command transport, the link-key
// read and the refresh after a configuration change.
#include "Keytide.h"

#include "DbgTrace.h"
#include "DevPort.h"
#include "DrvMainData.h"
#include "DrvSettings.h"
#include "DrvShared.h"
#include "KeyCodes.h"
#include "LinkKeyStore.h"
#include "ModelCompare.h"
#include "Ps2LinkKeyCodes.h"
#include "QdCapabilities.h"
#include "QdLockIds.h"
#include "SynchMgr.h"
#include "UmdDeviceWalk.h"
#include "WndWorkItem.h"

namespace {

constexpr char PS2_DRIVER_NAME[] = "\\\\.\\T8042KBD";
constexpr DWORD IOCTL_PS2_REGISTER = 0x83022018, IOCTL_PS2_UNREGISTER = 0x8302201C, IOCTL_PS2_GET_EVENT = 0x83022020,
                IOCTL_PS2_SEND_BYTE = 0x83022028, IOCTL_PS2_TIME_STAMP = 0x83022034;
constexpr BYTE CMD_INFO = 1, CMD_LOCK = 2, CMD_UNLOCK = 3, CMD_KEY_BLOCK = 9, CMD_CHANNEL_0 = 13, CMD_CHANNEL_1 = 15,
               CMD_START = 18, CMD_FLOCK_ON = 23, CMD_FLOCK_OFF = 26;
constexpr DWORD ANSWER_WAIT_MS = 500, COMMAND_PAUSE_MS = 200, COMMAND_TAIL_MS = 100, START_PAUSE_MS = 50,
                REFRESH_WAIT_MS = 2000, KEY_BLOCK_PAUSE_MS = 250;
constexpr ULONG KEY_BLOCKS = 4, KEY_BLOCK_TRIES = 3, KEY_BLOCK_SIZE = 4, KEY_BLOCK_HEADER = 0x40, KEY_LENGTH = 17;

constexpr ULONG KIND_KEY = 1, KIND_INFO = 2;
constexpr ULONG KEY_UP = 0x1, KEY_PREFIXES = 0x6, KEY_ROLLER = 0x8, KEY_E3 = 0x10, KEY_E4 = 0x20, KEY_NON_KEY = 0x7E;
constexpr ULONG SCAN_IGNORED = 0x1D, SCAN_UNDEFINED = 0x76;
constexpr ULONG KEY_PRESSED = 0x1000000, KEY_RELEASED = 0x2000000, KEY_FLOCK = 0x90040;

constexpr ULONG FLAG_LOCK_REQUEST = 0x2, FLAG_LOCKED = 0x4, FLAG_LINK_UP = 0x8, FLAG_RECEIVER_STATUS = 0x80,
                FLAG_SECURED = 0x100, FLAG_SECURE_REQUEST = 0x200, FLAG_SECURE_REQUEST_2 = 0x800,
                FLAG_SECURITY_STATUS = 0x8000;
constexpr ULONG STATUS_BATTERY = 0x0001, STATUS_CHANNEL = 0x0002, STATUS_UNDEFINED_KEY = 0x10004,
                STATUS_FLOCK = 0x0201, STATUS_SECURE_REQUEST = 0x0202, STATUS_SECURED = 0x0203;
constexpr ULONG RCV_LOCK_REQUEST = 0x0302, RCV_LINK_UP = 0x10301, RCV_LINK_DOWN = 0x20301, RCV_LOCKED = 0x0303,
                RCV_SECURE_REQUEST = 0x10302;
constexpr ULONG UNKNOWN_PS2_IDENTITY = 2, UNKNOWN_SUB_DEVICE = 4;
constexpr DWORD FLOCK_SETTLE_MS = 500;

enum E3E4State : ULONG { E3E4_IDLE = 0, E3E4_WAIT_SIZE = 1, E3E4_WAIT_DATA = 2 };

#pragma pack(push, 1)
struct PS2KbdInfo {
  USHORT usModel;
  USHORT usSubModel;
  BYTE bUnused;
  ULONG ulBattery;
  ULONG ulChannel;
  ULONG ulUnused;
  ULONG ulFlags;
  ULONG ulFLock;
};
struct PS2KeyRecord {
  ULONG ulFlags;
  ULONG ulValue;
  BYTE Rest[17];
};
struct PS2Event {
  ULONGLONG ullRegistration;
  ULONG ulKind;
  union {
    PS2KbdInfo Info;
    PS2KeyRecord Key;
  };
};
#pragma pack(pop)
static_assert(sizeof(PS2KbdInfo) == 25);
static_assert(sizeof(PS2KeyRecord) == 25);
static_assert(sizeof(PS2Event) == 37);
static_assert(sizeof(KeytideModuleState::PreviousKbdInfo) == sizeof(PS2KbdInfo));

// Start and stop run on the work-item thread and on the control path.
SRWLOCK g_sideLock = SRWLOCK_INIT;
// Whether commands go to the keyboard, changed and read under the command
// mutex (which lives as long as the library): a stop closes the side to
// commands once the one under way has ended, before it unregisters the
// listener and closes the driver and the answer events that command uses.
bool g_bCommandsOpen = false;
// How much of the refresh's and the key blocks' pauses is waited, in
// percent: HKLM "PS2WaitPercent" (a test setting; 1 to 100, default 100).
ULONG g_ulWaitPercent = 100;

DWORD Scaled(DWORD ms) { return ms * g_ulWaitPercent / 100; }

void ReadWaitPercent() {
  DWORD value = 0, size = sizeof value;
  if (RegGetValueA(HKEY_LOCAL_MACHINE, ZEPH_REGISTRY_KEY, "PS2WaitPercent", RRF_RT_REG_DWORD, nullptr, &value, &size) ==
          ERROR_SUCCESS &&
      value >= 1 && value <= 100)
    g_ulWaitPercent = value;
  else
    g_ulWaitPercent = 100;
}

PS2KbdInfo& Previous() { return *reinterpret_cast<PS2KbdInfo*>(g_pKeytide->PreviousKbdInfo); }

// One synchronous driver call, the buffer in and out.
BOOL Ioctl(DWORD dwCode, void* pBuffer, DWORD dwSize) {
  const HANDLE h = g_pKeytide->hPS2Driver;
  if (h == INVALID_HANDLE_VALUE) return FALSE;
  DWORD dwDone = 0;
  return DevPort()->pDeviceIoControl(h, dwCode, pBuffer, dwSize, pBuffer, dwSize, &dwDone, nullptr);
}

BOOL SendByte(ULONG ulByte) {
  ULONG value = ulByte;
  DWORD dwDone = 0;
  const HANDLE h = g_pKeytide->hPS2Driver;
  return h != INVALID_HANDLE_VALUE &&
         DevPort()->pDeviceIoControl(h, IOCTL_PS2_SEND_BYTE, &value, sizeof value, nullptr, 0, &dwDone, nullptr);
}

void CloseAndClear(HANDLE* pHandle) {
  if (*pHandle != nullptr) CloseHandle(*pHandle);
  *pHandle = nullptr;
}

void CloseSideHandles() {
  KeytideModuleState* s = g_pKeytide;
  CloseAndClear(&s->hPS2KbdInfoReceived);
  CloseAndClear(&s->hPS2DataReceived);
  CloseAndClear(&s->hPS2KbdStopNotifThreadEvent);
  CloseAndClear(&s->hPS2KbdNotifEvent);
  s->PS2RegistrationWord = 0;
}

void SetCommandsOpen(bool bOpen) {
  const HANDLE hMutex = g_pKeytide->hPS2CmdMutex;
  const bool bOwned = hMutex != nullptr && CriticalRegionEnter(hMutex, nullptr);
  g_bCommandsOpen = bOpen;
  if (bOwned) CriticalRegionLeave(hMutex);
}

// The devices a record is processed with, each under one of this module's
// remove locks (owner lockId), released at the end.
struct Held {
  tDevice* pKeyboard = nullptr;
  ULONG keyboardLock = 0;
  tDevice* pReceiver = nullptr;
  ULONG receiverLock = 0;

  void Keyboard(tDevice* p, ULONG lock) {
    DropKeyboard();
    pKeyboard = p;
    keyboardLock = lock;
  }
  void Receiver(tDevice* p, ULONG lock) {
    DropReceiver();
    pReceiver = p;
    receiverLock = lock;
  }
  void DropKeyboard() {
    if (pKeyboard != nullptr) ReleaseRemoveLock(UMD_KEYTIDE, keyboardLock, pKeyboard);
    pKeyboard = nullptr;
  }
  void DropReceiver() {
    if (pReceiver != nullptr) ReleaseRemoveLock(UMD_KEYTIDE, receiverLock, pReceiver);
    pReceiver = nullptr;
  }
  ~Held() {
    DropKeyboard();
    DropReceiver();
  }
};

// A PS/2 device of the module found by its ids, with a remove lock taken.
tDevice* FindAndLock(ULONG ulId, ULONG ulSubId) {
  tDevice* pDevice = KeytideFindPS2Device(ulId, ulSubId);
  return pDevice != nullptr && AcquireRemoveLock(UMD_KEYTIDE, LOCK_PS2KbdProcessDevices, pDevice) ? pDevice : nullptr;
}

// The device found, else a new PS/2 device held by its creation lock; null
// (traced with the list's number) when the device list is full.
tDevice* OrCreate(tDevice* pFound, QD_DEVICETYPE type, int list) {
  if (pFound != nullptr) return pFound;
  tDevice* pDevice = g_pDevMgrApi->DeviceCreate(LOCK_PS2KbdProcessDevices, type, UMD_KEYTIDE, 0, 0, QD_PS2,
                                                sizeof(KeytideDeviceInfo));
  if (pDevice != nullptr)
    KeytideDeviceInit(pDevice);
  else
    QD_TRACE("PS2KbdOnKeyboardInfo - No more space in device list %d.\n", list);
  return pDevice;
}

void Identify(tDevice* pDevice, ULONG ulId, ULONG ulSubId, tModelInfo* pModel) {
  KeytideDeviceInfo* pInfo = KeytideInfo(pDevice);
  pInfo->ulId = ulId;
  pInfo->ulSubId = ulSubId;
  pDevice->UMDPresent[UMD_KEYTIDE] = 1;
  g_pDevMgrApi->DeviceSetModel(UMD_KEYTIDE, pDevice, pModel);
  g_pDevMgrApi->DeviceStart(pDevice, 0, UMD_KEYTIDE, g_KeytideFunctionList, g_KeytideEventList);
}

ULONG Dispatch(tDevice* pDevice, tHWEvent* pEvent, ULONG ulParam) {
  if (pDevice == nullptr || pEvent == nullptr) return 1;
  return g_pDevMgrApi->DeviceDispatchEvent(pDevice, pEvent, ulParam, nullptr, 0);
}
void Status(tDevice* pDevice, ULONG ulParam) {
  if (KeytideInfo(pDevice) != nullptr) Dispatch(pDevice, KeytideInfo(pDevice)->pStatusEvent, ulParam);
}

// The model entry of a PS/2 identity; a missing one is reported (once) as
// unknown.
tModelInfo* LookUp(tDevice* pReceiver, ULONG ulModel, ULONG ulSubModel) {
  tModelInfo* pModel =
      g_pDevMgrApi->DeviceFindModelInfo(pReceiver, WndCompareModelPS2, ulSubModel << 16 | ulModel, nullptr);
  if (pModel == nullptr)
    g_pDevMgrApi->DeviceReportUnknown(UNKNOWN_PS2_IDENTITY, (ulSubModel & 0xFF) << 8 | (ulModel & 0xFF), nullptr);
  return pModel;
}
tModelInfo* LookUpCordless(tDevice* pReceiver, ULONG ulSubModel, bool bReport) {
  tModelInfo* pModel = g_pDevMgrApi->DeviceFindModelInfo(pReceiver, WndCompareModelSubID, ulSubModel, nullptr);
  if (pModel == nullptr && bReport) {
    g_pDevMgrApi->DeviceReportUnknown(UNKNOWN_SUB_DEVICE, ulSubModel, nullptr);
    QD_TRACE("PS2KbdOnKeyboardInfo - Unknown SubDeviceModel:%d(0x%X).\n", static_cast<int>(ulSubModel),
             static_cast<unsigned>(ulSubModel));
  }
  return pModel;
}

ULONG ModelType(const tModelInfo* pModel) { return static_cast<ULONG>(pModel->Model >> 24); }

// A new identity: the devices it names are found or made. False when the
// record is dropped.
bool NewIdentity(Held* held, const PS2KbdInfo& rec) {
  const ULONG ulModel = rec.usModel, ulSub = rec.usSubModel;
  tModelInfo* pModel = ulSub != 0 ? LookUp(held->pReceiver, ulModel, ulSub) : nullptr;
  if (pModel == nullptr) {
    QD_TRACE("PS2KbdOnKeyboardInfo - Unsupported device.\n");
    return false;
  }
  const ULONG type = ModelType(pModel);
  if (type == QD_DEVICETYPE_KEYBOARD) {
    tDevice* pKeyboard = OrCreate(FindAndLock(ulModel, ulSub), QD_DEVICETYPE_KEYBOARD, 1);
    if (pKeyboard == nullptr) return false;
    held->Keyboard(pKeyboard, LOCK_PS2KbdProcessDevices);
    held->DropReceiver();
    Identify(pKeyboard, ulModel, ulSub, pModel);
  } else if (type == QD_DEVICETYPE_RECEIVER) {
    tDevice* pReceiver = FindAndLock(ulModel, 0xFFFFFFFF);
    if (pReceiver != nullptr && KeytideInfo(pReceiver)->ulSubId != ulSub) {
      // The old cordless keyboard goes; the dispatch's own lock on it is
      // given up first, as its removal waits for every lock on it.
      if (tDevice* pOld = KeytideFindPS2Device(0, KeytideInfo(pReceiver)->ulSubId)) {
        if (pOld == held->pKeyboard) held->DropKeyboard();
        if (AcquireRemoveLock(UMD_KEYTIDE, LOCK_KeytidePS2Replaced, pOld))
          g_pDevMgrApi->DeviceRemove(LOCK_KeytidePS2Replaced, UMD_KEYTIDE, pOld, DEVICE_REMOVE_UNREGISTER_EVENTS);
      }
    }
    pReceiver = OrCreate(pReceiver, QD_DEVICETYPE_RECEIVER, 2);
    if (pReceiver == nullptr) return false;
    held->Receiver(pReceiver, LOCK_PS2KbdProcessDevices);
    held->DropKeyboard();
    Identify(pReceiver, ulModel, ulSub, pModel);
    if (ulSub != 0) {
      if (tModelInfo* pCordless = LookUpCordless(pReceiver, ulSub, true)) {
        tDevice* pKeyboard = OrCreate(FindAndLock(0, ulSub), QD_DEVICETYPE_KEYBOARD, 3);
        if (pKeyboard == nullptr) return false;
        held->Keyboard(pKeyboard, LOCK_PS2KbdProcessDevices);
        KeytideInfo(pKeyboard)->ulId = 0;
        KeytideInfo(pKeyboard)->ulSubId = ulSub;
        pKeyboard->UMDPresent[UMD_KEYTIDE] = 1;
        g_pDevMgrApi->DeviceSetRelationship(UMD_KEYTIDE, pKeyboard, pReceiver->DUID, DEVICE_RELATION_PARENT);
        g_pDevMgrApi->DeviceSetModel(UMD_KEYTIDE, pKeyboard, pCordless);
        g_pDevMgrApi->DeviceStart(pKeyboard, 0, UMD_KEYTIDE, g_KeytideFunctionList, g_KeytideEventList);
      }
    }
  } else {
    held->DropKeyboard();
    held->DropReceiver();
  }
  g_pKeytide->pPS2Device = held->pKeyboard != nullptr ? held->pKeyboard : held->pReceiver;
  return true;
}

// The same identity again: its devices are marked present. False when one
// is missing (the record's processing ends).
bool SameIdentity(Held* held, const PS2KbdInfo& rec) {
  const ULONG ulModel = rec.usModel, ulSub = rec.usSubModel;
  tModelInfo* pModel = LookUp(held->pReceiver, ulModel, ulSub);
  if (pModel == nullptr) return true;
  if (ModelType(pModel) == QD_DEVICETYPE_KEYBOARD) {
    if (held->pKeyboard == nullptr || KeytideInfo(held->pKeyboard)->ulId != ulModel) {
      tDevice* pKeyboard = FindAndLock(ulModel, ulSub);
      if (pKeyboard == nullptr) {
        QD_TRACE("PS2KbdOnKeyboardInfo - No more space in device list 5.\n");
        return false;
      }
      held->Keyboard(pKeyboard, LOCK_PS2KbdProcessDevices);
    }
    held->pKeyboard->UMDPresent[UMD_KEYTIDE] = 1;
  } else if (ModelType(pModel) == QD_DEVICETYPE_RECEIVER) {
    tDevice* pReceiver = FindAndLock(ulModel, 0xFFFFFFFF);
    if (pReceiver == nullptr) {
      QD_TRACE("PS2KbdOnKeyboardInfo - No more space in device list 4.\n");
      return false;
    }
    held->Receiver(pReceiver, LOCK_PS2KbdProcessDevices);
    pReceiver->UMDPresent[UMD_KEYTIDE] = 1;
    if (ulSub != 0 && LookUpCordless(pReceiver, ulSub, false) != nullptr) {
      tDevice* pKeyboard = FindAndLock(0, ulSub);
      if (pKeyboard == nullptr) {
        QD_TRACE("PS2KbdOnKeyboardInfo - No more space in device list 5.\n");
        return false;
      }
      held->Keyboard(pKeyboard, LOCK_PS2KbdProcessDevices);
      pKeyboard->UMDPresent[UMD_KEYTIDE] = 1;
    }
  }
  return true;
}

void ReceiverStatus(Held* held, PS2KbdInfo* rec) {
  tDevice* pReceiver = held->pReceiver;
  KeytideDeviceInfo* pRcv = KeytideInfo(pReceiver);
  if (rec->ulFlags & FLAG_LOCK_REQUEST) {
    rec->ulFlags &= ~FLAG_LOCKED;
    if (pRcv != nullptr) {
      pRcv->bLockRequested = TRUE;
      Status(pReceiver, RCV_LOCK_REQUEST);
    }
  }
  if (pRcv == nullptr) return;
  if (rec->ulFlags & FLAG_LINK_UP) {
    rec->ulFlags &= ~FLAG_LOCKED;
    if (!pRcv->bLinkUp) {
      pRcv->bLinkUp = TRUE;
      tDevice* pKeyboard = held->pKeyboard;
      if (pKeyboard != nullptr && pKeyboard->ulChannel == 0 && pKeyboard->kdb.bSecureRequest)
        PS2KbdSetChannel(pKeyboard, 0);
    }
    Status(pReceiver, RCV_LINK_UP);
  } else if (pRcv->bLinkUp) {
    pRcv->bLinkUp = FALSE;
    Status(pReceiver, RCV_LINK_DOWN);
  }
  if (rec->ulFlags & FLAG_LOCKED) {
    if (pRcv->bLockRequested) Status(pReceiver, RCV_LOCKED);
    pRcv->bLockRequested = FALSE;
    pRcv->bLinkUp = FALSE;
  }
}

void KeyboardStatus(Held* held, const PS2KbdInfo& rec) {
  tDevice* pKeyboard = held->pKeyboard;
  KeytideDeviceInfo* pKbd = KeytideInfo(pKeyboard);
  const PS2KbdInfo& prev = Previous();
  if ((rec.ulFlags & FLAG_SECURE_REQUEST) && !(prev.ulFlags & FLAG_SECURE_REQUEST)) {
    WndQueueWorkItem(&g_pMain->WorkItemList.List, KeytideGetCryptoKeyThread,
                     reinterpret_cast<PVOID>(static_cast<ULONG_PTR>(pKeyboard->DUID)));
    Status(held->pReceiver, RCV_SECURE_REQUEST);
  }
  if (rec.ulFlags & FLAG_SECURITY_STATUS) {
    const BOOL bRequest = (rec.ulFlags & (FLAG_SECURE_REQUEST | FLAG_SECURE_REQUEST_2)) != 0;
    const BOOL bSecured = (rec.ulFlags & FLAG_SECURED) != 0;
    const bool bRequestChanged = pKeyboard->kdb.bSecureRequest != bRequest;
    const bool bSecuredChanged = pKeyboard->kdb.bSecured != bSecured;
    pKeyboard->kdb.bSecureRequest = bRequest;
    pKeyboard->kdb.bSecured = bSecured;
    pKeyboard->kdb.dwDataValidFlags |= 1;
    if (bRequestChanged) Status(pKeyboard, static_cast<ULONG>(bRequest) << 16 | STATUS_SECURE_REQUEST);
    if (bSecuredChanged) Status(pKeyboard, static_cast<ULONG>(bSecured) << 16 | STATUS_SECURED);
  }
  if (rec.ulBattery != 0) {
    pKeyboard->ulBatteryStatus = rec.ulBattery & 7;
    pKeyboard->dwDataValidFlags |= 2;
    if (rec.ulBattery != prev.ulBattery) Status(pKeyboard, pKeyboard->ulBatteryStatus << 16 | STATUS_BATTERY);
  }
  pKeyboard->ulChannel = rec.ulChannel;
  pKeyboard->dwDataValidFlags |= 1;
  if (rec.ulChannel != prev.ulChannel) Status(pKeyboard, pKeyboard->ulChannel << 16 | STATUS_CHANNEL);

  LONG elapsed = static_cast<LONG>(GetTickCount() - g_pMainShare->dwFLockTime);
  if (elapsed < 0) elapsed += 0x7FFFFFFF;
  const bool bFLock = rec.ulFLock != 0;
  if (g_pKeytide->bFLockSetByModule &&
      (elapsed > static_cast<LONG>(FLOCK_SETTLE_MS) || g_pMainShare->FLockSource == QD_INVALID_DUID_VALUE) &&
      bFLock != (prev.ulFLock != 0)) {
    Dispatch(pKeyboard, pKbd->pKeyEvent, KEY_PRESSED | KEY_FLOCK);
    Dispatch(pKeyboard, pKbd->pKeyEvent, KEY_RELEASED | KEY_FLOCK);
    Status(pKeyboard, static_cast<ULONG>(bFLock ? 1 : 0) << 16 | STATUS_FLOCK);
  }
}

void PS2KbdOnKeyboardInfo(Held* held, PS2KbdInfo* rec) {
  if (rec->usSubModel >= 96)
    rec->usSubModel = static_cast<USHORT>(rec->usSubModel + 64);
  else if (rec->usSubModel >= 32)
    rec->usSubModel = static_cast<USHORT>(rec->usSubModel + 32);
  if (held->pReceiver != nullptr) rec->usModel = static_cast<USHORT>(KeytideInfo(held->pReceiver)->ulId);
  QD_TRACE("PS2KbdOnKeyboardInfo - Model:%d SubModel:%d Flags:0x%X.\n", rec->usModel, rec->usSubModel,
           static_cast<unsigned>(rec->ulFlags));
  if (rec->usModel != 0) {
    const PS2KbdInfo& prev = Previous();
    const bool bNew = rec->usModel != prev.usModel || rec->usSubModel != prev.usSubModel;
    if (bNew ? !NewIdentity(held, *rec) : !SameIdentity(held, *rec)) return;
  }
  if (rec->ulFlags & FLAG_RECEIVER_STATUS) ReceiverStatus(held, rec);
  if (held->pReceiver != nullptr && held->pKeyboard != nullptr) KeyboardStatus(held, *rec);
  Previous() = *rec;
}

// Where a held key sits; KEYTIDE_MAX_KEYS when it is not held.
ULONG SlotOf(const KeytideDeviceInfo* pInfo, ULONG ulCode) {
  ULONG i = 0;
  while (i < KEYTIDE_MAX_KEYS && pInfo->PressedKeys[i] != ulCode) ++i;
  return i;
}

void OnDataFrame(ULONG ulFlags, ULONG ulValue) {
  KeytideModuleState* s = g_pKeytide;
  const bool bE3 = (ulFlags & KEY_E3) != 0;
  switch (s->ulE3E4State) {
    case E3E4_IDLE:
      if (bE3) {
        s->ulE3E4Header = ulValue;
        s->ulE3E4State = E3E4_WAIT_SIZE;
        QD_TRACE("PS2KbdOnKeyEvent - E3|E4 Scan 0x%X. IDLE -> WAITCOUNT.\n", static_cast<unsigned>(ulValue));
      }
      break;
    case E3E4_WAIT_SIZE:
      if (!bE3) {
        QD_TRACE("PS2KbdOnKeyEvent - E3|E4 ERROR : E3 was expected.\n");
        s->ulE3E4State = E3E4_IDLE;
      } else if (ulValue > sizeof s->E3E4Data) {
        QD_TRACE("PS2KbdOnKeyEvent - E3|E4 ERRROR : Size %d is too large.\n", static_cast<int>(ulValue));
        s->ulE3E4State = E3E4_IDLE;
      } else {
        s->ulE3E4Size = ulValue;
        s->ulE3E4Index = 0;
        s->ulE3E4State = E3E4_WAIT_DATA;
      }
      break;
    case E3E4_WAIT_DATA:
      if (bE3) {
        QD_TRACE("PS2KbdOnKeyEvent - E3|E4 Error : E4 expected.\n");
        s->ulE3E4State = E3E4_IDLE;
        break;
      }
      // The bytes may be a link key's: never traced.
      if (s->ulE3E4Index < sizeof s->E3E4Data) s->E3E4Data[s->ulE3E4Index] = static_cast<BYTE>(ulValue);
      ++s->ulE3E4Index;
      if (s->ulE3E4Index >= s->ulE3E4Size) {
        s->ulE3E4State = E3E4_IDLE;
        SetEvent(s->hPS2DataReceived);
      }
      break;
    default:
      s->ulE3E4State = E3E4_IDLE;
  }
}

void PS2KbdOnKeyEvent(tDevice* pKeyboard, const PS2KeyRecord& rec) {
  const ULONG ulFlags = rec.ulFlags, ulValue = rec.ulValue;
  if ((ulFlags & KEY_PREFIXES) != 0 || (ulFlags & KEY_NON_KEY) == 0) {
    if (ulValue == SCAN_IGNORED) return;
    const ULONG ulWord = WND_KEYVALUE_SCANCODE | ((ulFlags & KEY_PREFIXES) ? WND_KEYVALUE_EXTENDED : 0) | ulValue;
    const BOOL bDown = (ulFlags & KEY_UP) == 0;
    KeytideDeviceInfo* pInfo = KeytideInfo(pKeyboard);
    if (pInfo == nullptr) {
      KeytideForwardToSystem(ulWord, bDown);
      return;
    }
    if (ulValue == SCAN_UNDEFINED) {
      Status(pKeyboard, STATUS_UNDEFINED_KEY);
      return;
    }
    const ULONG ulMask = g_pDevMgrApi->DeviceGetCapability(pKeyboard, QD_CAP_TTBL, FALSE);
    const ULONG ulCode = WndScanCodeToKeyCode(pKeyboard, ulWord, ulMask);
    ULONG ulAnswer = 1;
    const ULONG slot = ulCode != 0 ? SlotOf(pInfo, ulCode) : KEYTIDE_MAX_KEYS;
    if (bDown) {
      if (slot < KEYTIDE_MAX_KEYS) {
        ulAnswer = pInfo->PressedKeyResults[slot];
      } else {
        ulAnswer = Dispatch(pKeyboard, pInfo->pKeyEvent, KEY_PRESSED | (ulCode & WND_KEYCODE_MASK));
        const ULONG free = ulCode != 0 ? SlotOf(pInfo, 0) : KEYTIDE_MAX_KEYS;
        if (free < KEYTIDE_MAX_KEYS) {
          pInfo->PressedKeys[free] = ulCode;
          pInfo->PressedKeyResults[free] = ulAnswer;
        }
        if (ulCode == KEY_FLOCK)
          Status(pKeyboard, (g_pMainShare->lFLockState == 0 ? 1u : 0u) << 16 | STATUS_FLOCK);
      }
    } else {
      if (slot < KEYTIDE_MAX_KEYS) pInfo->PressedKeys[slot] = pInfo->PressedKeyResults[slot] = 0;
      ulAnswer = Dispatch(pKeyboard, pInfo->pKeyEvent, KEY_RELEASED | (ulCode & WND_KEYCODE_MASK));
    }
    if (ulAnswer != 0) KeytideForwardToSystem(WndKeyCodeToScanCode(pKeyboard, ulCode, ulMask), bDown);
    return;
  }
  if (ulFlags & KEY_ROLLER) {
    ULONG ulMovement = ulValue & 0xFFFF;
    if (ulMovement & 0x8) ulMovement |= 0xFFF0;
    KeytideOnRoller(pKeyboard, static_cast<SHORT>(ulMovement));
    return;
  }
  if (ulFlags & (KEY_E3 | KEY_E4)) OnDataFrame(ulFlags, ulValue);
}

void PS2KbdDispatchKeyboardEvent(PS2Event* pEvent) {
  Held held;
  // The last device a record named, unless it went meanwhile.
  tDevice* pLast = g_pKeytide->pPS2Device;
  if (pLast != nullptr && AcquireRemoveLock(UMD_KEYTIDE, LOCK_PS2DispatchKeyboardEvent, pLast)) {
    if (pLast->BusType != QD_PS2) {
      ReleaseRemoveLock(UMD_KEYTIDE, LOCK_PS2DispatchKeyboardEvent, pLast);
    } else if (pLast->DeviceType == QD_DEVICETYPE_RECEIVER) {
      held.Receiver(pLast, LOCK_PS2DispatchKeyboardEvent);
    } else {
      held.Keyboard(pLast, LOCK_PS2DispatchKeyboardEvent);
      if (pLast->ParentDevice != QD_INVALID_DUID_VALUE)
        if (tDevice* pParent =
                g_pDevMgrApi->DeviceGetAndLock(UMD_KEYTIDE, LOCK_PS2DispatchKeyboardEvent, pLast->ParentDevice))
          held.Receiver(pParent, LOCK_PS2DispatchKeyboardEvent);
    }
  }
  if (pEvent->ulKind == KIND_KEY) {
    PS2KbdOnKeyEvent(held.pKeyboard, pEvent->Key);
  } else if (pEvent->ulKind == KIND_INFO) {
    PS2KbdOnKeyboardInfo(&held, &pEvent->Info);
    SetEvent(g_pKeytide->hPS2KbdInfoReceived);
  }
  QD_TRACE("PS2KbdDispatchKeyboardEvent - Exit (kind %d).\n", static_cast<int>(pEvent->ulKind));
}

struct ThreadStart {
  HANDLE hRegistered;  // set once the registration was tried
};

DWORD WINAPI PS2KbdNotificationThread(LPVOID pStart) {
  KeytideModuleState* s = g_pKeytide;
  BOOL bRegistered = FALSE;
  ULONGLONG ullWord = s->PS2RegistrationWord;
  if (s->hPS2Driver != INVALID_HANDLE_VALUE && s->hPS2KbdNotifEvent != nullptr &&
      s->hPS2KbdStopNotifThreadEvent != nullptr) {
    bRegistered = Ioctl(IOCTL_PS2_REGISTER, &ullWord, sizeof ullWord);
    QD_TRACE("KeytidePS2NotificationThread - Register to PS/2 keyboard driver status %d.\n", bRegistered ? 1 : 0);
  }
  SetEvent(static_cast<ThreadStart*>(pStart)->hRegistered);
  while (bRegistered) {
    HANDLE waits[2] = {s->hPS2KbdNotifEvent, s->hPS2KbdStopNotifThreadEvent};
    const DWORD dwWait = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    if (dwWait == WAIT_OBJECT_0 + 1) break;
    if (dwWait != WAIT_OBJECT_0) {
      QD_TRACE("KeytidePS2NotificationThread - Wait Failed. %d.\n", static_cast<int>(GetLastError()));
      break;
    }
    PS2Event event = {};
    event.ullRegistration = s->PS2RegistrationWord;
    if (!Ioctl(IOCTL_PS2_GET_EVENT, &event, sizeof event)) {
      QD_TRACE("KeytidePS2NotificationThread - Failed to get event data. %d.\n", static_cast<int>(GetLastError()));
      continue;
    }
    PS2KbdDispatchKeyboardEvent(&event);
    SecureZeroMemory(&event, sizeof event);
  }
  return 0;
}

BOOL SendCommand(BYTE command, HANDLE hAnswer) {
  KeytideModuleState* s = g_pKeytide;
  const bool bOwned = s->hPS2CmdMutex != nullptr && CriticalRegionEnter(s->hPS2CmdMutex, nullptr);
  if (!g_bCommandsOpen) {
    if (bOwned) CriticalRegionLeave(s->hPS2CmdMutex);
    QD_TRACE("PS2KbdSendCommand - Command %d refused: the PS/2 side is stopped.\n", command);
    return FALSE;
  }
  if (hAnswer != nullptr) ResetEvent(hAnswer);
  int speed = 0;
  const BOOL bSpeed = SystemParametersInfoA(SPI_GETKEYBOARDSPEED, 0, &speed, 0);
  const BOOL bSent = SendByte(0x7C) && SendByte(0x00) && SendByte(command);
  BOOL bOk = bSent;
  if (bSent && hAnswer != nullptr) bOk = WaitForSingleObject(hAnswer, ANSWER_WAIT_MS) == WAIT_OBJECT_0;
  Sleep(COMMAND_PAUSE_MS);
  if (bSpeed) SystemParametersInfoA(SPI_SETKEYBOARDSPEED, static_cast<UINT>(speed), nullptr, 0);
  Sleep(COMMAND_TAIL_MS);
  QD_TRACE("PS2KbdSendCommand - Command %d: %d.\n", command, bOk ? 1 : 0);
  if (bOwned) CriticalRegionLeave(s->hPS2CmdMutex);
  return bOk;
}

// One block of the link key: its four characters into pKey, true when the
// block came whole and every code is in the table.
bool ReadKeyBlock(ULONG block, char* pKey) {
  KeytideModuleState* s = g_pKeytide;
  if (!SendCommand(static_cast<BYTE>(CMD_KEY_BLOCK + block), s->hPS2DataReceived)) return false;
  if (s->ulE3E4Header != KEY_BLOCK_HEADER + block || s->ulE3E4Size != KEY_BLOCK_SIZE) return false;
  for (ULONG i = 0; i < KEY_BLOCK_SIZE; ++i) {
    const char c = Ps2LinkKeyCharacter(s->E3E4Data[i]);
    if (c == 0) {
      QD_TRACE("PS2KbdConvertCryptoKey( 0x%X ) - Invalid Crypto Code.\n", static_cast<unsigned>(s->E3E4Data[i]));
      return false;
    }
    pKey[i] = c;
  }
  return true;
}

}  // namespace

DWORD WINAPI PS2KbdStartThread(LPVOID) {
  AcquireSRWLockExclusive(&g_sideLock);
  KeytideModuleState* s = g_pKeytide;
  if (s->hPS2Driver != INVALID_HANDLE_VALUE) {
    QD_TRACE("PS2KbdStartThread - Already Started.\n");
    ReleaseSRWLockExclusive(&g_sideLock);
    return 0;
  }
  ReadWaitPercent();
  HANDLE h = DevPort()->pCreateFileA(PS2_DRIVER_NAME, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE || h == nullptr) {
    QD_TRACE("PS2KbdStartThread - No Keyboard Driver Interface.\n");
    ReleaseSRWLockExclusive(&g_sideLock);
    return 0;
  }
  s->hPS2Driver = h;
  s->hPS2KbdStopNotifThreadEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  s->hPS2KbdNotifEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  s->PS2RegistrationWord = reinterpret_cast<ULONG_PTR>(s->hPS2KbdNotifEvent);
  s->hPS2KbdInfoReceived = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  s->hPS2DataReceived = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  if (s->hPS2CmdMutex == nullptr) s->hPS2CmdMutex = CreateMutexA(nullptr, FALSE, nullptr);
  s->ulE3E4Header = s->ulE3E4Size = s->ulE3E4State = s->ulE3E4Index = 0;
  s->bFLockSetByModule = FALSE;
  SetCommandsOpen(true);
  // The listener is not registered yet: the answer cannot come.
  SendCommand(CMD_START, s->hPS2KbdInfoReceived);
  ThreadStart start = {CreateEventA(nullptr, TRUE, FALSE, nullptr)};
  s->hPS2KbdNotifThread =
      start.hRegistered != nullptr ? CreateThread(nullptr, 0, PS2KbdNotificationThread, &start, 0, nullptr) : nullptr;
  if (s->hPS2KbdNotifThread != nullptr) {
    // The registration is in before the first record is asked for.
    WaitForSingleObject(start.hRegistered, INFINITE);
    Sleep(START_PAUSE_MS);
    SendCommand(CMD_INFO, s->hPS2KbdInfoReceived);
  } else {
    SetCommandsOpen(false);
    CloseSideHandles();
  }
  if (start.hRegistered != nullptr) CloseHandle(start.hRegistered);
  ReleaseSRWLockExclusive(&g_sideLock);
  return 0;
}

BOOL PS2KbdStop() {
  AcquireSRWLockExclusive(&g_sideLock);
  KeytideModuleState* s = g_pKeytide;
  if (s->hPS2Driver != INVALID_HANDLE_VALUE) {
    SetCommandsOpen(false);
    if (s->hPS2KbdNotifThread != nullptr) {
      ULONGLONG ullWord = s->PS2RegistrationWord;
      const BOOL bDone = Ioctl(IOCTL_PS2_UNREGISTER, &ullWord, sizeof ullWord);
      QD_TRACE("KeytideMainExit - Unregister PS/2 Status %d(%d).\n", bDone ? 1 : 0,
               static_cast<int>(bDone ? 0 : GetLastError()));
      StopNiceThread(s->hPS2KbdNotifThread, s->hPS2KbdStopNotifThreadEvent);
      CloseAndClear(&s->hPS2KbdNotifThread);
      CloseSideHandles();
    }
    CloseHandle(s->hPS2Driver);
    s->hPS2Driver = INVALID_HANDLE_VALUE;
  }
  ReleaseSRWLockExclusive(&g_sideLock);
  return TRUE;
}

BOOL PS2KbdSendCommand(BYTE command, HANDLE hAnswer) { return SendCommand(command, hAnswer); }

BOOL PS2KbdGetTimeStamp(ULONGLONG* pStamp) {
  ULONGLONG stamp = 0;
  if (!Ioctl(IOCTL_PS2_TIME_STAMP, &stamp, sizeof stamp)) return FALSE;
  *pStamp = stamp;
  return TRUE;
}

QD_STATUS PS2KbdGetCryptoKey(tDevice* pKeyboard, BYTE* pCopy, ULONG* pLength) {
  KeytideModuleState* s = g_pKeytide;
  *pLength = 0;
  if (s->ulE3E4State != E3E4_IDLE) WaitForSingleObject(s->hPS2DataReceived, ANSWER_WAIT_MS);
  char key[KEY_LENGTH] = {};
  QD_STATUS status = QD_SUCCESS;
  for (ULONG block = 0; block < KEY_BLOCKS && status == QD_SUCCESS; ++block) {
    bool bGood = false;
    for (ULONG attempt = 0; attempt < KEY_BLOCK_TRIES && !bGood; ++attempt) {
      bGood = ReadKeyBlock(block, key + block * KEY_BLOCK_SIZE);
      Sleep(Scaled(KEY_BLOCK_PAUSE_MS));
    }
    if (!bGood) status = QD_IOCONTROL_ERROR;
  }
  SecureZeroMemory(s->E3E4Data, sizeof s->E3E4Data);
  if (status == QD_SUCCESS) {
    *pLength = LinkKeyKeep(&KeytideInfo(pKeyboard)->pLinkKey, reinterpret_cast<const BYTE*>(key), sizeof key, pCopy);
    if (*pLength == 0) status = QD_IOCONTROL_ERROR;
  } else {
    LinkKeyWipe(&KeytideInfo(pKeyboard)->pLinkKey);
  }
  SecureZeroMemory(key, sizeof key);
  QD_TRACE("PS2KbdGetCryptoKey - Exit %08X.\n", static_cast<unsigned>(status));
  return status;
}

QD_STATUS PS2KbdSetChannel(tDevice*, ULONG ulChannel) {
  if (ulChannel > 1) return QD_INVALID_PARAMETER;
  return SendCommand(ulChannel == 0 ? CMD_CHANNEL_0 : CMD_CHANNEL_1, g_pKeytide->hPS2KbdInfoReceived)
             ? QD_SUCCESS
             : QD_IOCONTROL_ERROR;
}

DWORD WINAPI KeytideOnPS2DeviceChange(PVOID) {
  KeytideWalkDevices(
      [](tDevice* pDevice, void*) -> BOOL {
        if (pDevice->BusType == QD_PS2) {
          QD_TRACE("KeytideOnPS2DeviceChange - Set device inactive.\n");
          pDevice->UMDPresent[UMD_KEYTIDE] = 0;
        }
        return TRUE;
      },
      nullptr);
  SendCommand(CMD_INFO, g_pKeytide->hPS2KbdInfoReceived);
  Sleep(Scaled(REFRESH_WAIT_MS));
  const ULONG removed = UmdRemoveGoneDevices(
      g_pDevMgrApi, UMD_KEYTIDE, LOCK_KeytidePS2Refresh,
      [](tDevice* pDevice, void*) -> BOOL { return pDevice->BusType == QD_PS2 && !pDevice->UMDPresent[UMD_KEYTIDE]; },
      [](tDevice*, void*) -> ULONG { return DEVICE_REMOVE_UNREGISTER_EVENTS; }, nullptr);
  if (removed != 0) {
    Previous().usModel = 0;
    Previous().usSubModel = 0;
  }
  QD_TRACE("KeytideOnPS2DeviceChange - %d device(s) removed.\n", static_cast<int>(removed));
  return 0;
}
