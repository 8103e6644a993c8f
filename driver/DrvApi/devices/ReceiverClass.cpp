// The receiver class: row 3 of the device-type handler table. It tells the
// receiver whether the software is present (at its start, after a console
// connect or a resume: present; after a console disconnect and when the main
// process stops: absent), answers the global functions a receiver has no use
// for without a trip to the modules, and checks receiver status
// registrations.
#include "DeviceTypes.h"

#include <cstring>
#include <type_traits>

#include "DbgTrace.h"
#include "DrvEvents.h"
#include "QdApi.h"

static_assert(std::is_same_v<decltype(&ReceiverInit), PFN_DEVICE_INIT>);
static_assert(std::is_same_v<decltype(&ReceiverStart), PFN_DEVICE_START>);
static_assert(std::is_same_v<decltype(&ReceiverCompareEvent), PFN_DEVICE_COMPARE_EVENT>);
static_assert(std::is_same_v<decltype(&ReceiverPreDeviceControl), PFN_DEVICE_PRE_CONTROL>);
static_assert(std::is_same_v<decltype(&ReceiverPostDeviceControl), PFN_DEVICE_POST_CONTROL>);
static_assert(std::is_same_v<decltype(&ReceiverIsEventValid), PFN_DEVICE_IS_EVENT_VALID>);
static_assert(std::is_same_v<decltype(&ReceiverRestoreAllSettings), PFN_DEVICE_RESTORE_ALL>);

const tDeviceTypeHandlers g_ReceiverTypeHandlers = {
    ReceiverInit,
    ReceiverStart,
    nullptr,
    ReceiverCompareEvent,
    ReceiverPreDeviceControl,
    ReceiverPostDeviceControl,
    ReceiverIsEventValid,
    ReceiverRestoreAllSettings,
};

namespace {

constexpr ULONG kEventParamIsValid = 3;  // a read-complete registration with parameter 0 takes these
constexpr ULONG kRestoreConsoleConnected = 0;
constexpr ULONG kRestoreResumed = 3;

ULONG StatusCode(ULONGLONG param) { return static_cast<ULONG>(param & 0xFFFF); }

struct tSoftwarePresentRecord {
  ULONG ulSize;  // 8
  ULONG ulValue;
};

// Not checked: a receiver that does not hear it keeps working.
void SendSoftwarePresent(tDevice* pDevice, ULONG ulPresent) {
  tSoftwarePresentRecord record = {sizeof record, ulPresent};
  const QD_STATUS status = QD_DeviceControl(pDevice->DUID, QD_SET_RCV_SOFTWARE_PRESENT, &record);
  QD_TRACE("Receiver %08X '%s' - software present %d - 0x%08X.\n", static_cast<unsigned>(pDevice->DUID),
           pDevice->sModelName, static_cast<int>(ulPresent), static_cast<unsigned>(status));
}

// Battery, power and channel status: a receiver has none of its own.
QD_STATUS NotAReceiverStatus(tDevice* pDevice, ULONG ulCapability) {
  return DeviceGetCapability(pDevice, ulCapability, QD_CAP_OWN) != 0 ? QD_IOCONTROL_ERROR : QD_INVALID_FUNCTION;
}

}  // namespace

void ReceiverInit(tDevice* pDevice) {
  strncpy(pDevice->sModelName, RECEIVER_GENERIC_NAME, sizeof pDevice->sModelName - 1);
  pDevice->rcv.bWaitLockOpen = FALSE;
  pDevice->rcv.bForceFLockON = FALSE;
}

void ReceiverStart(tDevice* pDevice) { SendSoftwarePresent(pDevice, 1); }

void ReceiverRestoreAllSettings(tDevice* pDevice, ULONG ulReason) {
  QD_TRACE("ReceiverRestoreAllSettings - Device %08X '%s' - Reason %d.\n", static_cast<unsigned>(pDevice->DUID),
           pDevice->sModelName, static_cast<int>(ulReason));
  SendSoftwarePresent(pDevice, ulReason == kRestoreConsoleConnected || ulReason == kRestoreResumed ? 1 : 0);
}

QD_STATUS ReceiverPreDeviceControl(tDevice* pDevice, ULONG ulFunction, void** ppData, ULONG* pulDataSize) {
  switch (ulFunction) {
    case QD_GET_BATTERY_STATUS:
    case QD_GET_POWER_STATUS: return NotAReceiverStatus(pDevice, QD_CAP_BAT);
    case QD_GET_CHANNEL_STATUS: return NotAReceiverStatus(pDevice, QD_CAP_CH);
    default: break;
  }
  if (QD_FUNCTION_TYPE(ulFunction) == QD_DEVICETYPE_GLOBAL)
    return DeviceTypeGlobalPreDeviceControl(pDevice, ulFunction, ppData, pulDataSize, FALSE);
  return QD_MORE_PROCESSING_REQUIRED;
}

void ReceiverPostDeviceControl(tDevice* pDevice, ULONG ulFunction, void** ppData, QD_STATUS* pStatus) {
  QD_ASSERT(pDevice != NULL);
  QD_ASSERT(pStatus != NULL);
  if (!pStatus || *pStatus == QD_INVALID_SIZE || *pStatus == QD_INVALID_POINTER) return;
  DeviceTypeGlobalPostDeviceControl(ulFunction, ppData, pStatus);
}

QD_STATUS ReceiverIsEventValid(tDevice* pDevice, QD_EVENT_REGISTRATION* pRegistration) {
  if (pDevice->DeviceType != QD_DEVICETYPE_RECEIVER) {
    DbgAssertFailed(__func__, __FILE__, __LINE__, "FALSE");
    return QD_INVALID_EVENT;
  }
  switch (pRegistration->EventType) {
    case QD_EVENT_READ_COMPLETE:
      if (pRegistration->Param == 0) pRegistration->Param = kEventParamIsValid;
      return QD_SUCCESS;
    case QD_EVENT_RECEIVER_STATUS:
      switch (StatusCode(pRegistration->Param)) {
        case 0:
        case 0x301:
        case 0x302:
        case 0x303: return QD_SUCCESS;
        default: return QD_INVALID_PARAMETER;
      }
    default: return QD_INVALID_EVENT;
  }
}

ULONG ReceiverCompareEvent(tDevice* /*pDevice*/, tSWEvent* pSWEvent, ULONGLONG ulEventParam, void* /*pExtra*/) {
  if (pSWEvent->EventType != QD_EVENT_RECEIVER_STATUS) {
    DbgAssertFailed(__func__, __FILE__, __LINE__, "FALSE");
    return 0;
  }
  const ULONG ulWanted = StatusCode(pSWEvent->Param);
  const ULONG ulGot = StatusCode(ulEventParam);
  return ulWanted == ulGot || ulWanted == 0 || ulGot == 0 ? 2 : 0;
}
