// The mouse class: row 1 of the device-type handler table. It keeps in the
// device record a copy of the mouse settings that went through the device
// modules, so that they can be sent again after a session or power change;
// serves the Windows pointer speed and acceleration in the calling process
// while the maker's driver does not own the pointer; and decides which
// mouse registrations an incoming mouse event matches.
#include "DeviceTypes.h"

#include <cstring>
#include <type_traits>

#include "DbgTrace.h"
#include "DeviceMgr.h"
#include "DeviceModels.h"
#include "DeviceRecords.h"
#include "DrvClient.h"
#include "DrvEvents.h"
#include "DrvSettings.h"
#include "SynchMgr.h"
#include "MainData.h"
#include "CursorCohab.h"
#include "MainPending.h"
#include "QdApi.h"

static_assert(std::is_same_v<decltype(&MouseInit), PFN_DEVICE_INIT>);
static_assert(std::is_same_v<decltype(&MouseStart), PFN_DEVICE_START>);
static_assert(std::is_same_v<decltype(&MouseStop), PFN_DEVICE_STOP>);
static_assert(std::is_same_v<decltype(&MouseCompareEvent), PFN_DEVICE_COMPARE_EVENT>);
static_assert(std::is_same_v<decltype(&MousePreDeviceControl), PFN_DEVICE_PRE_CONTROL>);
static_assert(std::is_same_v<decltype(&MousePostDeviceControl), PFN_DEVICE_POST_CONTROL>);
static_assert(std::is_same_v<decltype(&MouseIsEventValid), PFN_DEVICE_IS_EVENT_VALID>);
static_assert(std::is_same_v<decltype(&MouseRestoreAllSettings), PFN_DEVICE_RESTORE_ALL>);
static_assert(std::is_same_v<decltype(&MouseClearTarvSpeedCallback), PFN_DEVICE_LIST_CALLBACK>);

const tDeviceTypeHandlers g_MouseTypeHandlers = {
    MouseInit,
    MouseStart,
    MouseStop,
    MouseCompareEvent,
    MousePreDeviceControl,
    MousePostDeviceControl,
    MouseIsEventValid,
    MouseRestoreAllSettings,
};

