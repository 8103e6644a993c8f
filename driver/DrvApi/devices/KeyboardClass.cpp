// The keyboard class: row 2 of the device-type handler table, and the F-Lock
// manager of the main process. It answers the global functions as every row
// does, the secured-link state from the record and the F-Lock state from the
// shared memory, checks keyboard registrations and decides which of them an
// incoming keyboard event matches.
//
// One F-Lock state serves all keyboards and receivers: a change reported by
// one keyboard, or set by a client, is spread by the F-Lock thread to every
// other capable device, and kept in "FMode" between runs. A receiver whose
// keyboard has no F-Lock key has its F-Lock forced on.
//
// A keyboard's link key is never read from or written to the device record,
// which every process can map: the device module keeps it in the main
// process and serves its one fetch.
#include "DeviceTypes.h"

#include <cstring>
#include <type_traits>

#include "DbgTrace.h"
#include "DeviceLookup.h"
#include "DeviceModels.h"
#include "DeviceRecords.h"
#include "DrvClient.h"
#include "DrvEvents.h"
#include "DrvSettings.h"
#include "MainData.h"
#include "MainPending.h"
#include "QdApi.h"
#include "QdLockIds.h"
#include "SynchMgr.h"

static_assert(std::is_same_v<decltype(&KeyboardInit), PFN_DEVICE_INIT>);
static_assert(std::is_same_v<decltype(&KeyboardStart), PFN_DEVICE_START>);
static_assert(std::is_same_v<decltype(&KeyboardOnFLockStatusChange), QD_EVENT_CALLBACK>);
static_assert(std::is_same_v<decltype(&KeyboardSetFLockCallback), PFN_DEVICE_LIST_CALLBACK>);
static_assert(std::is_same_v<decltype(&KeyboardFLockThread), LPTHREAD_START_ROUTINE>);
static_assert(std::is_same_v<decltype(&KeyboardStop), PFN_DEVICE_STOP>);
static_assert(std::is_same_v<decltype(&KeyboardCompareEvent), PFN_DEVICE_COMPARE_EVENT>);
static_assert(std::is_same_v<decltype(&KeyboardPreDeviceControl), PFN_DEVICE_PRE_CONTROL>);
static_assert(std::is_same_v<decltype(&KeyboardPostDeviceControl), PFN_DEVICE_POST_CONTROL>);
static_assert(std::is_same_v<decltype(&KeyboardIsEventValid), PFN_DEVICE_IS_EVENT_VALID>);
static_assert(std::is_same_v<decltype(&KeyboardRestoreAllSettings), PFN_DEVICE_RESTORE_ALL>);

const tDeviceTypeHandlers g_KeyboardTypeHandlers = {
    KeyboardInit,
    KeyboardStart,
    KeyboardStop,
    KeyboardCompareEvent,
    KeyboardPreDeviceControl,
    KeyboardPostDeviceControl,
    KeyboardIsEventValid,
    KeyboardRestoreAllSettings,
};

