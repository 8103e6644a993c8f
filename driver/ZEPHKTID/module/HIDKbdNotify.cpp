// The notification threads of the USB half: one per keyboard or receiver
// that has registered events, each with one overlapped read outstanding on
// the device's handle, and the decoders of their records: keys, the sleep
// key and the roller of a keyboard, the status fields of a receiver.
#include "Keytide.h"

#include "DbgTrace.h"
#include "DevPort.h"
#include "DrvMainData.h"
#include "DrvShared.h"
#include "KeyCodes.h"
#include "QdCapabilities.h"
#include "QdLockIds.h"
#include "ShareList.h"
#include "SynchMgr.h"
#include "WndWorkItem.h"

namespace {

constexpr BYTE KEYBOARD_RECORD_SIZE = 5;

QD_DUID DuidOf(LPVOID p) { return static_cast<QD_DUID>(reinterpret_cast<ULONG_PTR>(p)); }

// How one read ended: a record came, its completion failed, the stop
// event was set, the wait failed, or the read could not be issued.
enum class ReadEnd { Record, Failed, Stopped, Unexpected, IoError };

struct Reader {
  HANDLE hDevice;
  HANDLE hEvent;
  HANDLE hStop;
  OVERLAPPED ov;
  bool bOutstanding;
  DWORD dwLastError;
};

// `issued` runs once the read is issued, before any wait.
template <typename F>
ReadEnd Read(Reader* r, DWORD dwIoctl, void* pRecord, DWORD dwSize, F issued) {
  const tDevPort* port = DevPort();
  ZeroMemory(&r->ov, sizeof r->ov);
  r->ov.hEvent = r->hEvent;
  DWORD dwDone = 0;
  const BOOL bDone = port->pDeviceIoControl(r->hDevice, dwIoctl, pRecord, dwSize, pRecord, dwSize, &dwDone, &r->ov);
  r->dwLastError = bDone ? ERROR_SUCCESS : GetLastError();
  issued();
  if (bDone) return ReadEnd::Record;
  if (r->dwLastError != ERROR_IO_PENDING) return ReadEnd::IoError;
  r->bOutstanding = true;
  HANDLE waits[2] = {r->hEvent, r->hStop};
  const DWORD dwWait = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
  if (dwWait == WAIT_OBJECT_0) {
    r->bOutstanding = false;
    if (!port->pGetOverlappedResult(r->hDevice, &r->ov, &dwDone, TRUE)) {
      r->dwLastError = GetLastError();
      return ReadEnd::Failed;
    }
    return ReadEnd::Record;
  }
  return dwWait == WAIT_OBJECT_0 + 1 ? ReadEnd::Stopped : ReadEnd::Unexpected;
}

// A read still outstanding is cancelled and waited for: its record and
// buffer live on the thread's stack.
void EndReads(Reader* r) {
  if (r->bOutstanding) {
    DWORD dwDone = 0;
    DevPort()->pCancelIo(r->hDevice);
    DevPort()->pGetOverlappedResult(r->hDevice, &r->ov, &dwDone, TRUE);
    r->bOutstanding = false;
  }
  CloseHandle(r->hEvent);
}

}  // namespace