namespace {

// ulDriverType: 0 the system moves the pointer, 1 to 3 the maker's driver.
constexpr ULONG kDriverTypeSystem = 0;
constexpr ULONG kDriverTypeMakerMax = 3;
// Operating-system codes below this are the systems before Windows XP.
constexpr ULONG kOsWindowsXP = 8;

constexpr ULONG kStartChordingDelay = 50;
constexpr ULONG kStartSensorResolution = 800;
constexpr ULONG kSensorResolutionCapability = 8;
constexpr ULONG kEventParamIsValid = 3;  // a read-complete registration with parameter 0 takes these

// The speed value of each even system speed 0, 2, .. 20.
const ULONG kSpeedTable[] = {9, 12, 18, 25, 35, 50, 71, 100, 119, 141, 168};
constexpr int kSystemSpeedDefault = 10;
constexpr int kSystemSpeedMax = 20;

// Event parameter layout: button or status code in bits 0-15, state in
// bits 16-23 (1 pressed, 2 released), an extra byte in bits 24-31.
ULONG ParamCode(ULONGLONG param) { return static_cast<ULONG>(param & 0xFFFF); }
ULONG ParamState(ULONGLONG param) { return static_cast<ULONG>((param >> 16) & 0xFF); }
ULONG ButtonId(ULONGLONG param) { return ParamCode(param) | static_cast<ULONG>((param >> 8) & 0xFF0000); }

ULONG CurrentDriverType() { return g_pMainShare ? g_pMainShare->ulDriverType : kDriverTypeSystem; }
bool MakerDriver(ULONG ulType) { return ulType >= 1 && ulType <= kDriverTypeMakerMax; }
ULONG OsVersion() { return g_pGbl ? g_pGbl->ulOsVersion : kOsWindowsXP; }

ULONG Cap(const tDevice* pDevice, ULONG capability) { return DeviceGetCapability(pDevice, capability, QD_CAP_OWN); }

void SetSetting(tDevice* pDevice, DWORD bit) {
  InterlockedOr(reinterpret_cast<LONG volatile*>(&pDevice->mse.dwSettingsFlags), static_cast<LONG>(bit));
}
void ClearSetting(tDevice* pDevice, DWORD bit) {
  InterlockedAnd(reinterpret_cast<LONG volatile*>(&pDevice->mse.dwSettingsFlags), static_cast<LONG>(~bit));
}
bool HasSetting(const tDevice* pDevice, DWORD bit) { return (pDevice->mse.dwSettingsFlags & bit) != 0; }
void SetButtonKnown(tDevice* pDevice, ULONG ulIndex, bool bKnown) {
  auto* pFlags = reinterpret_cast<LONG volatile*>(&pDevice->mse.dwButtonSwappingFlag);
  if (bKnown)
    InterlockedOr(pFlags, static_cast<LONG>(1u << ulIndex));
  else
    InterlockedAnd(pFlags, static_cast<LONG>(~(1u << ulIndex)));
}

// A request of the class on the device itself, as a client would send it.
QD_STATUS Send(tDevice* pDevice, QD_DEVICE_FUNCTION function, void* pRecord) {
  return QD_DeviceControl(pDevice->DUID, function, pRecord);
}
QD_STATUS SendValue(tDevice* pDevice, QD_DEVICE_FUNCTION function, ULONG ulValue) {
  tMouseValueRecord record = {sizeof record, ulValue};
  return Send(pDevice, function, &record);
}

// A restore request's status other than success or the device's removal is
// traced and changes nothing else.
void CheckRestore(QD_STATUS status) {
  if (status != QD_SUCCESS && status != QD_DEVICE_REMOVAL)
    QD_ERROR("Device unexpected status:0x%08X.", static_cast<unsigned>(status));
}

void SendRateAtStart(tDevice* pDevice) {
  const ULONG ulRate = Cap(pDevice, QD_CAP_RATE);
  if (pDevice->DeviceType != QD_DEVICETYPE_MOUSE || pDevice->BusType == QD_PS2 || ulRate == 0) return;
  const ULONG ulLow = ulRate & 0xF;
  const ULONG ulDefault = (ulRate >> 8) & 0xF;
  ULONG ulValue = ulDefault;
  if (ulDefault == 0 || ulDefault < ulLow) {
    tMouseValueRecord current = {sizeof current, 0};
    if (Send(pDevice, QD_GET_MOUSE_REPORT_RATE, &current) != QD_SUCCESS) return;
    ulValue = current.ulValue;
  }
  SendValue(pDevice, QD_SET_MOUSE_REPORT_RATE, ulValue);
  SendValue(pDevice, QD_SET_MOUSE_REPORT_RATE_ACC, ulValue);
}

}  // namespace

// ---------------------------------------------------------------------------
// Speed and acceleration.

ULONG MouseSpeedToSystem(ULONG ulSpeed) {
  ULONGLONG a = 10ull * ulSpeed;
  ULONG s = 0;
  while (s < static_cast<ULONG>(kSystemSpeedMax) && a > 100) {
    a = s < 14 ? (70 * a + 35) / 99 : (37 * a + 19) / 44;
    s += 2;
  }
  return s == 0 ? 1 : s;
}

ULONG MouseSpeedFromSystem(int iSystemSpeed) {
  if (iSystemSpeed <= 0) iSystemSpeed = kSystemSpeedDefault;
  if (iSystemSpeed > kSystemSpeedMax) iSystemSpeed = kSystemSpeedMax;
  return kSpeedTable[iSystemSpeed / 2];
}

QD_STATUS MouseGetSpeed(tDevice* pDevice, void* pData, ULONG* pulSize) {
  auto* pRecord = static_cast<tMouseSpeedRecord*>(pData);
  const ULONG ulType = CurrentDriverType();
  if (ulType == kDriverTypeSystem) {
    int iSpeed = 0;
    if (!SystemParametersInfoA(SPI_GETMOUSESPEED, 0, &iSpeed, 0)) {
      QD_ERROR("MouseGetSpeed - SystemParametersInfo:%d(0x%X).\n", static_cast<int>(GetLastError()),
               static_cast<unsigned>(GetLastError()));
      return QD_SYSTEM_ERROR;
    }
    pRecord->ulSpeedX = pRecord->ulSpeedY = MouseSpeedFromSystem(iSpeed);
  } else if (MakerDriver(ulType)) {
    if (!HasSetting(pDevice, MOUSE_SETTING_SPEED)) return QD_MORE_PROCESSING_REQUIRED;
    pRecord->ulSpeedX = pDevice->mse.ulSpeedX;
    pRecord->ulSpeedY = pDevice->mse.ulSpeedY;
  } else {
    return QD_INTERNAL_ERROR;
  }
  *pulSize = sizeof(tMouseSpeedRecord);
  return QD_SUCCESS;
}

