// A display keyboard's display beyond its text: icons, LEDs, buzzer and
// backlight, the clock and the display formats, the display's own
// notifications, and the clear key of the carrying keyboard, which becomes
// the display-clear event while a client listens for it.
#include "DbgTrace.h"
#include "SynchMgr.h"
#include "XppDisplay.h"
#include "XppBattery.h"
#include "XppHost.h"
#include "XppModule.h"
#include "XppRadio.h"
#include "XppRegSettings.h"
#include "XppRegister.h"

namespace {

ULONG Field(ULONG ulValue, ULONG ulIndex) { return (ulValue >> (4 * ulIndex)) & 0xF; }

// Where icon i of the new icon register lies: its byte and shift.
constexpr struct {
  BYTE byte;
  BYTE shift;
} kNewIconPlace[] = {{0, 0}, {1, 0}, {2, 0}, {0, 4}, {1, 4}};

BYTE Byte(ULONG ulValue, ULONG n) { return static_cast<BYTE>(ulValue >> (8 * n)); }

}  // namespace

QD_STATUS XPPDisplaySetControls(tDevice* pDisplay, void* pData, ULONG* pReturnedSize, ULONG ulFlags) {
  XppAssertDisplay(pDisplay);
  *pReturnedSize = 0;
  auto* pRecord = static_cast<tXppDisplayControlRecord*>(pData);
  QD_TRACE("XPPDisplaySetControls - Entry - control %d value %08X.\n", static_cast<int>(pRecord->ulControl),
           static_cast<unsigned>(pRecord->ulValue));
  switch (pRecord->ulControl) {
    case 1:
      return (pDisplay->dsp.dwNewIcons & 0x10000) ? XPPDisplaySetIcons(pDisplay, pRecord, ulFlags)
                                                   : XPPDisplaySetIconsNew(pDisplay, pRecord, ulFlags);
    case 2:
    case 3: return XPPDisplaySetBuzzerLed(pDisplay, pRecord, ulFlags);
    case 4:
    case 5: return XPPDisplaySetLeds(pDisplay, pRecord, ulFlags);
    case 6: return XPPDisplaySetLedsColor(pDisplay, pRecord, ulFlags);
    case 7:
    case 8: return XPPDisplaySetBacklight(pDisplay, pRecord, ulFlags);
    default: return QD_INVALID_PARAMETER;
  }
}

QD_STATUS XPPDisplaySetIcons(tDevice* pDisplay, tXppDisplayControlRecord* pRecord, ULONG ulFlags) {
  BYTE value[XPP_DSP_BUFFER] = {};
  BYTE mask[XPP_DSP_BUFFER] = {};
  for (ULONG n = 0; n < XPP_DSP_BUFFER; ++n) {
    const ULONG f = Field(pRecord->ulValue, n % 8);
    if (f == 0) continue;
    if (f > 3) return QD_INVALID_PARAMETER;
    value[n] = static_cast<BYTE>(f - 1);
    mask[n] = 0x03;
  }
  return XPPSetRegister(pDisplay, XPP_DSP_REG_OLD_ICONS, value, mask, ulFlags);
}

QD_STATUS XPPDisplaySetIconsNew(tDevice* pDisplay, tXppDisplayControlRecord* pRecord, ULONG ulFlags) {
  BYTE value[3] = {};
  BYTE mask[3] = {};
  for (ULONG i = 0; i < 5; ++i) {
    if (!(pDisplay->dsp.dwNewIcons & (1u << i))) continue;
    const ULONG f = Field(pRecord->ulValue, i);
    value[kNewIconPlace[i].byte] |= static_cast<BYTE>(f << kNewIconPlace[i].shift);
    if (f) mask[kNewIconPlace[i].byte] |= static_cast<BYTE>(0xF << kNewIconPlace[i].shift);
  }
  return XPPSetRegister(pDisplay, XPP_DSP_REG_NEW_ICONS, value, mask, ulFlags);
}