DWORD WINAPI HIDKBDKeyboardNotificationThread(LPVOID pDuid) {
  const QD_DUID duid = DuidOf(pDuid);
  HANDLE hEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  if (hEvent == nullptr) return QD_LOW_RESOURCES;
  tDevice* pKeyboard = g_pDevMgrApi->DeviceGetAndLock(UMD_KEYTIDE, LOCK_HIDKBDKeyboardNotificationThread, duid);
  if (pKeyboard == nullptr) {
    CloseHandle(hEvent);
    QD_TRACE("HIDKBDKeyboardNotificationThread - Exit. Failed to get Keyboard (DUID:0x%08X).\n",
             static_cast<unsigned>(duid));
    return 0;
  }
  KeytideDeviceInfo* pInfo = KeytideInfo(pKeyboard);
  bool bLocked = true;
  Reader r = {pInfo->hDevice, hEvent, pInfo->hStopThreadEvent, {}, false, ERROR_SUCCESS};
  BYTE on = 1;
  const BOOL bRegistered = KeytideDeviceIoControl(pInfo->hDevice, KEYTIDE_IOCTL_901, &on, sizeof on);
  QD_TRACE("HIDKBDKeyboardNotificationThread - Register Event Status %d.\n", bRegistered ? 1 : 0);
  for (bool bGo = bRegistered != FALSE; bGo;) {
    BYTE record[KEYBOARD_RECORD_SIZE] = {KEYBOARD_RECORD_SIZE};
    // The lock is given up while the read waits, so that a removal can go ahead.
    auto release = [&] {
      if (bLocked) ReleaseRemoveLock(UMD_KEYTIDE, LOCK_HIDKBDKeyboardNotificationThread, pKeyboard);
      bLocked = false;
    };
    const ReadEnd end = Read(&r, KEYTIDE_IOCTL_902, record, record[0], release);
    switch (end) {
      case ReadEnd::Record:
        break;
      case ReadEnd::Failed:
        QD_TRACE("HIDKBDKeyboardNotificationThread - Overlapped IO failed. LastError : %d.\n",
                 static_cast<int>(r.dwLastError));
        bGo = false;
        continue;
      case ReadEnd::Stopped:
        QD_TRACE("HIDKBDKeyboardNotificationThread - Normal Thread Stop.\n");
        bGo = false;
        continue;
      case ReadEnd::Unexpected:
        QD_TRACE("HIDKBDKeyboardNotificationThread - Unexpected WAIT return value. %d.\n",
                 static_cast<int>(GetLastError()));
        bGo = false;
        continue;
      case ReadEnd::IoError:
        QD_TRACE("HIDKBDKeyboardNotificationThread - Unexpected IO Error...\n");
        bGo = false;
        continue;
    }
    if (AcquireRemoveLock(UMD_KEYTIDE, LOCK_HIDKBDKeyboardNotificationThread, pKeyboard)) {
      bLocked = true;
      HIDKbdDispatchTccfltrEvent(pKeyboard, record);
    } else {
      QD_TRACE("HIDKBDKeyboardNotificationThread - DEVICE IS BEEING REMOVED.\n");
    }
  }
  EndReads(&r);
  if (r.dwLastError == ERROR_OPERATION_ABORTED) {
    QD_TRACE("HIDKBDKeyboardNotificationThread - Device Removed. Closing Handle.\n");
    CloseHandle(pInfo->hDevice);
    pInfo->hDevice = nullptr;
  } else {
    BYTE off = 0;
    DWORD dwDone = 0;
    if (!DevPort()->pDeviceIoControl(pInfo->hDevice, KEYTIDE_IOCTL_901, &off, sizeof off, &off, sizeof off, &dwDone,
                                     nullptr))
      QD_TRACE("HIDKBDKeyboardNotificationThread - notifications off failed %d.\n", static_cast<int>(GetLastError()));
  }
  if (bLocked) ReleaseRemoveLock(UMD_KEYTIDE, LOCK_HIDKBDKeyboardNotificationThread, pKeyboard);
  return 0;
}