QD_STATUS MouseSetSpeed(tDevice* /*pDevice*/, void* pData, ULONG* /*pulSize*/) {
  const auto* pRecord = static_cast<const tMouseSpeedRecord*>(pData);
  const ULONG ulType = CurrentDriverType();
  if (MakerDriver(ulType)) return QD_MORE_PROCESSING_REQUIRED;
  if (ulType != kDriverTypeSystem) {
    QD_ERROR("MouseSetSpeed - Unknown mouse speed scheme: %d\n", static_cast<int>(ulType));
    return QD_INTERNAL_ERROR;
  }
  if (pRecord->ulSpeedX != pRecord->ulSpeedY) return QD_INVALID_PARAMETER;
  const ULONG ulSystem = MouseSpeedToSystem(pRecord->ulSpeedX);
  if (!WndSetPointerSpeed(static_cast<int>(ulSystem), SPIF_UPDATEINIFILE)) {
    QD_ERROR("MouseSetSpeed - SystemParametersInfo:%d(0x%X).\n", static_cast<int>(GetLastError()),
             static_cast<unsigned>(GetLastError()));
    return QD_SYSTEM_ERROR;
  }
  return QD_SUCCESS;
}

QD_STATUS MouseGetAcceleration(tDevice* pDevice, void* pData, ULONG* pulSize) {
  auto* pRecord = static_cast<tMouseValueRecord*>(pData);
  const ULONG ulType = CurrentDriverType();
  if (ulType == kDriverTypeSystem) {
    int mouse[3] = {};
    if (!SystemParametersInfoA(SPI_GETMOUSE, 0, mouse, 0)) return QD_SYSTEM_ERROR;
    if (OsVersion() < kOsWindowsXP) {
      switch (mouse[2]) {
        case 0: pRecord->ulValue = 0; break;
        case 1: pRecord->ulValue = 1; break;
        case 2: pRecord->ulValue = mouse[1] > 9 ? 2 : 3; break;
        default: return QD_SYSTEM_ERROR;
      }
    } else {
      pRecord->ulValue = mouse[2] != 0 ? 1 : 0;
    }
  } else if (MakerDriver(ulType)) {
    if (!HasSetting(pDevice, MOUSE_SETTING_ACCELERATION)) return QD_MORE_PROCESSING_REQUIRED;
    pRecord->ulValue = pDevice->mse.ulAcceleration;
  } else {
    return QD_INTERNAL_ERROR;
  }
  *pulSize = sizeof(tMouseValueRecord);
  return QD_SUCCESS;
}

QD_STATUS MouseSetAcceleration(tDevice* /*pDevice*/, void* pData, ULONG* /*pulSize*/) {
  const ULONG ulLevel = static_cast<const tMouseValueRecord*>(pData)->ulValue;
  const ULONG ulType = CurrentDriverType();
  if (MakerDriver(ulType)) return QD_MORE_PROCESSING_REQUIRED;
  if (ulType != kDriverTypeSystem) {
    QD_ERROR("MouseSetAcceleration - Unknown mouse speed scheme: %d\n", static_cast<int>(ulType));
    return QD_INTERNAL_ERROR;
  }
  int mouse[3] = {0, 0, 0};  // first threshold, second threshold, acceleration
  if (OsVersion() < kOsWindowsXP) {
    static const int kLevels[4][3] = {{0, 0, 0}, {7, 0, 1}, {4, 12, 2}, {4, 6, 2}};
    if (ulLevel > 3) return QD_INVALID_PARAMETER;
    memcpy(mouse, kLevels[ulLevel], sizeof mouse);
  } else if (ulLevel != 0) {
    mouse[2] = 1;
  }
  if (!SystemParametersInfoA(SPI_SETMOUSE, 0, mouse, SPIF_UPDATEINIFILE)) {
    QD_ERROR("MouseSetAcceleration - SystemParametersInfo:%d(0x%X).\n", static_cast<int>(GetLastError()),
             static_cast<unsigned>(GetLastError()));
    return QD_SYSTEM_ERROR;
  }
  return QD_SUCCESS;
}

// ---------------------------------------------------------------------------
// Driver type.