namespace {

constexpr ULONG kEventParamIsValid = 3;  // a read-complete registration with parameter 0 takes these
constexpr QD_EVENT kKeyboardEventLast = 0x2000003;
// A key registration's code that stands for every code of its page, as 0
// does: what the registration makes of a letter or digit key.
constexpr ULONG kEveryCodeOfPage = 0xFFFF;

// Key event parameter: the code in bits 0-15, the page in bits 16-23, the
// state in bits 24-31 (1 pressed, 2 released; a registration may hold both).
ULONG KeyCode(ULONGLONG param) { return static_cast<ULONG>(param & 0xFFFF); }
ULONG KeyPage(ULONGLONG param) { return static_cast<ULONG>((param >> 16) & 0xFF); }
ULONG KeyState(ULONGLONG param) { return static_cast<ULONG>((param >> 24) & 0xFF); }
ULONG StatusCode(ULONGLONG param) { return static_cast<ULONG>(param & 0xFFFF); }

// Owners of the remove locks the F-Lock manager takes.
constexpr ULONG kLockIdFLockRegistration = 115;
constexpr ULONG kLockIdFLockStatusChange = 116;

// FKEY bit 0: the device has an F-Lock key (for a child: it and its parent).
bool HasFLockKey(const tDevice* pDevice, ULONG ulCombine = QD_CAP_AND) {
  return (DeviceGetCapability(pDevice, QD_CAP_FKEY, ulCombine) & 0x1) != 0;
}
bool SecuredLinkCapable(const tDevice* pDevice) { return DeviceGetCapability(pDevice, QD_CAP_SECL, QD_CAP_AND) != 0; }

// Registered on the device directly, as the main process's own client, with
// the device's remove lock held; the status of the attempt.
QD_STATUS RegisterOwnEvent(tDevice* pDevice, QD_EVENT eventType, ULONG ulParam, ULONG ulFlags,
                           QD_EVENT_CALLBACK callback) {
  QD_EVENT_REGISTRATION registration = {};
  registration.Size = QD_EVENT_REGISTRATION_SIZE;
  registration.DUID = pDevice->DUID;
  registration.EventType = eventType;
  registration.Param = ulParam;
  registration.Flags = ulFlags;
  registration.Callback = callback;
  registration.hEventHandle = QD_INVALID_HANDLE_VALUE;
  registration.ClientPos = 0;
  if (!AcquireRemoveLock(QD_ALL_UMDS, kLockIdFLockRegistration, pDevice)) return QD_DEVICE_REMOVAL;
  ULONG ulOutSize = 0;
  const QD_STATUS status = DeviceRegisterEvent(pDevice, &registration, &ulOutSize, nullptr);
  ReleaseRemoveLock(QD_ALL_UMDS, kLockIdFLockRegistration, pDevice);
  return status;
}

// One walk of the F-Lock state over every capable device, on the F-Lock
// thread.
// The thread whose broadcast is running: its own sets spread the state, they
// do not state a new one.
volatile DWORD g_dwBroadcastThread = 0;

void BroadcastFLockState() {
  g_bFLockBroadcasting = 1;
  g_dwBroadcastThread = GetCurrentThreadId();
  const LONG lState = g_pMainShare->lFLockState;
  QD_DUID source = g_pMainShare->FLockSource;
  QD_TRACE("KeyboardFLockThread - F-Lock Change:%d (Source %08X)\n", static_cast<int>(lState), DbgLo32(source));
  WndSaveFLockState(static_cast<ULONG>(lState));
  g_pMainShare->dwFLockTime = GetTickCount();
  DeviceParseList(KeyboardSetFLockCallback, static_cast<ULONG_PTR>(lState), &source, QD_DEVICE_LOCK);
  g_dwBroadcastThread = 0;
  g_bFLockBroadcasting = 0;
  // A change reported during the walk keeps its source for the next one.
  InterlockedCompareExchange64(reinterpret_cast<volatile LONG64*>(&g_pMainShare->FLockSource),
                               static_cast<LONG64>(QD_INVALID_DUID_VALUE), static_cast<LONG64>(source));
}

}  // namespace

volatile LONG g_bFLockBroadcasting = 0;

void KeyboardInit(tDevice* pDevice) {
  QD_ASSERT(pDevice->DeviceType == QD_DEVICETYPE_KEYBOARD);
  strncpy(pDevice->sModelName, KEYBOARD_GENERIC_NAME, sizeof pDevice->sModelName - 1);
  tDeviceKeyboard& k = pDevice->kdb;
  k.bCordless = FALSE;
  k.dwDataValidFlags = 0;
  k.bSecured = FALSE;
  k.bSecureRequest = FALSE;
  k.ulKeyLength = 0;
  memset(k.sEncryptionKey, 0, sizeof k.sEncryptionKey);
  k.hFLockNotification = static_cast<QD_HANDLE>(-1);
}