DWORD WINAPI HIDKbdReceiverNotificationThread(LPVOID pDuid) {
  auto* pReceiver = static_cast<tDevice*>(ListGetAt(g_pMainShare, &g_pMainShare->deviceList, DuidOf(pDuid)));
  if (pReceiver == nullptr || pReceiver->DeviceType != QD_DEVICETYPE_RECEIVER || KeytideInfo(pReceiver) == nullptr)
    return QD_INTERNAL_ERROR;
  HANDLE hEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  if (hEvent == nullptr) return QD_LOW_RESOURCES;
  KeytideDeviceInfo* pInfo = KeytideInfo(pReceiver);
  Reader r = {pInfo->hDevice, hEvent, pInfo->hStopThreadEvent, {}, false, ERROR_SUCCESS};
  for (bool bGo = true; bGo;) {
    BYTE record[KEYTIDE_STATUS_REPORT_SIZE] = {};
    record[0] = KEYTIDE_STATUS_REPORT_SIZE;
    record[4] = static_cast<BYTE>(pInfo->ulId);
    record[5] = static_cast<BYTE>(pInfo->ulId >> 8);
    const ReadEnd end = Read(&r, KEYTIDE_IOCTL_907, record, sizeof record, [] {});
    QD_TRACE("HIDKbdReceiverNotificationThread - IO %d. Error 0x%X.\n", end == ReadEnd::Record ? 1 : 0,
             static_cast<unsigned>(r.dwLastError));
    switch (end) {
      case ReadEnd::Record:
        break;
      case ReadEnd::Failed:
        QD_TRACE("HIDKbdReceiverNotificationThread - Overlapped IO failed. %d.\n", static_cast<int>(r.dwLastError));
        bGo = false;
        continue;
      case ReadEnd::Stopped:
        QD_TRACE("HIDKbdReceiverNotificationThread - Normal Thread Stop.\n");
        bGo = false;
        continue;
      case ReadEnd::Unexpected:
        QD_TRACE("HIDKbdReceiverNotificationThread - Unexpected Wait return. %d.\n", static_cast<int>(GetLastError()));
        bGo = false;
        continue;
      case ReadEnd::IoError:
        QD_TRACE("HIDKbdReceiverNotificationThread - Unexpected IO Error. %d.\n", static_cast<int>(r.dwLastError));
        bGo = false;
        continue;
    }
    QD_TRACE("HIDKbdReceiverNotificationThread - Receiver event received.\n");
    if (AcquireRemoveLock(UMD_KEYTIDE, LOCK_HIDKbdReceiverNotificationThread, pReceiver)) {
      HIDKbdDispatchTHidUsbEvent(pReceiver, record);
      ReleaseRemoveLock(UMD_KEYTIDE, LOCK_HIDKbdReceiverNotificationThread, pReceiver);
    }
  }
  EndReads(&r);
  return 0;
}