QD_STATUS XPPDisplaySetBuzzerLed(tDevice* pDisplay, tXppDisplayControlRecord* pRecord, ULONG ulFlags) {
  BYTE value[3] = {};
  BYTE mask[3] = {};
  const BYTE b = Byte(pRecord->ulValue, 0);
  if (pRecord->ulControl == 2) {
    value[1] = b;
    mask[0] = 0x03;
    mask[1] = 0x01;
  } else if (pRecord->ulControl == 3) {
    value[0] = b;
    mask[0] = 0x03;
  } else {
    return QD_INVALID_PARAMETER;
  }
  const QD_STATUS status = XPPSetRegister(pDisplay, XPP_DSP_REG_BUZZER, value, mask, ulFlags);
  // The byte-0 bits act once: a restore or re-send must not repeat them.
  XPPDEVINFO* pInfo = XppInfo(pDisplay);
  if (auto* pReg = static_cast<tXPPRegister*>(pInfo->pReg[XPP_DSP_REG_BUZZER])) {
    if (CriticalRegionEnter(pInfo->hRegisterMutex, nullptr)) {
      pReg->pValue[0] = 0;
      CriticalRegionLeave(pInfo->hRegisterMutex);
    }
  }
  return status;
}

QD_STATUS XPPDisplaySetLeds(tDevice* pDisplay, tXppDisplayControlRecord* pRecord, ULONG ulFlags) {
  BYTE value[3] = {};
  for (ULONG k = 0; k < 6 && k < pDisplay->dsp.ulLEDs; ++k)
    value[k / 2] |= static_cast<BYTE>(Field(pRecord->ulValue, k) << (4 * (k % 2)));
  UCHAR ucRegister;
  if (pRecord->ulControl == 4) {
    ucRegister = XPP_DSP_REG_LEDS;
  } else if (pRecord->ulControl == 5) {
    ucRegister = XPP_DSP_REG_LEDS2;  // written only where the register table gives it a way
  } else {
    QD_TRACE("XPPDisplaySetLeds - Invalid ulControl value (%d).\n", static_cast<int>(pRecord->ulControl));
    return QD_INVALID_PARAMETER;
  }
  return XPPSetRegister(pDisplay, ucRegister, value, nullptr, ulFlags);
}

QD_STATUS XPPDisplaySetLedsColor(tDevice* pDisplay, tXppDisplayControlRecord* pRecord, ULONG ulFlags) {
  if (pRecord->ulControl != 6) return QD_INVALID_PARAMETER;
  BYTE value[3] = {Byte(pRecord->ulValue, 0), Byte(pRecord->ulValue, 1), Byte(pRecord->ulValue, 2)};
  return XPPSetRegister(pDisplay, XPP_DSP_REG_COLOR, value, nullptr, ulFlags);
}

QD_STATUS XPPDisplaySetBacklight(tDevice* pDisplay, tXppDisplayControlRecord* pRecord, ULONG ulFlags) {
  if (XppCap(pDisplay, QD_CAP_BKLT) == 0) return QD_DEVICE_NOT_CAPABLE;
  const ULONG v = pRecord->ulValue;
  ULONG command;
  if (pRecord->ulControl == 7) {
    ULONG unit, count;
    if (v < 4096) {
      unit = 0, count = v;
    } else if (v < 245760) {
      unit = 1, count = v / 60;
    } else if (v < 14745600) {
      unit = 2, count = v / 3600;
    } else {
      unit = 3, count = (v / 86400) & 0xFFF;
    }
    command = 1u << 16 | unit << 12 | count;
  } else if (pRecord->ulControl == 8) {
    command = (v == 0 ? 4u : v == 1 ? 3u : 2u) << 16;
  } else {
    return QD_INVALID_PARAMETER;
  }
  BYTE value[3] = {Byte(command, 0), Byte(command, 1), Byte(command, 2)};
  return XPPSetRegister(pDisplay, XPP_DSP_REG_BACKLIGHT, value, nullptr, ulFlags);
}

QD_STATUS XPPDisplaySetTime(tDevice* pDisplay, void* pData, ULONG* pReturnedSize) {
  XppAssertDisplay(pDisplay);
  *pReturnedSize = 0;
  const auto* t = static_cast<const tXppDisplayTimeRecord*>(pData);
  if (t->ulSecond >= 60 || t->ulMinute >= 60 || t->ulHour >= 24 || t->ulDayOfWeek >= 7 || t->ulDay < 1 ||
      t->ulDay > 31 || t->ulMonth >= 12)
    return QD_INVALID_PARAMETER;
  BYTE year[3] = {static_cast<BYTE>(t->ulYear % 100), 0, 0};
  QD_STATUS status = XPPSetRegister(pDisplay, XPP_DSP_REG_YEAR, year, nullptr, 0);
  if (status != QD_SUCCESS) return status;
  BYTE date[3] = {static_cast<BYTE>(t->ulDayOfWeek), static_cast<BYTE>(t->ulDay), static_cast<BYTE>(t->ulMonth)};
  status = XPPSetRegister(pDisplay, XPP_DSP_REG_DATE, date, nullptr, 0);
  if (status != QD_SUCCESS) return status;
  BYTE time[3] = {static_cast<BYTE>(t->ulSecond), static_cast<BYTE>(t->ulMinute), static_cast<BYTE>(t->ulHour)};
  return XPPSetRegister(pDisplay, XPP_DSP_REG_TIME, time, nullptr, 0);
}