QD_STATUS MouseGetDriverType(void* pData, ULONG* pulSize) {
  if (pData == nullptr || pulSize == nullptr || g_pMainShare == nullptr) return QD_INVALID_PARAMETER;
  *pulSize = sizeof(tDriverTypeRecord);
  static_cast<tDriverTypeRecord*>(pData)->ulDriverType = g_pMainShare->ulDriverType;
  return QD_SUCCESS;
}

QD_STATUS MouseSetDriverType(void* pData, ULONG* /*pulSize*/) {
  if (pData == nullptr) {
    QD_ERROR("DrvType pointer is NULL");
    return QD_INVALID_PARAMETER;
  }
  auto* pRecord = static_cast<tDriverTypeRecord*>(pData);
  const ULONG ulValue = pRecord->ulDriverType;
  if (MainCohabPrepareForTransition(CurrentDriverType(), ulValue) == 0) return QD_SUCCESS;
  // Any client can send this: only the four driver types go further.
  if (ulValue > kDriverTypeMakerMax) {
    QD_ERROR("MouseSetDriverType - Driver type %u is not valid.", static_cast<unsigned>(ulValue));
    return QD_INVALID_PARAMETER;
  }
  if (!WndSetDriverType(static_cast<LONG>(ulValue))) {
    QD_ERROR("Failed to set the registry key for DriverType");
    return QD_REGISTRY_ERROR;
  }
  if (ulValue == kDriverTypeSystem)
    DeviceParseList(MouseClearTarvSpeedCallback, 0, nullptr, QD_DEVICE_LOCK);
  else if (ulValue == 1)
    WndClearCursorSettings(TRUE);

  if (g_pMain != nullptr) {
    const ULONG mouseModules[] = {UMD_GLIDEMARK, UMD_MOUFILT};
    for (ULONG umd : mouseModules) {
      if (g_pMain->HwApi[umd].DeviceControl == nullptr) continue;
      ULONG ulSize = sizeof(tDriverTypeRecord);
      g_pMain->HwApi[umd].DeviceControl(nullptr, QD_SET_MOUSE_DRIVER_TYPE, pRecord, &ulSize, 0, nullptr);
    }
  }
  // 0 stops the cohabitation monitor; 1, 2 and 3 run it in modes 2, 0, 1.
  if (ulValue == kDriverTypeSystem) {
    MainCohabStopMouseSwitching(0);
  } else {
    static const ULONG kModes[] = {0, 2, 0, 1};
    if (!MainCohabStartMouseSwitching(kModes[ulValue]))
      DbgAssertFailed(__func__, __FILE__, __LINE__, "MainCohabStartMouseSwitching");
  }
  if (g_pMainShare != nullptr) g_pMainShare->ulDriverType = ulValue;
  return QD_SUCCESS;
}

BOOL MouseClearTarvSpeedCallback(tDevice* pDevice, ULONG_PTR /*ulContext*/, void* /*pContext*/) {
  QD_ASSERT(g_pGbl->ulProcessType != PROCESS_CLIENT);
  if (pDevice->DeviceType == QD_DEVICETYPE_MOUSE)
    ClearSetting(pDevice, MOUSE_SETTING_SPEED | MOUSE_SETTING_ACCELERATION);
  return TRUE;
}

// ---------------------------------------------------------------------------
// Row operations.

void MouseInit(tDevice* pDevice) {
  QD_ASSERT(pDevice->DeviceType == QD_DEVICETYPE_MOUSE);
  strncpy(pDevice->sModelName, MOUSE_GENERIC_NAME, sizeof pDevice->sModelName - 1);
  tDeviceMouse& m = pDevice->mse;
  m.dwSettingsFlags = 0;
  m.dwButtonSwappingFlag = 0;
  m.dwDataValidFlags = 0;
  m.SMSDisabledReasons = 0;
  m.ulWheelResolution = 0;
  for (ULONG n = 1; n <= MOUSE_MAX_BUTTONS; ++n) m.ulLogicalButton[n - 1] = n;
}