namespace {

constexpr BYTE ID_KEY_MAP = 1, ID_SLEEP = 2, ID_CONSUMER = 3, ID_ROLLER = 4;
constexpr ULONG KEY_PRESSED = 0x1000000, KEY_RELEASED = 0x2000000;
constexpr ULONG KEY_SLEEP = 0x10082, KEY_FLOCK_BUTTON = 0x90040, KEY_FLOCK_CORDLESS = 0xC0040;
constexpr USHORT PAGE_CONSUMER = 0x0C, PAGE_BUTTON = 0x09, USAGE_DISCARDED = 0x1F;
constexpr ULONG MAX_REPORT_KEYS = 8;
constexpr ULONG STATUS_BATTERY = 0x0001, STATUS_CHANNEL = 0x0002, STATUS_UNDEFINED_KEY = 0x10004,
                STATUS_FLOCK = 0x0201, STATUS_USER_ACT = 0x0202, STATUS_SECURED = 0x0203;
constexpr ULONG RCV_LOCK_REQUEST = 0x0302, RCV_SECURE_LOCK_REQUEST = 0x10302, RCV_LOCK_ON = 0x10301,
                RCV_LOCK_OFF = 0x20301, RCV_DEVICE_LOCKED = 0x0303;
constexpr BYTE NO_INFO = 0xFF;

// 1 when the event is to go on to the system (also when no client has it).
ULONG Dispatch(tDevice* pDevice, tHWEvent* pEvent, ULONG ulParam) {
  if (pEvent == nullptr) return 1;
  return g_pDevMgrApi->DeviceDispatchEvent(pDevice, pEvent, ulParam, nullptr, 0);
}

void ForwardKey(tDevice* pKeyboard, ULONG ulCode, BOOL bDown) {
  const ULONG ulMask = g_pDevMgrApi->DeviceGetCapability(pKeyboard, QD_CAP_TTBL, FALSE);
  KeytideForwardToSystem(WndKeyCodeToScanCode(pKeyboard, ulCode, ulMask), bDown);
}

// The key list of one consumer-control report: consumer usages (each
// cleared from the report once taken), then the buttons left in it.
ULONG ReportKeys(tDevice* pKeyboard, const BYTE* pRecord, ULONG* pKeys) {
  KeytideDeviceInfo* pInfo = KeytideInfo(pKeyboard);
  const DevMgrApi* api = g_pDevMgrApi;
  if (pInfo->pPreparsedData == nullptr) {
    QD_TRACE("HIDKbdDispatchTccfltrEvent - Missing HID parsing Info / Function.\n");
    InterlockedExchange(&g_pKeytide->bMissingPPData, 1);
    return 0;
  }
  if (api->pHidP_GetUsages == nullptr) return 0;
  BYTE report[64] = {};
  const ULONG ulLength = pInfo->ulReportLength < sizeof report ? pInfo->ulReportLength : sizeof report;
  if (ulLength < 1) return 0;
  report[0] = pInfo->ReportId;
  for (ULONG i = 1; i < 4 && i < ulLength; ++i) report[i] = pRecord[1 + i];
  auto* pReport = reinterpret_cast<PCHAR>(report);
  ULONG n = 0;
  USAGE usages[MAX_REPORT_KEYS];
  ULONG count = MAX_REPORT_KEYS;
  NTSTATUS status = api->pHidP_GetUsages(HidP_Input, PAGE_CONSUMER, 0, usages, &count, pInfo->pPreparsedData, pReport,
                                         ulLength);
  if (status != HIDP_STATUS_SUCCESS) {
    QD_TRACE("HIDKbdDispatchTccfltrEvent - GetUsage( COMSUMER ) Failed %X.\n", static_cast<unsigned>(status));
    count = 0;
  }
  for (ULONG i = 0; i < count; ++i) {
    if (usages[i] == USAGE_DISCARDED) {
      QD_TRACE("HIDKbdDispatchTccfltrEvent - Usage CC 0x%X DISCARDED.\n", static_cast<unsigned>(usages[i]));
      continue;
    }
    USAGE one = usages[i];
    ULONG ulOne = 1;
    if (api->pHidP_UnsetUsages != nullptr &&
        api->pHidP_UnsetUsages(HidP_Input, PAGE_CONSUMER, 0, &one, &ulOne, pInfo->pPreparsedData, pReport, ulLength) ==
            HIDP_STATUS_SUCCESS &&
        n < MAX_REPORT_KEYS)
      pKeys[n++] = 0xC0000 + usages[i];
  }
  count = MAX_REPORT_KEYS;
  status = api->pHidP_GetUsages(HidP_Input, PAGE_BUTTON, 0, usages, &count, pInfo->pPreparsedData, pReport, ulLength);
  if (status != HIDP_STATUS_SUCCESS) {
    QD_TRACE("HIDKbdDispatchTccfltrEvent - GetUsage( BUTTON ) Failed %X.\n", static_cast<unsigned>(status));
    count = 0;
  }
  for (ULONG i = 0; i < count && n < MAX_REPORT_KEYS; ++i) pKeys[n++] = 0x90000 + usages[i];
  return n;
}

enum class Slot { Idle, Held, Pressed, Released };

void DispatchConsumerReport(tDevice* pKeyboard, const BYTE* pRecord) {
  KeytideDeviceInfo* pInfo = KeytideInfo(pKeyboard);
  ULONG keys[MAX_REPORT_KEYS];
  const ULONG n = ReportKeys(pKeyboard, pRecord, keys);
  if (pInfo->pPreparsedData == nullptr) return;
  Slot slots[KEYTIDE_MAX_KEYS];
  for (ULONG i = 0; i < KEYTIDE_MAX_KEYS; ++i) slots[i] = pInfo->PressedKeys[i] != 0 ? Slot::Released : Slot::Idle;
  for (ULONG k = 0; k < n; ++k) {
    ULONG i = 0;
    while (i < KEYTIDE_MAX_KEYS && pInfo->PressedKeys[i] != keys[k]) ++i;
    if (i < KEYTIDE_MAX_KEYS) {
      slots[i] = Slot::Held;
      continue;
    }
    for (i = 0; i < KEYTIDE_MAX_KEYS && pInfo->PressedKeys[i] != 0; ++i) {
    }
    if (i == KEYTIDE_MAX_KEYS) continue;  // no free slot: dropped
    pInfo->PressedKeys[i] = keys[k];
    slots[i] = Slot::Pressed;
  }
  for (ULONG i = 0; i < KEYTIDE_MAX_KEYS; ++i) {
    const ULONG ulCode = pInfo->PressedKeys[i];
    if (slots[i] == Slot::Pressed) {
      if (Dispatch(pKeyboard, pInfo->pKeyEvent, KEY_PRESSED | (ulCode & WND_KEYCODE_MASK)) == 1)
        ForwardKey(pKeyboard, ulCode, TRUE);
    } else if (slots[i] == Slot::Released) {
      const ULONG ulGoOn = Dispatch(pKeyboard, pInfo->pKeyEvent, KEY_RELEASED | (ulCode & WND_KEYCODE_MASK));
      if (ulCode == KEY_FLOCK_BUTTON && pKeyboard->ParentDevice == QD_INVALID_DUID_VALUE &&
          pInfo->pStatusEvent != nullptr)
        Dispatch(pKeyboard, pInfo->pStatusEvent, (g_pMainShare->lFLockState == 0 ? 1u : 0u) << 16 | STATUS_FLOCK);
      pInfo->PressedKeys[i] = 0;
      if (ulGoOn == 1) ForwardKey(pKeyboard, ulCode, FALSE);
    }
  }
}

}  // namespace