void KeyboardStop(tDevice* pDevice, ULONG ulRemovalFlags) {
  QD_TRACE("KeyboardStop - Device %08X '%s' - Flags 0x%X.\n", static_cast<unsigned>(pDevice->DUID),
           pDevice->sModelName, static_cast<unsigned>(ulRemovalFlags));
}

void KeyboardRestoreAllSettings(tDevice* pDevice, ULONG ulReason) {
  QD_TRACE("KeyboardRestoreAllSettings - Device %08X '%s' - Reason %d.\n", static_cast<unsigned>(pDevice->DUID),
           pDevice->sModelName, static_cast<int>(ulReason));
}

ULONG KeyboardCompareEvent(tDevice* /*pDevice*/, tSWEvent* pSWEvent, ULONGLONG ulEventParam, void* /*pExtra*/) {
  const ULONGLONG registered = pSWEvent->Param;
  switch (pSWEvent->EventType) {
    case QD_EVENT_KEYBOARD_KEY: {
      const ULONG ulPage = KeyPage(registered);
      const ULONG ulCode = KeyCode(registered);
      const bool bAll = ulPage == 0 && ulCode == 0;
      const bool bMatch = bAll || (ulPage == KeyPage(ulEventParam) &&
                                   (ulCode == 0 || ulCode == kEveryCodeOfPage || ulCode == KeyCode(ulEventParam)));
      if (!bMatch) return 0;
      return (KeyState(registered) & KeyState(ulEventParam)) != 0 ? 2 : 1;
    }
    case QD_EVENT_KEYBOARD_STATUS: {
      const ULONG ulWanted = StatusCode(registered);
      const ULONG ulGot = StatusCode(ulEventParam);
      return ulWanted != 0 && ulGot != 0 && ulWanted != ulGot ? 0 : 2;
    }
    case QD_EVENT_KEYBOARD_WHEEL:
    case kKeyboardEventLast: return 2;
    default:
      DbgAssertFailed(__func__, __FILE__, __LINE__, "FALSE");
      return 0;
  }
}

QD_STATUS KeyboardPreDeviceControl(tDevice* pDevice, ULONG ulFunction, void** ppData, ULONG* pulDataSize) {
  if (QD_FUNCTION_TYPE(ulFunction) == QD_DEVICETYPE_GLOBAL)
    return DeviceTypeGlobalPreDeviceControl(pDevice, ulFunction, ppData, pulDataSize, FALSE);
  switch (ulFunction) {
    case QD_GET_KBD_CRYPTO_KEY:
      // The device module holds the pending key and gives it out once.
      return SecuredLinkCapable(pDevice) ? QD_MORE_PROCESSING_REQUIRED : QD_INVALID_FUNCTION;
    case QD_GET_KBD_SECURED_STATE: {
      if (!SecuredLinkCapable(pDevice)) return QD_INVALID_FUNCTION;
      if ((pDevice->kdb.dwDataValidFlags & KBD_DATA_VALID_SECURED) == 0) return QD_MORE_PROCESSING_REQUIRED;
      auto* pRecord = static_cast<tKbdSecuredStateRecord*>(*ppData);
      pRecord->bSecureRequest = static_cast<ULONG>(pDevice->kdb.bSecureRequest);
      pRecord->bSecured = static_cast<ULONG>(pDevice->kdb.bSecured);
      return QD_SUCCESS;
    }
    case QD_SET_KBD_FLOCK_STATE: {
      if (!HasFLockKey(pDevice)) return QD_INVALID_FUNCTION;
      const ULONG ulState = static_cast<const tFLockStateRecord*>(*ppData)->ulState;
      QD_TRACE("KeyboardPreDeviceControl - FLock:%d.\n", static_cast<int>(ulState));
      // The broadcast's own sets carry the state it read: written back, they
      // would undo a change reported meanwhile.
      if (g_dwBroadcastThread != GetCurrentThreadId()) {
        g_pMainShare->lFLockState = ulState != 0 ? 1 : 0;
        g_pMainShare->FLockSource = QD_INVALID_DUID_VALUE;
      }
      // A client only states the change; the main process spreads it.
      if (g_pGbl->ulProcessType != PROCESS_CLIENT) return QD_MORE_PROCESSING_REQUIRED;
      if (g_pGbl->hFLockChangeEvent) SetEvent(g_pGbl->hFLockChangeEvent);
      return QD_SUCCESS;
    }
    case QD_GET_KBD_FLOCK_STATE:
      if (!HasFLockKey(pDevice)) return QD_INVALID_FUNCTION;
      static_cast<tFLockStateRecord*>(*ppData)->ulState = static_cast<ULONG>(g_pMainShare->lFLockState);
      return QD_SUCCESS;
    default: return QD_MORE_PROCESSING_REQUIRED;
  }
}