QD_STATUS XPPDisplaySetTimeFormat(tDevice* pDisplay, void* pData, ULONG* pReturnedSize, ULONG ulFlags) {
  XppAssertDisplay(pDisplay);
  *pReturnedSize = 0;
  const auto* f = static_cast<const tXppDisplayTimeFormatRecord*>(pData);
  BYTE value[3] = {};
  const BYTE mask[3] = {0xFF, 0xFF, 0x00};  // the temperature unit stays
  if (f->bEnglish) {
    value[0] = 0x01;
  } else {
    value[0] = static_cast<BYTE>((f->b12Hour ? 0x02 : 0) | (f->bLeadingZero ? 0x04 : 0) | (f->ulMonthLength & 7) << 3 |
                                 (f->ulStartPosition & 3) << 6);
    value[1] = f->bBlinkingDots ? 0x01 : 0;
  }
  return XPPSetRegister(pDisplay, XPP_DSP_REG_FORMAT, value, mask, ulFlags);
}

QD_STATUS XPPDisplaySetTempFormat(tDevice* pDisplay, void* pData, ULONG* pReturnedSize, ULONG ulFlags) {
  XppAssertDisplay(pDisplay);
  *pReturnedSize = 0;
  const auto* f = static_cast<const tDisplayTempFormatRecord*>(pData);
  BYTE value[3] = {};
  const BYTE mask[3] = {0x00, 0x00, 0x01};
  switch (f->ulFormat) {
    case 1: value[2] = 0x01; break;
    case 2: break;
    case 3: return QD_DEVICE_NOT_CAPABLE;
    default: return QD_INVALID_PARAMETER;
  }
  return XPPSetRegister(pDisplay, XPP_DSP_REG_FORMAT, value, mask, ulFlags);
}

QD_STATUS XPPDisplaySetCalcFormat(tDevice* pDisplay, void* pData, ULONG* pReturnedSize, ULONG ulFlags) {
  XppAssertDisplay(pDisplay);
  *pReturnedSize = 0;
  const auto* f = static_cast<const tDisplayCalcFormatRecord*>(pData);
  BYTE value[3] = {static_cast<BYTE>(f->cSeparator[1]), static_cast<BYTE>(f->cSeparator[0]), 0};
  return XPPSetRegister(pDisplay, XPP_DSP_REG_CALC, value, nullptr, ulFlags);
}

// ---------------------------------------------------------------------------
// Notifications.

ULONG XPPDisplayDispatchEvent(tDevice* pDisplay, BYTE* pReport, ULONG ulLength, tColInfo* /*pColInfo*/) {
  QD_ASSERT(QD_DEVICETYPE_DISPLAY == pDisplay->DeviceType);
  const XPPDEVINFO* pInfo = XppInfo(pDisplay);
  const BYTE ucIndex = pInfo->pucDeviceIndex ? *pInfo->pucDeviceIndex : 0;
  if (pReport[1] != 0 && pReport[1] != ucIndex) return 0;
  switch (pReport[2]) {
    case 0x07: return XPPProcessBatteryStatus(pDisplay, pReport, 0);
    case 0x0A: return XPPDisplayProcessCalculatorResult(pDisplay, pReport, ulLength);
    case 0x0B: return XPPDisplayProcessMenuNavigate(pDisplay, pReport + 3, ulLength);
    case 0x0D: return XPPProcessBatteryMileage(pDisplay, pReport + 3, ulLength);
    case 0x17: return XPPProcessBacklightStatus(pDisplay, pReport, ulLength);
    case 0x4B: return XPPProcessDeviceInfoChange(pDisplay, pReport, ulLength);
    default:
      QD_TRACE("XPPDisplayDispatchEvent - SubID:0x%X(d%d) NOT PROCESSED.\n", static_cast<unsigned>(pReport[2]),
               static_cast<int>(pReport[2]));
      return 0;
  }
}