void HIDKbdDispatchTccfltrEvent(tDevice* pKeyboard, const BYTE* pRecord) {
  if (pKeyboard == nullptr) {
    QD_TRACE("HIDKbdDispatchTccfltrEvent - pDevice is NULL !.\n");
    return;
  }
  KeytideDeviceInfo* pInfo = KeytideInfo(pKeyboard);
  switch (pRecord[1]) {
    case ID_KEY_MAP: {
      const ULONG ulMap = pRecord[2] | pRecord[3] << 8 | pRecord[4] << 16;
      QD_TRACE("HIDKbdDispatchTccfltrEvent - KeyMap %08X - UP %08X - DN %08X.\n", static_cast<unsigned>(ulMap),
               static_cast<unsigned>(pInfo->ulPressedMap & ~ulMap), static_cast<unsigned>(ulMap & ~pInfo->ulPressedMap));
      pInfo->ulPressedMap = ulMap;
      break;
    }
    case ID_SLEEP:
      if (pInfo->pKeyEvent != nullptr && (pRecord[2] == 0 || pRecord[2] == 1))
        Dispatch(pKeyboard, pInfo->pKeyEvent, (pRecord[2] == 1 ? KEY_PRESSED : KEY_RELEASED) | KEY_SLEEP);
      break;
    case ID_CONSUMER:
      DispatchConsumerReport(pKeyboard, pRecord);
      break;
    case ID_ROLLER:
      KeytideOnRoller(pKeyboard, static_cast<signed char>(pRecord[2]));
      break;
    default:
      break;
  }
}

namespace {

// The status record's bytes by name, in the order of the entry trace.
struct StatusField {
  const char* sName;
  int offset;
};
constexpr StatusField STATUS_FIELDS[] = {{"Battery", 6},     {"Channel", 7},  {"UserAct", 13},   {"DevBtn", 14},
                                         {"DeviceLocked", 9}, {"LockState", 8}, {"Unlock", 10},    {"SecLockReq", 15},
                                         {"F-Lock", 17},      {"Secured", 16}, {"Suspend", 11},   {"PowerUp", 12},
                                         {"UndefinedKey", 18}};
constexpr int OFS_BATTERY = 6, OFS_CHANNEL = 7, OFS_LOCK_STATE = 8, OFS_DEVICE_LOCKED = 9, OFS_UNLOCK = 10,
              OFS_USER_ACT = 13, OFS_SEC_LOCK_REQ = 15, OFS_SECURED = 16, OFS_FLOCK = 17, OFS_UNDEFINED_KEY = 18;

}  // namespace