void KeyboardPostDeviceControl(tDevice* /*pDevice*/, ULONG ulFunction, void** ppData, QD_STATUS* pStatus) {
  DeviceTypeGlobalPostDeviceControl(ulFunction, ppData, pStatus);
}

QD_STATUS KeyboardIsEventValid(tDevice* pDevice, QD_EVENT_REGISTRATION* pRegistration) {
  if (pDevice->DeviceType != QD_DEVICETYPE_KEYBOARD) {
    DbgAssertFailed(__func__, __FILE__, __LINE__, "FALSE");
    return QD_INTERNAL_ERROR;
  }
  const ULONG ulParam = pRegistration->Param;
  switch (pRegistration->EventType) {
    case QD_EVENT_READ_COMPLETE:
      if (ulParam == 0) pRegistration->Param = kEventParamIsValid;
      return QD_SUCCESS;
    case QD_EVENT_HOT_STATUS: return QD_SUCCESS;
    case QD_EVENT_KEYBOARD_KEY: return (KeyState(ulParam) & 0x3) ? QD_SUCCESS : QD_INVALID_PARAMETER;
    case QD_EVENT_KEYBOARD_STATUS: return IsStatusValid(pDevice, StatusCode(ulParam));
    case QD_EVENT_KEYBOARD_WHEEL:
      return DeviceGetCapability(pDevice, QD_CAP_KNAV, QD_CAP_OWN) != 0 ? QD_SUCCESS : QD_DEVICE_NOT_CAPABLE;
    default: return QD_INVALID_EVENT;
  }
}

// ---------------------------------------------------------------------------
// The F-Lock manager of the main process.

void KeyboardStart(tDevice* pDevice) {
  if (HasFLockKey(pDevice) && pDevice->DeviceType == QD_DEVICETYPE_KEYBOARD &&
      pDevice->kdb.hFLockNotification == static_cast<QD_HANDLE>(-1)) {
    const QD_STATUS status =
        RegisterOwnEvent(pDevice, QD_EVENT_KEYBOARD_STATUS, KBD_STATUS_FLOCK,
                         QD_EVENT_FLAG_CALLBACK | QD_EVENT_FLAG_NON_MASKABLE | QD_EVENT_FLAG_ENABLED,
                         KeyboardOnFLockStatusChange);
    // Attempted once per record, whatever the outcome.
    pDevice->kdb.hFLockNotification = static_cast<QD_HANDLE>(static_cast<LONGLONG>(static_cast<LONG>(status)));
    QD_TRACE("KeyboardStart - Device %08X '%s' - F-Lock registration 0x%08X.\n", DbgLo32(pDevice->DUID),
             pDevice->sModelName, static_cast<unsigned>(status));
  }
  if (HasFLockKey(pDevice, QD_CAP_OR) && g_pGbl->hKeyboardConfigChangeEvent)
    SetEvent(g_pGbl->hKeyboardConfigChangeEvent);
  // The keyboard wheel works as a system wheel until a client takes it.
  if ((DeviceGetCapability(pDevice, QD_CAP_KNAV, QD_CAP_PARENT) & 0x4) &&
      DeviceGetCapability(pDevice, QD_CAP_KNAV, QD_CAP_OWN) != 0) {
    const QD_STATUS status =
        RegisterOwnEvent(pDevice, QD_EVENT_KEYBOARD_WHEEL, 0,
                         QD_EVENT_FLAG_ENABLED | QD_EVENT_FLAG_PASS_THROUGH | QD_EVENT_FLAG_DEFAULT, nullptr);
    QD_TRACE("KeyboardStart - Device %08X - wheel registration 0x%08X.\n", DbgLo32(pDevice->DUID),
             static_cast<unsigned>(status));
  }
}