ULONG XPPDisplayProcessCalculatorResult(tDevice* pDisplay, BYTE* pReport, ULONG /*ulLength*/) {
  tHWEvent* pEvent = XppInfo(pDisplay)->kind.dsp.pCalculatorResult;
  if (!pEvent) {
    QD_TRACE("XPPDisplayProcessCalculatorResult - no client: result dropped.\n");
    return 1;
  }
  BYTE data[XPP_DSP_BUFFER + 1] = {};
  memcpy(data, pReport + 3, XPP_DSP_BUFFER);
  g_pDevMgrApi->DeviceDispatchEvent(pDisplay, pEvent, 0, data, sizeof data);
  return 1;
}

ULONG XPPDisplayProcessMenuNavigate(tDevice* pDisplay, BYTE* pParameters, ULONG /*ulLength*/) {
  tHWEvent* pEvent = XppInfo(pDisplay)->kind.dsp.pMenuItem;
  if (!pEvent) {
    QD_TRACE("XPPDisplayProcessMenuNavigate - no client: item dropped.\n");
    return 1;
  }
  const ULONG ulItem = pParameters[0] | static_cast<ULONG>(pParameters[1]) << 8;
  g_pDevMgrApi->DeviceDispatchEvent(pDisplay, pEvent, ulItem, nullptr, 0);
  return 1;
}

// ---------------------------------------------------------------------------
// The clear key.

QD_STATUS XPPDisplayRegisterClearKey(tDevice* pDisplay) {
  tDevice* pKeyboard = g_pDevMgrApi->DeviceGetAndLock(UMD_XRPP, LOCK_XPPDisplayRegisterClearKey, pDisplay->ParentDevice);
  if (!pKeyboard) return QD_INTERNAL_ERROR;
  QD_STATUS status = QD_SUCCESS;
  tXppDisplay& dsp = XppInfo(pDisplay)->kind.dsp;
  if (pKeyboard->DeviceType != QD_DEVICETYPE_KEYBOARD) {
    status = QD_INTERNAL_ERROR;
  } else if (!dsp.pClearScreen) {
    QD_EVENT_REGISTRATION reg = {};
    reg.DUID = pKeyboard->DUID;
    reg.EventType = QD_EVENT_KEYBOARD_KEY;
    reg.Param = XPP_DSP_CLEAR_KEY;
    reg.UserData = pDisplay->DUID;
    reg.Flags = XPP_DSP_CLEAR_KEY_FLAGS;
    reg.Callback = XPPDisplayClearKeyCallback;
    ULONG ulSize = 0;
    status = g_pDevMgrApi->DeviceRegisterEvent(pKeyboard, &reg, &ulSize, nullptr);
    if (status == QD_SUCCESS) dsp.hClearKeyEvent = reinterpret_cast<HANDLE>(reg.hEventHandle);
  }
  QD_TRACE("XPPDisplayRegisterClearKey - %08X: %08X.\n", DbgLo32(pDisplay->DUID), static_cast<unsigned>(status));
  ReleaseRemoveLock(UMD_XRPP, LOCK_XPPDisplayRegisterClearKey, pKeyboard);
  return status;
}

QD_STATUS XPPDisplayUnregisterClearKey(tDevice* pDisplay) {
  tXppDisplay& dsp = XppInfo(pDisplay)->kind.dsp;
  if (dsp.hClearKeyEvent == INVALID_HANDLE_VALUE) return QD_SUCCESS;
  ULONG ulSize = 0;
  const QD_STATUS status = g_pDevMgrApi->DeviceUnregisterEvent(pDisplay, &dsp.hClearKeyEvent, &ulSize, nullptr);
  if (status == QD_SUCCESS) dsp.hClearKeyEvent = INVALID_HANDLE_VALUE;
  QD_TRACE("XPPDisplayUnregisterClearKey - %08X: %08X.\n", DbgLo32(pDisplay->DUID), static_cast<unsigned>(status));
  return status;
}

ULONG XPPDisplayClearKeyCallback(ULONGLONG ullDisplay, QD_EVENT_DATA* /*pEventData*/) {
  tDevice* pDisplay = g_pDevMgrApi->DeviceGetAndLock(UMD_XRPP, LOCK_XPPDisplayClearKeyCallback, ullDisplay);
  QD_ASSERT(pDisplay != NULL);
  if (!pDisplay) return 1;
  tHWEvent* pEvent = XppInfo(pDisplay)->kind.dsp.pClearScreen;
  QD_ASSERT(pEvent != NULL);
  if (pEvent) g_pDevMgrApi->DeviceDispatchEvent(pDisplay, pEvent, 0, nullptr, 0);
  ReleaseRemoveLock(UMD_XRPP, LOCK_XPPDisplayClearKeyCallback, pDisplay);
  return 1;
}