void MouseStart(tDevice* pDevice) {
  QD_TRACE("MouseStart - Device %08X '%s'.\n", static_cast<unsigned>(pDevice->DUID), pDevice->sModelName);
  SendRateAtStart(pDevice);
  if (Cap(pDevice, QD_CAP_TGW) & 0x100) {
    tMouseWheelFilterRecord filter = {sizeof filter, {}};
    Send(pDevice, QD_SET_MOUSE_WHEEL_FILTER, &filter);
  }
  if (Cap(pDevice, QD_CAP_CHRD) != 0) {
    SendValue(pDevice, QD_SET_MOUSE_CHORDING_DELAY, kStartChordingDelay);
    QD_TRACE("%s - calling QD_SET_CHORDING_PARMS.\n", __func__);
    tMouseChordingParmsRecord parms = {sizeof parms, kStartChordingDelay, 0};
    Send(pDevice, QD_SET_CHORDING_PARMS, &parms);
    QD_TRACE("%s - returned from QD_SET_CHORDING_PARMS.\n", __func__);
  }
  if (Cap(pDevice, QD_CAP_RVC) != 0 && Cap(pDevice, QD_CAP_RES) == kSensorResolutionCapability &&
      pDevice->BusType != QD_PS2)
    SendValue(pDevice, QD_SET_MOUSE_SENSOR_RESOLUTION, kStartSensorResolution);
  ULONG ulStored = DRIVER_TYPE_DEFAULT;
  WndGetDriverType(&ulStored, nullptr);
  tDriverTypeRecord record = {sizeof record, ulStored, 0};
  ULONG ulSize = sizeof record;
  MouseSetDriverType(&record, &ulSize);
}

void MouseStop(tDevice* pDevice, ULONG ulRemovalFlags) {
  QD_TRACE("MouseStop - Device %08X '%s' - Flags 0x%X.\n", static_cast<unsigned>(pDevice->DUID),
           pDevice->sModelName, static_cast<unsigned>(ulRemovalFlags));
}

ULONG MouseCompareEvent(tDevice* /*pDevice*/, tSWEvent* pSWEvent, ULONGLONG ulEventParam, void* /*pExtra*/) {
  const QD_EVENT type = pSWEvent->EventType;
  if (type < QD_EVENT_MOUSE_BUTTON || type > QD_EVENT_MOUSE_BUTTON + 7) {
    DbgAssertFailed(__func__, __FILE__, __LINE__, "FALSE");
    return 0;
  }
  const ULONGLONG registered = pSWEvent->Param;
  if (type == QD_EVENT_MOUSE_BUTTON || type == QD_EVENT_MOUSE_EXTRA_BUTTONS) {
    const ULONG ulWanted = ButtonId(registered);
    const ULONG ulGot = ButtonId(ulEventParam);
    if (ulWanted != 0 && ulGot != 0 && ulWanted != ulGot) return 0;
    return (ParamState(registered) & ParamState(ulEventParam)) != 0 ? 2 : 1;
  }
  if (type == QD_EVENT_MOUSE_STATUS) {
    const ULONG ulWanted = ParamCode(registered);
    const ULONG ulGot = ParamCode(ulEventParam);
    return ulWanted != 0 && ulGot != 0 && ulWanted != ulGot ? 0 : 2;
  }
  return 2;
}