ULONG KeyboardOnFLockStatusChange(ULONGLONG /*userData*/, QD_EVENT_DATA* pEvent) {
  if (pEvent->EventType != QD_EVENT_KEYBOARD_STATUS || StatusCode(pEvent->Param) == 0) {
    if (pEvent->EventType != QD_EVENT_KEYBOARD_STATUS)
      DbgAssertFailed(__func__, __FILE__, __LINE__, "pEvent->eventType == QD_EVENT_KEYBOARD_STATUS");
    else
      DbgAssertFailed(__func__, __FILE__, __LINE__, "QD_STATUS_GET_STATUS( pEvent->dwParam )");
    return 1;
  }
  tDevice* pDevice = DeviceGetAndLock(QD_DEVICE_LOCK, kLockIdFLockStatusChange, pEvent->DUID);
  if (!pDevice) {
    QD_TRACE("KeyboardOnFLockStatusChange - Invalid Keyboard Event.\n");
    return 1;
  }
  const LONG lReported = (pEvent->Param >> 16) != 0 ? 1 : 0;
  // The devices report back the state they are set to: while a broadcast
  // runs, only a report against it is a change.
  if (HasFLockKey(pDevice) && (!g_bFLockBroadcasting || lReported != g_pMainShare->lFLockState)) {
    QD_TRACE("KeyboardOnFLockStatusChange - Notifying the FLock Thread.\n");
    g_pMainShare->lFLockState = lReported;
    g_pMainShare->FLockSource = pDevice->DUID;
    if (g_pGbl->hFLockChangeEvent) SetEvent(g_pGbl->hFLockChangeEvent);
  }
  ReleaseRemoveLock(QD_DEVICE_LOCK, kLockIdFLockStatusChange, pDevice);
  return 1;
}

BOOL KeyboardSetFLockCallback(tDevice* pDevice, ULONG_PTR ulState, void* pSourceDuid) {
  const QD_DUID source = *static_cast<const QD_DUID*>(pSourceDuid);
  if (pDevice->MasterDevice != QD_INVALID_DUID_VALUE || pDevice->bStarted == 0 || !HasFLockKey(pDevice) ||
      pDevice->DUID == source)
    return TRUE;
  tFLockStateRecord record = {sizeof record, static_cast<ULONG>(ulState)};
  ULONG ulFunction;
  switch (pDevice->DeviceType) {
    case QD_DEVICETYPE_KEYBOARD: ulFunction = QD_SET_KBD_FLOCK_STATE; break;
    case QD_DEVICETYPE_RECEIVER:
      ulFunction = QD_SET_RCV_FLOCK_STATE;
      if (pDevice->rcv.bForceFLockON) {
        QD_TRACE("KeyboardSetFLockCallback - Receiver:0x%08X '%s' : FLock forced ON.\n", DbgLo32(pDevice->DUID),
                 pDevice->sModelName);
        record.ulState = 1;
      }
      break;
    default:
      DbgAssertFailed(__func__, __FILE__, __LINE__, "FALSE");
      return TRUE;
  }
  const QD_STATUS status = QD_DeviceControl(pDevice->DUID, ulFunction, &record);
  QD_TRACE("KeyboardSetFLockCallback - SetFLock DUID:0x%08X '%s' Status:0x%08X.\n", DbgLo32(pDevice->DUID),
           pDevice->sModelName, static_cast<unsigned>(status));
  return TRUE;
}

