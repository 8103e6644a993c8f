// The display of a display keyboard: the records of its device functions, its
// registers and what its text and control units share
// (XppDisplayText.cpp, XppDisplay.cpp), its device-control handlers and its
// dispatcher.
#pragma once

#include "DbgTrace.h"
#include "QdApi.h"
#include "QdDisplayRecords.h"
#include "SynchMgr.h"
#include "XppTypes.h"

// Capabilities of a display model that have no name of their own.
constexpr ULONG XPP_CAP_DSP_BUFFERS = 46;   // \BUF: text buffers per line
constexpr ULONG XPP_CAP_DSP_MONTH = 47;     // \MLTH: characters per month name
constexpr ULONG XPP_CAP_DSP_MESSAGES = 48;  // \LMSG

// What the display's registers and buffers hold at most.
constexpr ULONG XPP_DSP_BUFFER = 16;        // a text buffer, a message
constexpr ULONG XPP_DSP_LINE_BYTES = 3;     // the line-control register: a byte a line
constexpr ULONG XPP_DSP_MONTH_MAX = 5;      // twelve names fit before the tag at byte 60
constexpr ULONG XPP_DSP_MAX_SWAPPING = 3;
constexpr ULONG XPP_DSP_CONVERTED = 256;    // the converted text with its terminator

// Registers.
constexpr UCHAR XPP_DSP_REG_MODE = 0x10;
constexpr UCHAR XPP_DSP_REG_OLD_ICONS = 0x11;
constexpr UCHAR XPP_DSP_REG_LINES = 0x12;
constexpr UCHAR XPP_DSP_REG_BACKLIGHT = 0x17;
constexpr UCHAR XPP_DSP_REG_TEXT = 0x20;
constexpr UCHAR XPP_DSP_REG_FORMAT = 0x30;
constexpr UCHAR XPP_DSP_REG_TIME = 0x31;
constexpr UCHAR XPP_DSP_REG_DATE = 0x32;
constexpr UCHAR XPP_DSP_REG_YEAR = 0x33;
constexpr UCHAR XPP_DSP_REG_CALC = 0x35;
constexpr UCHAR XPP_DSP_REG_MONTHS = 0x41;  // to 0x44, the tag in 0x44
constexpr UCHAR XPP_DSP_REG_MESSAGES = 0x45;  // to 0x48
constexpr UCHAR XPP_DSP_REG_BUZZER = 0x50;
constexpr UCHAR XPP_DSP_REG_LEDS = 0x51;
constexpr UCHAR XPP_DSP_REG_NEW_ICONS = 0x52;
constexpr UCHAR XPP_DSP_REG_LEDS2 = 0x54;
constexpr UCHAR XPP_DSP_REG_COLOR = 0x57;

// The clear key on the carrying keyboard: consumer usage 0x0283, pressed.
constexpr ULONG XPP_DSP_CLEAR_KEY = 0x010C0283;
constexpr ULONG XPP_DSP_CLEAR_KEY_FLAGS = QD_EVENT_FLAG_CALLBACK | QD_EVENT_FLAG_NON_MASKABLE | QD_EVENT_FLAG_ENABLED;
// Remove-lock owners: the keyboard while its key is registered, the display
// in the key's callback.
constexpr ULONG LOCK_XPPDisplayRegisterClearKey = 74;
constexpr ULONG LOCK_XPPDisplayClearKeyCallback = 92;

// ---------------------------------------------------------------------------
// Records of the display functions (each begins with its own size); those
// with text, and the formats, are the driver's (QdDisplayRecords.h).
struct tXppDisplayModeRecord {  // QD_SET_DISPLAY_MODE, QD_GET_DISPLAY_MODE
  ULONG ulSize;
  ULONG ulMode;
  ULONG ulParameter;
};
static_assert(sizeof(tXppDisplayModeRecord) == 12);

struct tXppDisplayControlRecord {  // QD_SET_DISPLAY_CONTROL
  ULONG ulSize;
  ULONG ulControl;
  ULONG ulValue;
  ULONG ulReserved;
};
static_assert(sizeof(tXppDisplayControlRecord) == 16);

struct tXppDisplayTimeRecord {  // QD_SET_DISPLAY_TIME
  ULONG ulSize;
  ULONG ulYear;
  ULONG ulMonth;  // 0 to 11
  ULONG ulDay;    // 1 to 31
  ULONG ulDayOfWeek;
  ULONG ulHour;
  ULONG ulMinute;
  ULONG ulSecond;
};
static_assert(sizeof(tXppDisplayTimeRecord) == 32);

struct tXppDisplayTimeFormatRecord {  // QD_SET_DISPLAY_TIME_FORMAT
  ULONG ulSize;
  ULONG bEnglish;
  ULONG b12Hour;
  ULONG bLeadingZero;
  ULONG bBlinkingDots;
  ULONG ulUnused1;
  ULONG ulMonthLength;
  ULONG ulStartPosition;
  ULONG ulUnused2;
};
static_assert(sizeof(tXppDisplayTimeFormatRecord) == 36);

