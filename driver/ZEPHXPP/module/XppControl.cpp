// The device-control dispatch: every function the module serves goes to the
// one handler of its manager, or gets its fixed answer; the export decides
// nothing but the route. A function the module does not serve answers
// QD_INVALID_FUNCTION, which tells the main process to look elsewhere.
#include "DbgTrace.h"
#include "QdFunctions.h"
#include "SynchMgr.h"
#include "XppBattery.h"
#include "XppCommand.h"
#include "XppDeviceFeatures.h"
#include "XppDisplay.h"
#include "XppDump.h"
#include "XppHot.h"
#include "XppKeyboard.h"
#include "XppMouse.h"
#include "XppRcvMode.h"
#include "XppRegSettings.h"
#include "XppRegister.h"
#include "XppAudio.h"

namespace {

// Directions of the handlers that both read and write.
constexpr ULONG kGet = 1;
constexpr ULONG kSet = 0;
// Register-write flags of a client's display request.
constexpr ULONG kClientWrite = 0;
// What the reading functions whose handlers leave the size alone return.
constexpr ULONG kStateRecordSize = 8;

QD_STATUS Route(tDevice* d, ULONG function, void* p, ULONG* size, ULONG pass) {
  switch (function) {
    // Global functions.
    case QD_DEVICE_WRITE: return XPPDeviceWrite(d, p, size);
    case QD_GET_BATTERY_STATUS: return XPPGetBatteryStatus(d, p, size);
    case QD_GET_DEVICE_DETAILS: return XPPGetDevicedDetails(d, p, size);
    case QD_HOT_WRITE: return HOTDeviceWrite(d, p, size);
    case QD_SET_POWER_STATUS: return XPPSetPowerStatus(d, p, size);
    case QD_GET_REGISTER: return XPPClientGetRegister(d, p, size);
    case QD_SET_REGISTER: return XPPClientSetRegister(d, p, size);
    case QD_GET_DEVICE_FEATURE: return XPPGetSetFeature(d, p, size, kGet);
    case QD_SET_DEVICE_FEATURE: return XPPGetSetFeature(d, p, size, kSet);
    case QD_GET_3GWHEEL_STATE: return XPPGetSet3GWheelState(d, p, size, kGet);
    case QD_SET_3GWHEEL_STATE: return XPPGetSet3GWheelState(d, p, size, kSet);
    case QD_GET_RADIO_SIGNAL: return XPPGetRadioSignal(d, p, size);
    case QD_GET_DEVICE_DUMP: return XPPDeviceDumpControl(d, p, size);
    case QD_GET_BACKLIGHT_SETTINGS: return XPPGetBacklightSettings(d, p, size);
    case QD_SET_BACKLIGHT_TIMEOUT: return XPPSetBacklightTimeout(d, p, size);
    case QD_GET_BACKLIGHT_INTENSITY: return XPPGetBacklightIntensity(d, p, size);

    // Mouse functions.
    case QD_GET_MOUSE_KEEN_SCROLL: return QD_NOT_IMPLEMENTED;
    case QD_SET_MOUSE_KEEN_SCROLL: return XPPMseSetKeenscroll(d, p, size);
    case QD_GET_MOUSE_REPORT_RATE: return XPPMseGetReportRate(d, p, size);
    case QD_SET_MOUSE_REPORT_RATE: return XPPMseSetReportRate(d, p, size);
    case QD_GET_MOUSE_SENSOR_RESOLUTION: return XPPMseGetSensorResolution(d, p, size);
    case QD_SET_MOUSE_SENSOR_RESOLUTION: return XPPMseSetSensorResolution(d, p, size);
    case QD_GET_MOUSE_RES_CHANGE_BTN: return QD_NOT_IMPLEMENTED;
    case QD_SET_MOUSE_RES_CHANGE_BTN: return XPPMseSetResChangeBtn(d, p, size);
    case QD_GET_MOUSE_SLEEP_SETTINGS: return XPPMseGetSleepSettings(d, p, size);
    case QD_SET_MOUSE_SLEEP_SETTINGS: return XPPMseSetSleepSettings(d, p, size);
    case QD_GET_MOUSE_HSCROLL_ACCELERATION: return XPPMseGetHScrollAcceleration(d, p, size);
    case QD_SET_MOUSE_HSCROLL_ACCELERATION: return XPPMseSetHScrollAcceleration(d, p, size);
    case QD_GET_MOUSE_HSCROLL_SPEED: return XPPMseGetHScrollSpeed(d, p, size);
    case QD_SET_MOUSE_HSCROLL_SPEED: return XPPMseSetHScrollSpeed(d, p, size);
    case QD_GET_MOUSE_AIR_FEATURE: return XPPMseGetAirFeature(d, p, size);
    case QD_SET_MOUSE_AIR_FEATURE: return XPPMseSetAirFeature(d, p, size);
    case QD_GET_MOUSE_WHEEL_RESOLUTION: return XPPGetSetWheelResolution(d, p, size, kGet, pass);
    case QD_SET_MOUSE_WHEEL_RESOLUTION: return XPPGetSetWheelResolution(d, p, size, kSet, pass);
    case QD_GET_MOUSE_SENSOR_TOGGLE: return XPPMseGetSensorToggle(d, p, size);
    case QD_SET_MOUSE_SENSOR_TOGGLE: return XPPMseSetSensorToggle(d, p, size);

    // Keyboard functions. The F-Lock and S-wheel handlers take 1 for the
    // set and 0 for the get.
    case QD_GET_KBD_CRYPTO_KEY: return XPPKbdGetCryptoKey(d, p, size);
    case QD_GET_KBD_SECURED_STATE: return QD_DEVICE_NOT_CAPABLE;
    case QD_SET_KBD_FLOCK_STATE: return XPPGetSetFLockStatus(d, p, size, 1);
    case QD_GET_KBD_FLOCK_STATE: return XPPGetSetFLockStatus(d, p, size, 0);
    case QD_SET_KBD_SWHEELACC_STATE: return XPPGetSetSWheelAccStatus(d, p, size, 1);
    case QD_GET_KBD_SWHEELACC_STATE: return XPPGetSetSWheelAccStatus(d, p, size, 0);
    case QD_GET_KBD_TOUCHPAD_CONFIG: return XPPKbdGetSetTouchpadConfig(d, p, size, kGet);
    case QD_SET_KBD_TOUCHPAD_CONFIG: return XPPKbdGetSetTouchpadConfig(d, p, size, kSet);
    case QD_GET_KBD_PLATFORM_MODE: return XPPKbdGetKeyboardPlatformMode(d, p, size);
    case QD_GET_KBD_FNKEY_STATE: return XPPKeyGetSetFnKeyState(d, p, size, kGet);
    case QD_SET_KBD_FNKEY_STATE: return XPPKeyGetSetFnKeyState(d, p, size, kSet);

    // Receiver functions: the receiver's F-Lock is the keyboard's handler.
    case QD_SET_RCV_LOCK_STATE: return XPPSetReceiverLockState(d, p, size);
    case QD_SET_RCV_MODE: return XPPRcvGetSetMode(d, p, size, 1);
    case QD_GET_RCV_MODE: return XPPRcvGetSetMode(d, p, size, 0);
    case QD_SET_RCV_FLOCK_STATE: return XPPGetSetFLockStatus(d, p, size, 1);
    case QD_SET_RCV_SOFTWARE_PRESENT: return XPPRcvSetSoftwarePresent(d, p, size);

    // Display functions.
    case QD_SET_DISPLAY_MODE: return XPPDisplaySetMode(d, p, size, kClientWrite);
    case QD_SET_DISPLAY_LINES: return XPPDisplaySetLines(d, p, size, kClientWrite);
    case QD_SET_DISPLAY_CONTROL: return XPPDisplaySetControls(d, p, size, kClientWrite);
    case QD_SET_LOCAL_MESSAGES: return XPPDisplaySetLocalMessages(d, p, size);
    case QD_SET_DISPLAY_TIME: return XPPDisplaySetTime(d, p, size);
    case QD_SET_DISPLAY_TIME_FORMAT: return XPPDisplaySetTimeFormat(d, p, size, kClientWrite);
    case QD_GET_LOCAL_MESSAGES: return XPPDisplayGetLocalMessages(d, p, size);
    case QD_GET_DISPLAY_MODE: return XPPDisplayGetMode(d, p, size);
    case QD_SET_DISPLAY_CALC_FORMAT: return XPPDisplaySetCalcFormat(d, p, size, kClientWrite);
    case QD_SET_DISPLAY_TEMP_FORMAT: return XPPDisplaySetTempFormat(d, p, size, kClientWrite);

    // Audio functions.
    case QD_GET_EXT_AUDIO_DEVICES_STATE: return XPPAudioGetExtDeviceState(d, p, size);

    default: return QD_INVALID_FUNCTION;
  }
}

// The reading functions whose handlers leave the returned size alone.
bool ReturnsStateRecord(ULONG function) {
  return function == QD_GET_KBD_FLOCK_STATE || function == QD_GET_KBD_SWHEELACC_STATE || function == QD_GET_RCV_MODE;
}

}  // namespace

extern "C" __declspec(dllexport) QD_STATUS XrppDeviceControl(tDevice* pDevice, ULONG function, void* pData,
                                                             ULONG* pReturnedSize, ULONG pass, void* /*reserved*/) {
  QD_ASSERT(IsRemoveLockOwned(UMD_XRPP, pDevice));
  QD_ASSERT(NULL != pReturnedSize);
  ULONG ulIgnored = 0;
  if (!pReturnedSize) pReturnedSize = &ulIgnored;
  *pReturnedSize = 0;
  QD_TRACE("XrppDeviceControl - Entry (%08X).", static_cast<unsigned>(function));
  const QD_STATUS status = Route(pDevice, function, pData, pReturnedSize, pass);
  if (status == QD_SUCCESS && ReturnsStateRecord(function)) *pReturnedSize = kStateRecordSize;
  QD_TRACE("XrppDeviceControl - Exit - 0x%08X.", static_cast<unsigned>(status));
  return status;
}
