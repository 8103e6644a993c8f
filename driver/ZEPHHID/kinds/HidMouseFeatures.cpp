// The mouse's own button features stepping aside while a client holds their
// buttons: air features, smart scroll and the resolution buttons, switched
// through the module that serves them; the chording button and the parent's
// extra buttons brought onto the mouse's button event.
#include <cstring>

#include "DbgTrace.h"
#include "DrvEventRecords.h"
#include "HidMouse.h"
#include "QdApi.h"
#include "QdCapabilities.h"
#include "QdDevice.h"
#include "QdFunctions.h"
#include "QdLockIds.h"
#include "SynchMgr.h"
#include "UmdDeviceWalk.h"

namespace {

// The four features and the buttons they sit on.
constexpr ULONG kAirFeature[HID_AIR_FEATURES] = {0, 7, 8, 9};
constexpr ULONG kAirFeatureButton[HID_AIR_FEATURES] = {11, 12, 6, 4};
constexpr ULONG kAirModeOn = 0;
constexpr ULONG kAirModeHeld = 2;
constexpr ULONG kChordingButton = 0x4;    // button 3
constexpr ULONG kRcbButtons = 0x0FFFFFFF;  // bit 31 is the firmware toggle
constexpr ULONG kKnownKeenscroll = 0x10;
constexpr ULONG kPrescalerStored = 0x100;
constexpr ULONG kPressAndRelease = 0x30000;

struct tStateRecord {
  ULONG ulSize;
  ULONG ulState;
};

QD_STATUS Control(tDevice* pDevice, ULONG function, void* pRecord) {
  return g_pDevMgrApi->QD_DeviceControl(pDevice->DUID, function, pRecord);
}

QD_STATUS SendState(tDevice* pDevice, ULONG function, ULONG state) {
  tStateRecord record = {sizeof record, state};
  return Control(pDevice, function, &record);
}

bool Tolerated(QD_STATUS status) {
  return status == QD_SUCCESS || status == QD_DEVICE_REMOVAL || status == QD_INVALID_DUID;
}

QD_STATUS RegisterOwn(tDevice* pDevice, tHWEvent* pHWEvent, ULONG type, ULONG param, QD_EVENT_CALLBACK callback,
                      QD_HANDLE* pHandle) {
  return UmdRegisterOwnEvent(g_pDevMgrApi, pDevice, pHWEvent, type, param, callback, pHandle);
}

QD_STATUS UnregisterOwn(tDevice* pDevice, QD_HANDLE* pHandle) {
  return UmdUnregisterOwnEvent(g_pDevMgrApi, pDevice, pHandle);
}

// An event of the mouse's own registration, dispatched again on the mouse's
// button event whose handle the registration carries.
ULONG Redispatch(ULONG lockId, ULONGLONG ullHWEvent, QD_EVENT_DATA* pEventData) {
  return UmdRedispatchOwnEvent(g_pDevMgrApi, UMD_HIDFILT_MOUSE, lockId, ullHWEvent, pEventData);
}

ULONG HidChordingButtonEventCallback(ULONGLONG ullHWEvent, QD_EVENT_DATA* pEventData) {
  QD_TRACE("entry - Button State %d", pEventData ? static_cast<int>(pEventData->Param) : -1);
  return Redispatch(LOCK_HidChordingButtonEventCallback, ullHWEvent, pEventData);
}

ULONG HidMouseExtraButtonsCallback(ULONGLONG ullHWEvent, QD_EVENT_DATA* pEventData) {
  QD_TRACE("HidMouseExtraButtonsCallback - 0x%X", pEventData ? static_cast<unsigned>(pEventData->Param) : 0u);
  return Redispatch(LOCK_HidMouseExtraButtonsCallback, ullHWEvent, pEventData);
}

}  // namespace

void HidMouseInitFeatures(HIDMDEVINFO* pInfo) {
  pInfo->hExtraButtonsEvent = QD_INVALID_HANDLE_VALUE;
  pInfo->hChordingEvent = QD_INVALID_HANDLE_VALUE;
  pInfo->RegisteredButtons = pInfo->RemappedButtons = pInfo->AirFeatureButtons = 0;
  for (ULONG i = 0; i < HID_AIR_FEATURES; ++i) {
    pInfo->AirFeatures[i] = {sizeof(AIRFEATUREREC), kAirFeature[i], 0, kAirModeOn, 0, 0, 0, 0};
    pInfo->AirFeatureButton[i] = kAirFeatureButton[i];
  }
}

// A get of the feature fills the record it is given: it reads a copy, so
// that nothing it writes can move the feature to another button.
void HidUpdateAirFeature(tDevice* pDevice, HIDMDEVINFO* pInfo, ULONG index, ULONG ulButtons, ULONG ulChanged) {
  const ULONG m = 1u << (pInfo->AirFeatureButton[index] - 1);
  if (!(m & ulChanged)) return;
  AIRFEATUREREC& stored = pInfo->AirFeatures[index];
  if (m & ulButtons) {
    AIRFEATUREREC record = stored;
    record.ulSize = sizeof record;
    record.ulFeature = kAirFeature[index];
    if (Control(pDevice, QD_GET_MOUSE_AIR_FEATURE, &record) != QD_SUCCESS || record.ulMode != kAirModeOn) return;
    record.ulFeature = kAirFeature[index];
    record.ulMode = kAirModeHeld;
    if (Control(pDevice, QD_SET_MOUSE_AIR_FEATURE, &record) == QD_SUCCESS) {
      stored = record;
      pInfo->AirFeatureButtons |= m;
    }
  } else if (pInfo->AirFeatureButtons & m) {
    AIRFEATUREREC record = stored;
    record.ulFeature = kAirFeature[index];
    record.ulMode = kAirModeOn;
    Control(pDevice, QD_SET_MOUSE_AIR_FEATURE, &record);
    stored.ulMode = kAirModeOn;
    pInfo->AirFeatureButtons &= ~m;
  }
}