QD_STATUS MousePreDeviceControl(tDevice* pDevice, ULONG ulFunction, void** ppData, ULONG* pulDataSize) {
  // The first client to change the resolution has it restored when it goes.
  if (ulFunction == QD_SET_MOUSE_RESOLUTION || ulFunction == QD_SET_MOUSE_RESOLUTION_XY ||
      ulFunction == QD_SET_MOUSE_RESOLUTION_LIST) {
    const QD_POSITION client = g_pClientShare ? g_pClientShare->ThisPos : QD_INVALID_POS;
    if (client != QD_INVALID_POS &&
        InterlockedCompareExchange64(reinterpret_cast<LONGLONG volatile*>(&pDevice->ClientChangedDeviceSetting[0]),
                                     static_cast<LONGLONG>(client),
                                     static_cast<LONGLONG>(QD_INVALID_POS)) == static_cast<LONGLONG>(QD_INVALID_POS))
      QD_TRACE("MousePreDeviceControl - We are the first client to change the device resolution settings\n");
    return QD_MORE_PROCESSING_REQUIRED;
  }
  if (QD_FUNCTION_TYPE(ulFunction) == QD_DEVICETYPE_GLOBAL)
    return DeviceTypeGlobalPreDeviceControl(pDevice, ulFunction, ppData, pulDataSize, TRUE);

  void* pData = *ppData;
  const tDeviceMouse& m = pDevice->mse;
  switch (ulFunction) {
    case QD_GET_MOUSE_SPEED: return MouseGetSpeed(pDevice, pData, pulDataSize);
    case QD_SET_MOUSE_SPEED: return MouseSetSpeed(pDevice, pData, pulDataSize);
    case QD_GET_MOUSE_ACCELERATION: return MouseGetAcceleration(pDevice, pData, pulDataSize);
    case QD_SET_MOUSE_ACCELERATION: return MouseSetAcceleration(pDevice, pData, pulDataSize);
    case QD_GET_MOUSE_BUTTON_MAPPING: {
      auto* pRecord = static_cast<tMouseButtonMappingRecord*>(pData);
      const ULONG n = pRecord->ulPhysicalButton;
      if (n < 1 || n > MOUSE_MAX_BUTTONS || (m.dwButtonSwappingFlag & (1u << (n - 1))) == 0)
        return QD_MORE_PROCESSING_REQUIRED;
      pRecord->ulLogicalButton = m.ulLogicalButton[n - 1];
      return QD_SUCCESS;
    }
    case QD_GET_MOUSE_CHORDING_DELAY:
      if (!HasSetting(pDevice, MOUSE_SETTING_CHORDING_DELAY)) return QD_MORE_PROCESSING_REQUIRED;
      static_cast<tMouseValueRecord*>(pData)->ulValue = m.ulChordingDelay;
      return QD_SUCCESS;
    case QD_GET_MOUSE_ORIENTATION:
      if (!HasSetting(pDevice, MOUSE_SETTING_ORIENTATION)) return QD_MORE_PROCESSING_REQUIRED;
      static_cast<tMouseValueRecord*>(pData)->ulValue = m.ulOrientation;
      return QD_SUCCESS;
    case QD_GET_MOUSE_WHEEL_RESOLUTION:
    case QD_SET_MOUSE_WHEEL_RESOLUTION: {
      const ULONG ulHighRes = (Cap(pDevice, QD_CAP_TGW) >> 16) & 0xFF;
      if (ulHighRes == 0) return QD_DEVICE_NOT_CAPABLE;
      if (ulFunction == QD_GET_MOUSE_WHEEL_RESOLUTION && *pulDataSize >= sizeof(tMouseWheelResolutionRecord))
        static_cast<tMouseWheelResolutionRecord*>(pData)->ulCapability = ulHighRes;
      return QD_MORE_PROCESSING_REQUIRED;
    }
    default: return QD_MORE_PROCESSING_REQUIRED;
  }
}

void MousePostDeviceControl(tDevice* pDevice, ULONG ulFunction, void** ppData, QD_STATUS* pStatus) {
  if (DeviceTypeGlobalPostDeviceControl(ulFunction, ppData, pStatus)) return;
  if (*pStatus != QD_SUCCESS || *ppData == nullptr || pDevice == nullptr) return;

  void* pData = *ppData;
  tDeviceMouse& m = pDevice->mse;
  switch (ulFunction) {
    case QD_GET_MOUSE_SPEED:
    case QD_SET_MOUSE_SPEED:
      if (MakerDriver(CurrentDriverType())) {
        const auto* pRecord = static_cast<const tMouseSpeedRecord*>(pData);
        m.ulSpeedX = pRecord->ulSpeedX;
        m.ulSpeedY = pRecord->ulSpeedY;
        SetSetting(pDevice, MOUSE_SETTING_SPEED);
      }
      break;
    case QD_GET_MOUSE_ACCELERATION:
    case QD_SET_MOUSE_ACCELERATION:
      if (MakerDriver(CurrentDriverType())) {
        m.ulAcceleration = static_cast<const tMouseValueRecord*>(pData)->ulValue;
        SetSetting(pDevice, MOUSE_SETTING_ACCELERATION);
      }
      break;
    case QD_GET_MOUSE_BUTTON_MAPPING:
    case QD_SET_MOUSE_BUTTON_MAPPING: {
      const auto* pRecord = static_cast<const tMouseButtonMappingRecord*>(pData);
      const ULONG n = pRecord->ulPhysicalButton;
      if (n >= 1 && n <= MOUSE_MAX_BUTTONS) {
        m.ulLogicalButton[n - 1] = pRecord->ulLogicalButton;
        SetButtonKnown(pDevice, n - 1, true);
        QD_TRACE("MousePostDeviceControl - Button %d mapped to %d.\n", static_cast<int>(n),
                 static_cast<int>(pRecord->ulLogicalButton));
      }
      break;
    }
    case QD_GET_MOUSE_CHORDING_DELAY:
    case QD_SET_MOUSE_CHORDING_DELAY:
      m.ulChordingDelay = static_cast<const tMouseValueRecord*>(pData)->ulValue;
      SetSetting(pDevice, MOUSE_SETTING_CHORDING_DELAY);
      break;
    case QD_GET_MOUSE_ORIENTATION:
    case QD_SET_MOUSE_ORIENTATION:
      m.ulOrientation = static_cast<const tMouseValueRecord*>(pData)->ulValue;
      SetSetting(pDevice, MOUSE_SETTING_ORIENTATION);
      break;
    case QD_SET_MOUSE_RESOLUTION_LIST:
      memcpy(&m.mrlFlysettings, pData, sizeof m.mrlFlysettings);
      SetSetting(pDevice, MOUSE_SETTING_RESOLUTION_LIST);
      break;
    case QD_SET_MOUSE_RESOLUTION_BUTTONS: {
      tMouseResolutionButtons buttons = {};
      const ULONG ulSize = *static_cast<const ULONG*>(pData);
      if (ulSize > 15) {
        memcpy(&buttons, pData, sizeof buttons);
      } else {
        memcpy(&buttons, pData, 3 * sizeof(ULONG));
        buttons.ulSize = 12;
      }
      m.mrlFlysettingsButtons = buttons;
      SetSetting(pDevice, MOUSE_SETTING_RES_BUTTONS);
      break;
    }
    case QD_SET_MOUSE_WHEEL_RESOLUTION:
      m.ulWheelResolution = static_cast<const tMouseWheelResolutionRecord*>(pData)->ulResolution;
      break;
    default: break;
  }
}