BOOL SetupFLockModeCallback(tDevice* pDevice, ULONG_PTR /*ulIgnored*/, void* /*pIgnored*/) {
  if (pDevice->DeviceType != QD_DEVICETYPE_KEYBOARD || pDevice->bStarted == 0 || HasFLockKey(pDevice, QD_CAP_OWN))
    return TRUE;
  QD_TRACE("SetupFLockModeCallback - Keyboard 0x%08X '%s' has no F-Lock key.\n", DbgLo32(pDevice->DUID),
           pDevice->sModelName);
  tDevice* pParent = DeviceGetAndLock(QD_DEVICE_LOCK, LOCK_SetupFLockModeCallback, pDevice->ParentDevice);
  if (!pParent) return TRUE;
  if (pParent->MasterDevice != QD_INVALID_DUID_VALUE) {
    tDevice* pMaster = DeviceGetAndLock(QD_DEVICE_LOCK, LOCK_SetupFLockModeCallback, pParent->MasterDevice);
    ReleaseRemoveLock(QD_DEVICE_LOCK, LOCK_SetupFLockModeCallback, pParent);
    pParent = pMaster;
    if (!pParent) return TRUE;
  }
  QD_TRACE("SetupFLockModeCallback - Parent is 0x%08X '%s'.\n", DbgLo32(pParent->DUID), pParent->sModelName);
  if (pParent->DeviceType == QD_DEVICETYPE_RECEIVER && HasFLockKey(pParent, QD_CAP_OWN)) {
    pParent->rcv.bForceFLockON = TRUE;
    QD_TRACE("SetupFLockModeCallback - Receiver %08X F-Lock ON forced.\n", DbgLo32(pParent->DUID));
  }
  ReleaseRemoveLock(QD_DEVICE_LOCK, LOCK_SetupFLockModeCallback, pParent);
  return TRUE;
}

BOOL KeyboardClearForcedFLockCallback(tDevice* pDevice, ULONG_PTR /*ulIgnored*/, void* /*pIgnored*/) {
  if (pDevice->DeviceType == QD_DEVICETYPE_RECEIVER) pDevice->rcv.bForceFLockON = FALSE;
  return TRUE;
}

DWORD WINAPI KeyboardFLockThread(LPVOID /*pIgnored*/) {
  const HANDLE waits[] = {g_pGbl->hKeyboardConfigChangeEvent, g_pGbl->hFLockChangeEvent,
                          g_pMain->hStopMainProcessThreadEvent};
  if (!waits[0] || !waits[1]) {
    QD_ERROR("KeyboardFLockThread - No F-Lock events; F-Lock changes are not spread.\n");
    WaitForSingleObject(waits[2], INFINITE);
    return 0;
  }
  for (;;) {
    switch (WaitForMultipleObjects(3, waits, FALSE, INFINITE)) {
      case WAIT_OBJECT_0:
        QD_TRACE("KeyboardFLockThread - Keyboard config Changed.\n");
        DeviceParseList(KeyboardClearForcedFLockCallback, 0, nullptr, QD_DEVICE_LOCK);
        DeviceParseList(SetupFLockModeCallback, 0, nullptr, QD_DEVICE_LOCK);
        BroadcastFLockState();
        break;
      case WAIT_OBJECT_0 + 1: BroadcastFLockState(); break;
      case WAIT_OBJECT_0 + 2: QD_TRACE("KeyboardFLockThread - Normal Thread Termination.\n"); return 0;
      default: DbgAssertFailed(__func__, __FILE__, __LINE__, "FALSE"); break;
    }
  }
}