QD_STATUS HidSpecialButtonFeatures(tDevice* pDevice, tHWEvent* pHWEvent, ULONG ulButtons, ULONG ulChanged,
                                   ULONG ulReason) {
  HIDMDEVINFO* pInfo = HidMouseInfo(pDevice);
  if (pInfo == nullptr) return QD_INTERNAL_ERROR;
  QD_STATUS status = QD_SUCCESS;
  tDeviceMouse& mse = pDevice->mse;

  if (const ULONG rfeat = HidMouseCap(pDevice, QD_CAP_RFEAT))
    for (ULONG i = 0; i < HID_AIR_FEATURES; ++i) HidUpdateAirFeature(pDevice, pInfo, i, ulButtons, ulChanged & rfeat);

  if (HidMouseCap(pDevice, QD_CAP_CHRD) != 0 && pHWEvent != nullptr) {
    if (pInfo->hChordingEvent == QD_INVALID_HANDLE_VALUE && (ulButtons & kChordingButton)) {
      status = RegisterOwn(pDevice, pHWEvent, QD_EVENT_MOUSE_CHORDING, 0, HidChordingButtonEventCallback,
                           &pInfo->hChordingEvent);
      if (status == QD_SUCCESS) QD_TRACE("Chording event handle : 0x%X", static_cast<unsigned>(pInfo->hChordingEvent));
    } else if (pInfo->hChordingEvent != QD_INVALID_HANDLE_VALUE && !(ulButtons & kChordingButton)) {
      const QD_STATUS s = UnregisterOwn(pDevice, &pInfo->hChordingEvent);
      QD_ASSERT(s == QD_SUCCESS);
      if (s != QD_SUCCESS) status = s;
    }
  }

  if (const ULONG sms = HidMouseCap(pDevice, QD_CAP_SMS)) {
    // Each reason keeps its own bit from its own buttons: the mask given
    // holds both, and a reason marked from it would outlive its buttons
    // (a withdrawal while the button is mapped would keep smart scroll off
    // after the mapping went).
    const ULONG own = ulReason == HID_REASON_MAPPING ? pInfo->RemappedButtons : pInfo->RegisteredButtons;
    const BOOL on = (ulButtons & sms) == 0 && (mse.SMSDisabledReasons & (~ulReason & 3)) == 0;
    if (own & sms)
      mse.SMSDisabledReasons |= ulReason;
    else
      mse.SMSDisabledReasons &= ~ulReason;
    if (on != mse.bSMSEnabled || !(mse.dwSettingsFlags & kKnownKeenscroll)) {
      const QD_STATUS s = SendState(pDevice, QD_SET_MOUSE_KEEN_SCROLL, on ? 1 : 0);
      if (s != QD_SUCCESS) {
        QD_WARN("DeviceControl( QD_SET_MOUSE_KEEN_SCROLL ) returned error:0x%X", static_cast<unsigned>(s));
        status = s;
      }
    }
  }

  const ULONG rcb = HidMouseCap(pDevice, QD_CAP_RCB) & kRcbButtons;
  if (status == QD_SUCCESS && rcb != 0) {
    const bool held = (ulButtons & rcb) != 0;
    status = SendState(pDevice, QD_SET_MOUSE_RES_CHANGE_BTN, held ? 0 : 1);
    QD_ASSERT(Tolerated(status));
    if (!held) {
      status = HidMouseSetPrescaler(pDevice, HID_SCALE_ONE, HID_SCALE_ONE);
    } else if (mse.dwSettingsFlags & kPrescalerStored) {
      status = HidMouseSetPrescaler(pDevice, mse.dwPrescaler & 0xFFFF, mse.dwPrescaler >> 16);
    }
    QD_ASSERT(Tolerated(status));
  }

  if (status == QD_SUCCESS && pDevice->BusType != QD_PS2 && pDevice->ParentDevice != QD_INVALID_DUID_VALUE) {
    const ULONG n = g_pDevMgrApi->DeviceGetCapability(pDevice, QD_CAP_BUT, QD_CAP_PARENT);
    if (n != QD_CAP_NOT_LOADED && n != 0) {
      const ULONG parentMask = n >= 31 ? ~0u : (1u << (n + 1)) - 1;
      QD_TRACE("Buttons:0x%08X Parent:0x%08X.", static_cast<unsigned>(ulButtons), static_cast<unsigned>(parentMask));
      if (pHWEvent == nullptr || (ulButtons & ~parentMask) == 0) {
        if (pInfo->hExtraButtonsEvent != QD_INVALID_HANDLE_VALUE) status = UnregisterOwn(pDevice, &pInfo->hExtraButtonsEvent);
      } else if (pInfo->hExtraButtonsEvent == QD_INVALID_HANDLE_VALUE) {
        status = RegisterOwn(pDevice, pHWEvent, QD_EVENT_MOUSE_EXTRA_BUTTONS, kPressAndRelease,
                             HidMouseExtraButtonsCallback, &pInfo->hExtraButtonsEvent);
      }
      QD_ASSERT(Tolerated(status));
    }
  }
  QD_TRACE("HidSpecialButtonFeatures exit, returning %x", static_cast<unsigned>(status));
  return status;
}