void HIDKbdDispatchTHidUsbEvent(tDevice* pReceiver, const BYTE* pRecord) {
  KeytideDeviceInfo* pRcv = KeytideInfo(pReceiver);
  const BYTE* last = pRcv->LastStatusReport;
  auto changed = [&](int at) { return pRecord[at] != NO_INFO && pRecord[at] != last[at]; };
  for (const StatusField& f : STATUS_FIELDS)
    QD_TRACE("HIDKbdDispatchTHidUsbEvent - %12s:0x%X.\n", f.sName, static_cast<unsigned>(pRecord[f.offset]));
  // The keyboard is held for the dispatch: one being removed counts as none.
  tDevice* pKeyboard = KeytideFindChidDevice(QD_INVALID_POS, pReceiver);
  if (pKeyboard != nullptr && !AcquireRemoveLock(UMD_KEYTIDE, LOCK_HIDKbdReceiverDispatch, pKeyboard))
    pKeyboard = nullptr;
  KeytideDeviceInfo* pKbd = KeytideInfo(pKeyboard);
  if (pKeyboard != nullptr)
    QD_TRACE("HIDKbdDispatchTHidUsbEvent - Found Keyboard '%s' - 0x%08X.\n", pKeyboard->sPersitentName,
             static_cast<unsigned>(pKeyboard->DUID));
  auto keyboardStatus = [&](ULONG ulParam) {
    if (pKbd != nullptr && pKbd->pStatusEvent != nullptr) Dispatch(pKeyboard, pKbd->pStatusEvent, ulParam);
  };
  auto receiverStatus = [&](ULONG ulParam) {
    if (pRcv->pStatusEvent != nullptr) Dispatch(pReceiver, pRcv->pStatusEvent, ulParam);
  };

  if (pRecord[OFS_UNDEFINED_KEY] != NO_INFO) keyboardStatus(STATUS_UNDEFINED_KEY);
  if (changed(OFS_BATTERY)) {
    QD_TRACE("HIDKbdDispatchTHidUsbEvent - Battery Level Change %d.\n", pRecord[OFS_BATTERY]);
    if (pKeyboard != nullptr) {
      pKeyboard->ulBatteryStatus = pRecord[OFS_BATTERY] & 7;
      pKeyboard->dwDataValidFlags |= 2;
      keyboardStatus(static_cast<ULONG>(pRecord[OFS_BATTERY]) << 16 | STATUS_BATTERY);
    } else {
      QD_TRACE("HIDKbdDispatchTHidUsbEvent - Battery status from an unknown keyboard.\n");
    }
  }
  if (changed(OFS_CHANNEL)) {
    QD_TRACE("HIDKbdDispatchTHidUsbEvent - Channel Change %d.\n", pRecord[OFS_CHANNEL]);
    if (pKeyboard != nullptr)
      keyboardStatus((static_cast<ULONG>(pRecord[OFS_CHANNEL]) + 1) << 16 | STATUS_CHANNEL);
    else
      QD_TRACE("HIDKbdDispatchTHidUsbEvent - Channel status from an unknown keyboard.\n");
  }
  if (changed(OFS_DEVICE_LOCKED)) {
    QD_TRACE("HIDKbdDispatchTHidUsbEvent - Receiver Lock Request - %d.\n", pRecord[OFS_DEVICE_LOCKED]);
    receiverStatus(RCV_LOCK_REQUEST);
  }
  if (changed(OFS_SEC_LOCK_REQ)) {
    QD_TRACE("HIDKbdDispatchTHidUsbEvent - Receiver SECURE Lock Request - %d.\n", pRecord[OFS_SEC_LOCK_REQ]);
    if (pKeyboard != nullptr) {
      if (pRecord[OFS_SEC_LOCK_REQ] != 0)
        WndQueueWorkItem(&g_pMain->WorkItemList.List, KeytideGetCryptoKeyThread,
                         reinterpret_cast<PVOID>(static_cast<ULONG_PTR>(pKeyboard->DUID)));
      receiverStatus(RCV_SECURE_LOCK_REQUEST);
    }
  }
  if (changed(OFS_LOCK_STATE)) {
    QD_TRACE("HIDKbdDispatchTHidUsbEvent - Receiver Lock State %d.\n", pRecord[OFS_LOCK_STATE]);
    if (pRecord[OFS_LOCK_STATE] == 0) {
      receiverStatus(RCV_LOCK_OFF);
    } else if (pRecord[OFS_LOCK_STATE] == 1) {
      receiverStatus(RCV_LOCK_ON);
      if (pKeyboard != nullptr && pKeyboard->kdb.bSecureRequest) {
        ULONG io[3] = {sizeof io, 0, 0};
        if (HIDKbdGetChannel(pKeyboard, pReceiver, io) == QD_SUCCESS && io[1] == 0)
          HIDKbdSetChannel(pKeyboard, pReceiver, io);
      }
    }
  }
  if (changed(OFS_UNLOCK)) {
    QD_TRACE("HIDKbdDispatchTHidUsbEvent - Receiver Unlock - %d.\n", pRecord[OFS_UNLOCK]);
    receiverStatus(RCV_LOCK_ON);
  }
  if (changed(OFS_DEVICE_LOCKED)) {
    QD_TRACE("HIDKbdDispatchTHidUsbEvent - Device Locked %d.\n", pRecord[OFS_DEVICE_LOCKED]);
    receiverStatus(RCV_DEVICE_LOCKED);
  }
  if (changed(OFS_FLOCK)) {
    QD_TRACE("HIDKbdDispatchTHidUsbEvent - Keyboard FLock Status - %d.\n", pRecord[OFS_FLOCK]);
    if (pKeyboard != nullptr && (g_pMain->dwSessionState & SESSION_DISCONNECTED) == 0) {
      const LONG state = pRecord[OFS_FLOCK] != 0 ? 1 : 0;
      if (state != g_pMainShare->lFLockState && pKbd->bFLockSet) {
        if (pKbd->pKeyEvent != nullptr) {
          Dispatch(pKeyboard, pKbd->pKeyEvent, KEY_PRESSED | KEY_FLOCK_CORDLESS);
          Dispatch(pKeyboard, pKbd->pKeyEvent, KEY_RELEASED | KEY_FLOCK_CORDLESS);
        }
        keyboardStatus(static_cast<ULONG>(state) << 16 | STATUS_FLOCK);
      }
    }
  }
  if (changed(OFS_USER_ACT)) {
    QD_TRACE("HIDKbdDispatchTHidUsbEvent - Keyboard User Act - %d.\n", pRecord[OFS_USER_ACT]);
    if (pKeyboard != nullptr) {
      pKeyboard->kdb.bSecureRequest = pRecord[OFS_USER_ACT] != 0;
      keyboardStatus(static_cast<ULONG>(pRecord[OFS_USER_ACT]) << 16 | STATUS_USER_ACT);
    }
  }
  if (changed(OFS_SECURED)) {
    QD_TRACE("HIDKbdDispatchTHidUsbEvent - Keyboard Secured State - %d.\n", pRecord[OFS_SECURED]);
    if (pKeyboard != nullptr) {
      pKeyboard->kdb.bSecured = pRecord[OFS_SECURED] != 0;
      pKeyboard->kdb.dwDataValidFlags |= 1;
      keyboardStatus(static_cast<ULONG>(pKeyboard->kdb.bSecured) << 16 | STATUS_SECURED);
    }
  }
  CopyMemory(pRcv->LastStatusReport, pRecord, KEYTIDE_STATUS_REPORT_SIZE);
  if (pKeyboard != nullptr) ReleaseRemoveLock(UMD_KEYTIDE, LOCK_HIDKbdReceiverDispatch, pKeyboard);
}