QD_STATUS MouseIsEventValid(tDevice* pDevice, QD_EVENT_REGISTRATION* pRegistration) {
  if (pDevice->DeviceType != QD_DEVICETYPE_MOUSE) {
    DbgAssertFailed(__func__, __FILE__, __LINE__, "FALSE");
    return QD_INTERNAL_ERROR;
  }
  const ULONG ulParam = pRegistration->Param;
  switch (pRegistration->EventType) {
    case QD_EVENT_READ_COMPLETE:
      if (ulParam == 0) pRegistration->Param = kEventParamIsValid;
      return QD_SUCCESS;
    case QD_EVENT_HOT_STATUS:
    case QD_EVENT_MOUSE_MOVE:
    case QD_EVENT_MOUSE_GESTURE: return QD_SUCCESS;
    case QD_EVENT_MOUSE_BUTTON: {
      if (ParamState(ulParam) & 0x3) {
        const ULONG ulButtons = Cap(pDevice, QD_CAP_BUT);
        return ulButtons != 0 && ButtonId(ulParam) > ulButtons ? QD_DEVICE_NOT_CAPABLE : QD_SUCCESS;
      }
      return QD_INVALID_PARAMETER;
    }
    case QD_EVENT_MOUSE_WHEEL: return (Cap(pDevice, QD_CAP_MROL) & 0x1) ? QD_SUCCESS : QD_DEVICE_NOT_CAPABLE;
    case QD_EVENT_MOUSE_H_SCROLL: return (Cap(pDevice, QD_CAP_MROL) & 0x2) ? QD_SUCCESS : QD_DEVICE_NOT_CAPABLE;
    case QD_EVENT_MOUSE_STATUS: return IsStatusValid(pDevice, ParamCode(ulParam));
    default: return QD_INVALID_EVENT;
  }
}