// Every display operation runs with the display's remove lock held.
inline void XppAssertDisplay(const tDevice* pDisplay) {
  QD_ASSERT(IsRemoveLockOwned(UMD_XRPP, pDisplay));
  QD_ASSERT(QD_DEVICETYPE_DISPLAY == pDisplay->DeviceType);
}

// ---------------------------------------------------------------------------
// The geometry of the shared record from the display's model.
void XppDisplayInitGeometry(tDevice* pDisplay);

// Text (XppDisplayText.cpp). The conversion reads at most ulTextUnits
// UTF-16 units, up to a terminator among them, and writes a terminated text
// of at most ulOutputSize bytes.
QD_STATUS XPPUnicodeToDisplay(tDevice* pDisplay, const WCHAR* pText, ULONG ulTextUnits, BYTE* pOutput,
                              ULONG ulOutputSize);
QD_STATUS XPPDisplayClearLines(tDevice* pDisplay, tDisplayLinesRecord* pRecord, ULONG ulFlags);
QD_STATUS XPPDisplayLines(tDevice* pDisplay, tDisplayLinesRecord* pRecord, BOOL bStatic, ULONG ulFlags);
QD_STATUS XPPDisplayHorizontalScroll(tDevice* pDisplay, tDisplayLinesRecord* pRecord, ULONG ulFlags);
QD_STATUS XPPDisplaySetMonths(tDevice* pDisplay, tLocalMessagesRecord* pRecord, ULONG ulFlags);
QD_STATUS XPPDisplaySetMessage(tDevice* pDisplay, tLocalMessagesRecord* pRecord, ULONG ulMessage, ULONG ulFlags);
QD_STATUS XPPDisplayGetLocalTag(tDevice* pDisplay, tLocalMessagesRecord* pRecord);

// Controls and events (XppDisplay.cpp).
QD_STATUS XPPDisplaySetIcons(tDevice* pDisplay, tXppDisplayControlRecord* pRecord, ULONG ulFlags);
QD_STATUS XPPDisplaySetIconsNew(tDevice* pDisplay, tXppDisplayControlRecord* pRecord, ULONG ulFlags);
QD_STATUS XPPDisplaySetBuzzerLed(tDevice* pDisplay, tXppDisplayControlRecord* pRecord, ULONG ulFlags);
QD_STATUS XPPDisplaySetLeds(tDevice* pDisplay, tXppDisplayControlRecord* pRecord, ULONG ulFlags);
QD_STATUS XPPDisplaySetLedsColor(tDevice* pDisplay, tXppDisplayControlRecord* pRecord, ULONG ulFlags);
QD_STATUS XPPDisplaySetBacklight(tDevice* pDisplay, tXppDisplayControlRecord* pRecord, ULONG ulFlags);
ULONG XPPDisplayProcessCalculatorResult(tDevice* pDisplay, BYTE* pReport, ULONG ulLength);
ULONG XPPDisplayProcessMenuNavigate(tDevice* pDisplay, BYTE* pParameters, ULONG ulLength);
QD_STATUS XPPDisplayRegisterClearKey(tDevice* pDisplay);
QD_STATUS XPPDisplayUnregisterClearKey(tDevice* pDisplay);
ULONG XPPDisplayClearKeyCallback(ULONGLONG ullDisplay, QD_EVENT_DATA* pEventData);

// Display keyboards (XppDisplayText.cpp, XppDisplay.cpp); their writes take
// register-write flags, 0 for a client.
QD_STATUS XPPDisplaySetMode(tDevice* pDevice, void* pData, ULONG* pReturnedSize, ULONG ulFlags);
QD_STATUS XPPDisplaySetLines(tDevice* pDevice, void* pData, ULONG* pReturnedSize, ULONG ulFlags);
QD_STATUS XPPDisplaySetControls(tDevice* pDevice, void* pData, ULONG* pReturnedSize, ULONG ulFlags);
QD_STATUS XPPDisplaySetLocalMessages(tDevice* pDevice, void* pData, ULONG* pReturnedSize);
QD_STATUS XPPDisplaySetTime(tDevice* pDevice, void* pData, ULONG* pReturnedSize);
QD_STATUS XPPDisplaySetTimeFormat(tDevice* pDevice, void* pData, ULONG* pReturnedSize, ULONG ulFlags);
QD_STATUS XPPDisplayGetLocalMessages(tDevice* pDevice, void* pData, ULONG* pReturnedSize);
QD_STATUS XPPDisplayGetMode(tDevice* pDevice, void* pData, ULONG* pReturnedSize);
QD_STATUS XPPDisplaySetCalcFormat(tDevice* pDevice, void* pData, ULONG* pReturnedSize, ULONG ulFlags);
QD_STATUS XPPDisplaySetTempFormat(tDevice* pDevice, void* pData, ULONG* pReturnedSize, ULONG ulFlags);
// The display's dispatcher (XppDisplay.cpp).
ULONG XPPDisplayDispatchEvent(tDevice* pDevice, BYTE* pReport, ULONG ulParam, tColInfo* pColInfo);
