// The keyboard class: row 2 of the device-type handler table. It answers
// the global functions as every row does, passes the keyboard functions on
// to the device modules, checks keyboard registrations and decides which of
// them an incoming keyboard event matches.
//
// A keyboard's link key is never read from or written to the device record:
// the device module keeps it in the main process and serves its one fetch.
#include "DeviceTypes.h"

#include <cstring>
#include <type_traits>

#include "DbgTrace.h"
#include "DeviceModels.h"
#include "DrvEvents.h"
#include "QdApi.h"

static_assert(std::is_same_v<decltype(&KeyboardInit), PFN_DEVICE_INIT>);
static_assert(std::is_same_v<decltype(&KeyboardStop), PFN_DEVICE_STOP>);
static_assert(std::is_same_v<decltype(&KeyboardCompareEvent), PFN_DEVICE_COMPARE_EVENT>);
static_assert(std::is_same_v<decltype(&KeyboardPreDeviceControl), PFN_DEVICE_PRE_CONTROL>);
static_assert(std::is_same_v<decltype(&KeyboardPostDeviceControl), PFN_DEVICE_POST_CONTROL>);
static_assert(std::is_same_v<decltype(&KeyboardIsEventValid), PFN_DEVICE_IS_EVENT_VALID>);
static_assert(std::is_same_v<decltype(&KeyboardRestoreAllSettings), PFN_DEVICE_RESTORE_ALL>);

const tDeviceTypeHandlers g_KeyboardTypeHandlers = {
    KeyboardInit,
    nullptr,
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

// Key event parameter: the code in bits 0-15, the page in bits 16-23, the
// state in bits 24-31 (1 pressed, 2 released; a registration may hold both).
ULONG KeyCode(ULONGLONG param) { return static_cast<ULONG>(param & 0xFFFF); }
ULONG KeyPage(ULONGLONG param) { return static_cast<ULONG>((param >> 16) & 0xFF); }
ULONG KeyState(ULONGLONG param) { return static_cast<ULONG>((param >> 24) & 0xFF); }
ULONG StatusCode(ULONGLONG param) { return static_cast<ULONG>(param & 0xFFFF); }

}  // namespace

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
      const bool bMatch =
          bAll || (ulPage == KeyPage(ulEventParam) && (ulCode == 0 || ulCode == KeyCode(ulEventParam)));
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
  // The keyboard functions, the link key's fetch among them, are the
  // device modules'.
  return QD_MORE_PROCESSING_REQUIRED;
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