void MouseRestoreAllSettings(tDevice* pDevice, ULONG ulReason) {
  // Read whole: the post hooks write the settings under the device-list
  // region, in whichever process made the request.
  tDeviceMouse m;
  const BOOL bInRegion = CriticalRegionEnter(g_pGbl->hDeviceListMutex, nullptr);
  m = pDevice->mse;
  if (bInRegion) CriticalRegionLeave(g_pGbl->hDeviceListMutex);
  if (ulReason == MOUSE_RESTORE_CONSOLE_CONNECTED) {
    if (HasSetting(pDevice, MOUSE_SETTING_SPEED)) {
      tMouseSpeedRecord speed = {sizeof speed, m.ulSpeedX, m.ulSpeedY};
      CheckRestore(Send(pDevice, QD_SET_MOUSE_SPEED, &speed));
    }
    if (HasSetting(pDevice, MOUSE_SETTING_ACCELERATION))
      CheckRestore(SendValue(pDevice, QD_SET_MOUSE_ACCELERATION, m.ulAcceleration));
    if (HasSetting(pDevice, MOUSE_SETTING_ORIENTATION))
      CheckRestore(SendValue(pDevice, QD_SET_MOUSE_ORIENTATION, m.ulOrientation));
    if (HasSetting(pDevice, MOUSE_SETTING_CHORDING_DELAY))
      CheckRestore(SendValue(pDevice, QD_SET_MOUSE_CHORDING_DELAY, m.ulChordingDelay));
  }
  if (ulReason == MOUSE_RESTORE_CONSOLE_CONNECTED || ulReason == MOUSE_RESTORE_RESUMED) {
    // The module sets these two bits again when it applies the value.
    if (HasSetting(pDevice, MOUSE_SETTING_SMART_SCROLL)) {
      ClearSetting(pDevice, MOUSE_SETTING_SMART_SCROLL);
      CheckRestore(SendValue(pDevice, QD_SET_MOUSE_KEEN_SCROLL, static_cast<ULONG>(m.bSMSEnabled)));
    }
    if (HasSetting(pDevice, MOUSE_SETTING_RES_CHANGE_BTN)) {
      ClearSetting(pDevice, MOUSE_SETTING_RES_CHANGE_BTN);
      CheckRestore(SendValue(pDevice, QD_SET_MOUSE_RES_CHANGE_BTN, static_cast<ULONG>(m.bRCBEnabled)));
    }
    if (HasSetting(pDevice, MOUSE_SETTING_RESOLUTION)) {
      tMouseResolutionXYRecord resolution = {sizeof resolution, m.dwResolutionX, m.dwResolutionY, {}};
      CheckRestore(Send(pDevice, QD_SET_MOUSE_RESOLUTION_XY, &resolution));
    }
    if (HasSetting(pDevice, MOUSE_SETTING_RESOLUTION_LIST)) {
      tMouseResolutionList list = m.mrlFlysettings;
      CheckRestore(Send(pDevice, QD_SET_MOUSE_RESOLUTION_LIST, &list));
    }
    if (HasSetting(pDevice, MOUSE_SETTING_RES_BUTTONS)) {
      tMouseResolutionButtons buttons = m.mrlFlysettingsButtons;
      CheckRestore(Send(pDevice, QD_SET_MOUSE_RESOLUTION_BUTTONS, &buttons));
    }
    if (HasSetting(pDevice, MOUSE_SETTING_REPORT_RATE))
      CheckRestore(SendValue(pDevice, QD_SET_MOUSE_REPORT_RATE, m.dwReportRate));
    if (HasSetting(pDevice, MOUSE_SETTING_SLEEP))
      CheckRestore(SendValue(pDevice, QD_SET_MOUSE_SLEEP_SETTINGS, m.dwSleepSetting));
  }
  if (ulReason == MOUSE_RESTORE_CONSOLE_CONNECTED || ulReason == MOUSE_RESTORE_CONSOLE_DISCONNECTED) {
    ULONG ulCount = Cap(pDevice, QD_CAP_BUT);
    if (ulCount == QD_CAP_NOT_LOADED) {
      QD_ERROR("Invalid Button Capability - Model 0x%08X DUID 0x%08X '%s'.", static_cast<unsigned>(pDevice->Model),
               static_cast<unsigned>(pDevice->DUID), pDevice->sModelName);
      return;
    }
    if (ulCount == 0 || ulCount > MOUSE_MAX_BUTTONS) ulCount = MOUSE_MAX_BUTTONS;
    for (ULONG n = 1; n <= ulCount; ++n) {
      if ((m.dwButtonSwappingFlag & (1u << (n - 1))) == 0) continue;
      const ULONG ulRecorded = m.ulLogicalButton[n - 1];
      SetButtonKnown(pDevice, n - 1, false);
      tMouseButtonMappingRecord mapping = {sizeof mapping, n,
                                           ulReason == MOUSE_RESTORE_CONSOLE_CONNECTED ? ulRecorded : n};
      CheckRestore(Send(pDevice, QD_SET_MOUSE_BUTTON_MAPPING, &mapping));
      // The post hook recorded what was sent; the record keeps the user's.
      pDevice->mse.ulLogicalButton[n - 1] = ulRecorded;
    }
  }
}
