// The display class: row 4 of the device-type handler table. It checks the
// display requests against the display's capabilities and, for the requests
// whose record points at text in the caller's memory, builds one flat block
// (the record, then the text) for the trip to the main process: a device
// module never gets a pointer into a client. The main process checks such a
// block before any module sees it.
#include "DeviceTypes.h"

#include <cstring>
#include <type_traits>

#include "DbgTrace.h"
#include "DeviceModels.h"
#include "DrvClient.h"
#include "DrvEvents.h"
#include "DrvRequest.h"
#include "MainThreads.h"
#include "QdApi.h"
#include "QdDisplayRecords.h"

static_assert(std::is_same_v<decltype(&DisplayInit), PFN_DEVICE_INIT>);
static_assert(std::is_same_v<decltype(&DisplayCompareEvent), PFN_DEVICE_COMPARE_EVENT>);
static_assert(std::is_same_v<decltype(&DisplayPreDeviceControl), PFN_DEVICE_PRE_CONTROL>);
static_assert(std::is_same_v<decltype(&DisplayPostDeviceControl), PFN_DEVICE_POST_CONTROL>);
static_assert(std::is_same_v<decltype(&DisplayIsEventValid), PFN_DEVICE_IS_EVENT_VALID>);
static_assert(std::is_same_v<decltype(&DisplayRestoreAllSettings), PFN_DEVICE_RESTORE_ALL>);

const tDeviceTypeHandlers g_DisplayTypeHandlers = {
    DisplayInit,
    nullptr,
    nullptr,
    DisplayCompareEvent,
    DisplayPreDeviceControl,
    DisplayPostDeviceControl,
    DisplayIsEventValid,
    DisplayRestoreAllSettings,
};

namespace {

constexpr ULONG kEventParamIsValid = 3;
constexpr ULONG kRecordSize = QD_DISPLAY_TEXT_OFFSET;

ULONG StatusCode(ULONGLONG param) { return static_cast<ULONG>(param & 0xFFFF); }

// Kept in front of the staged block, out of reach of the answer that is
// copied over the block: where the caller's record and text are.
struct tTextTrailer {
  BYTE* pCaller;
  void* pText;
  ULONG ulLength;
};

// The text field and the link are at the same place in both text records.
void SetLink(void* pRecord, ULONGLONG link) { memcpy(static_cast<BYTE*>(pRecord) + 24, &link, sizeof link); }

// The staged copy: the caller's 32-byte record with the text offset and the
// caller's record as link, then the text.
QD_STATUS StageText(void** ppData, ULONG* pulSize, const void* pText, ULONG ulLength) {
  BYTE* pCaller = static_cast<BYTE*>(*ppData);
  const ULONGLONG ullStaged = static_cast<ULONGLONG>(kRecordSize) + ulLength;
  if (ullStaged > QD_MAX_REQUEST_DATA_SIZE) return QD_INVALID_SIZE;
  const ULONG ulStaged = static_cast<ULONG>(ullStaged);
  auto* pAllocation =
      static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(tTextTrailer) + ulStaged));
  if (!pAllocation) return QD_LOW_RESOURCES;
  const tTextTrailer trailer = {pCaller, const_cast<void*>(pText), ulLength};
  memcpy(pAllocation, &trailer, sizeof trailer);
  BYTE* pCopy = pAllocation + sizeof(tTextTrailer);
  memcpy(pCopy, pCaller, kRecordSize);
  if (ulLength) memcpy(pCopy + kRecordSize, pText, ulLength);
  const ULONGLONG offset = QD_DISPLAY_TEXT_OFFSET;
  memcpy(pCopy + 16, &offset, sizeof offset);
  SetLink(pCopy, reinterpret_cast<ULONG_PTR>(pCaller));
  if (!RememberStaged(pCopy)) {
    HeapFree(GetProcessHeap(), 0, pAllocation);
    return QD_LOW_RESOURCES;
  }
  *ppData = pCopy;
  *pulSize += ulLength;
  return QD_MORE_PROCESSING_REQUIRED;
}

// The trailer of a staged copy of this process, which is no longer one; FALSE
// for a block that was never staged (the caller's own record).
bool Unstage(void** ppData, tTextTrailer* pTrailer) {
  auto* pStaged = static_cast<BYTE*>(*ppData);
  if (!pStaged || !ForgetStaged(pStaged)) return false;
  memcpy(pTrailer, pStaged - sizeof(tTextTrailer), sizeof *pTrailer);
  return true;
}

void FreeStaged(void** ppData, const tTextTrailer& trailer) {
  HeapFree(GetProcessHeap(), 0, static_cast<BYTE*>(*ppData) - sizeof(tTextTrailer));
  *ppData = trailer.pCaller;
}

}  // namespace

void DisplayInit(tDevice* pDevice) {
  strncpy(pDevice->sModelName, DISPLAY_GENERIC_NAME, sizeof pDevice->sModelName - 1);
}

void DisplayRestoreAllSettings(tDevice* pDevice, ULONG ulReason) {
  QD_TRACE("DisplayRestoreAllSettings - Device %08X '%s' - Reason %d.\n", DbgLo32(pDevice->DUID),
           pDevice->sModelName, static_cast<int>(ulReason));
}

// ---------------------------------------------------------------------------
// Text requests.

QD_STATUS DisplayPreSetLines(tDevice* pDevice, void** ppData, ULONG* pulSize) {
  auto* pRecord = static_cast<tDisplayLinesRecord*>(*ppData);
  // The record is written here (its link, and the text fields of a record
  // sent without text), not only read.
  if (AssertParamIsValid(pRecord, sizeof *pRecord, QD_PARAM_WRITABLE) != QD_SUCCESS) return QD_INVALID_POINTER;
  pRecord->Link = 0;
  const void* pText = reinterpret_cast<const void*>(static_cast<ULONG_PTR>(pRecord->Text));
  const QD_STATUS checked = AssertParamIsValid(pText, pRecord->ulTextLength, QD_PARAM_READABLE);
  if (checked != QD_SUCCESS) return checked;
  const tDeviceDisplay& d = pDevice->dsp;
  if (d.ulVisibleTextColumns == 0 || d.ulVisibleTextLines == 0 || d.ulBufferPerLine == 0)
    return QD_DEVICE_NOT_CAPABLE;
  const LONG lLine = pRecord->lLine;
  const bool bLineValid = lLine >= 0 && static_cast<ULONG>(lLine) < d.ulVisibleTextLines;
  if (pRecord->ulMode == QD_DISPLAY_MODE_CLEAR) {
    if (!bLineValid && lLine != QD_DISPLAY_EVERY_LINE) return QD_INVALID_PARAMETER;
    pRecord->ulTextLength = 0;
    pRecord->Text = 0;
    return QD_MORE_PROCESSING_REQUIRED;
  }
  if (pRecord->ulMode < 2 || pRecord->ulMode > QD_DISPLAY_MODE_LAST) return QD_INVALID_PARAMETER;
  if (!bLineValid) return QD_INVALID_PARAMETER;
  if (pRecord->ulTextLength == 0 || pText == nullptr) {
    QD_TRACE("DisplayPreSetLines - OPTIMIZATION.\n");
    pRecord->ulMode = QD_DISPLAY_MODE_CLEAR;
    pRecord->ulTextLength = 0;
    pRecord->Text = 0;
    return QD_MORE_PROCESSING_REQUIRED;
  }
  return StageText(ppData, pulSize, pText, pRecord->ulTextLength);
}

QD_STATUS DisplayPreLocalMessages(tDevice* pDevice, ULONG ulFunction, void** ppData, ULONG* pulSize) {
  auto* pRecord = static_cast<tLocalMessagesRecord*>(*ppData);
  if (AssertParamIsValid(pRecord, sizeof *pRecord, QD_PARAM_WRITABLE) != QD_SUCCESS) return QD_INVALID_POINTER;
  pRecord->Link = 0;
  const void* pText = reinterpret_cast<const void*>(static_cast<ULONG_PTR>(pRecord->Text));
  // A get's text comes back into the caller's buffer: it must take it.
  const ULONG ulAccess = ulFunction == QD_GET_LOCAL_MESSAGES ? QD_PARAM_WRITABLE : QD_PARAM_READABLE;
  const QD_STATUS checked = AssertParamIsValid(pText, pRecord->ulTextLength, ulAccess);
  if (checked != QD_SUCCESS) return checked;
  const ULONG n = pRecord->ulMessage;
  if (n < 1 || n > QD_DISPLAY_MAX_MESSAGE) return QD_INVALID_PARAMETER;
  if ((pDevice->dsp.dwMessages & (1u << (n - 1))) == 0) return QD_DEVICE_NOT_CAPABLE;
  return StageText(ppData, pulSize, pText, pRecord->ulTextLength);
}

void DisplayPostFreeCopy(void** ppData) {
  tTextTrailer trailer;
  if (Unstage(ppData, &trailer)) FreeStaged(ppData, trailer);
}

void DisplayPostGetLocalMessages(void** ppData, QD_STATUS status) {
  tTextTrailer trailer;
  if (!Unstage(ppData, &trailer)) return;
  // The text as a terminated string in the caller's buffer, never beyond it;
  // a failed request leaves the buffer as the caller had it.
  const ULONG ulChars = trailer.ulLength / sizeof(wchar_t);
  if (status == QD_SUCCESS && ulChars != 0) {
    const auto* pSource = reinterpret_cast<const wchar_t*>(static_cast<BYTE*>(*ppData) + kRecordSize);
    auto* pDest = static_cast<wchar_t*>(trailer.pText);
    ULONG i = 0;
    for (; i + 1 < ulChars && pSource[i] != L'\0'; ++i) pDest[i] = pSource[i];
    pDest[i] = L'\0';
  }
  FreeStaged(ppData, trailer);
}

QD_STATUS DisplayCheckStagedRequest(ULONG ulFunction, const void* pBlock, ULONG ulBlockSize) {
  ULONG ulLengthOffset;
  switch (ulFunction) {
    case QD_SET_DISPLAY_LINES: ulLengthOffset = offsetof(tDisplayLinesRecord, ulTextLength); break;
    case QD_SET_LOCAL_MESSAGES:
    case QD_GET_LOCAL_MESSAGES: ulLengthOffset = offsetof(tLocalMessagesRecord, ulTextLength); break;
    default: return QD_SUCCESS;
  }
  if (ulBlockSize < kRecordSize) return QD_INVALID_SIZE;
  const BYTE* p = static_cast<const BYTE*>(pBlock);
  ULONG ulSize, ulLength;
  ULONGLONG text;
  memcpy(&ulSize, p, sizeof ulSize);
  memcpy(&ulLength, p + ulLengthOffset, sizeof ulLength);
  memcpy(&text, p + 16, sizeof text);
  const bool bAlone = text == 0 && ulLength == 0 && ulBlockSize == kRecordSize;
  const bool bStaged =
      text == QD_DISPLAY_TEXT_OFFSET && static_cast<ULONGLONG>(kRecordSize) + ulLength == ulBlockSize;
  if (ulSize == kRecordSize && (bAlone || bStaged)) return QD_SUCCESS;
  QD_ERROR("MainDeviceIoControlThread - Text request 0x%X of %u bytes: record %u, length %u, text 0x%X.\n",
           static_cast<unsigned>(ulFunction), static_cast<unsigned>(ulBlockSize), static_cast<unsigned>(ulSize),
           static_cast<unsigned>(ulLength), DbgLo32(text));
  return QD_INVALID_PARAMETER;
}

// ---------------------------------------------------------------------------
// Formats.

QD_STATUS DisplayPreSetCalcFormat(tDevice* pDevice, const void* pData) {
  if ((DeviceGetCapability(pDevice, QD_CAP_CALC, QD_CAP_OWN) & 0x2) == 0) return QD_DEVICE_NOT_CAPABLE;
  const auto* pRecord = static_cast<const tDisplayCalcFormatRecord*>(pData);
  const CHAR a = pRecord->cSeparator[0];
  const CHAR b = pRecord->cSeparator[1];
  const auto IsDigit = [](CHAR c) { return c >= '0' && c <= '9'; };
  return !IsDigit(a) && !IsDigit(b) && a != b ? QD_MORE_PROCESSING_REQUIRED : QD_INVALID_PARAMETER;
}

QD_STATUS DisplayPreSetTempFormat(tDevice* pDevice, const void* pData) {
  const ULONG ulTemp = DeviceGetCapability(pDevice, QD_CAP_TEMP, QD_CAP_OWN);
  if (ulTemp == 0) return QD_DEVICE_NOT_CAPABLE;
  const ULONG ulFormat = static_cast<const tDisplayTempFormatRecord*>(pData)->ulFormat;
  if (ulFormat < 1 || ulFormat > 3) return QD_INVALID_PARAMETER;
  return (ulTemp & (1u << (ulFormat - 1))) ? QD_MORE_PROCESSING_REQUIRED : QD_DEVICE_NOT_CAPABLE;
}

// ---------------------------------------------------------------------------
// The hooks.

QD_STATUS DisplayPreDeviceControl(tDevice* pDevice, ULONG ulFunction, void** ppData, ULONG* pulDataSize) {
  switch (ulFunction) {
    case QD_GET_BATTERY_STATUS:
    case QD_GET_POWER_STATUS:
      return DeviceGetCapability(pDevice, QD_CAP_BAT, QD_CAP_OWN) != 0 ? QD_MORE_PROCESSING_REQUIRED
                                                                        : QD_INVALID_FUNCTION;
    case QD_GET_CHANNEL_STATUS:
      return DeviceGetCapability(pDevice, QD_CAP_CH, QD_CAP_OWN) != 0 ? QD_MORE_PROCESSING_REQUIRED
                                                                       : QD_INVALID_FUNCTION;
    case QD_SET_DISPLAY_LINES: return DisplayPreSetLines(pDevice, ppData, pulDataSize);
    case QD_SET_LOCAL_MESSAGES:
    case QD_GET_LOCAL_MESSAGES: return DisplayPreLocalMessages(pDevice, ulFunction, ppData, pulDataSize);
    case QD_SET_DISPLAY_CALC_FORMAT: return DisplayPreSetCalcFormat(pDevice, *ppData);
    case QD_SET_DISPLAY_TEMP_FORMAT: return DisplayPreSetTempFormat(pDevice, *ppData);
    default:
      if (QD_FUNCTION_TYPE(ulFunction) == QD_DEVICETYPE_GLOBAL)
        return DeviceTypeGlobalPreDeviceControl(pDevice, ulFunction, ppData, pulDataSize, FALSE);
      return QD_MORE_PROCESSING_REQUIRED;
  }
}

void DisplayPostDeviceControl(tDevice* /*pDevice*/, ULONG ulFunction, void** ppData, QD_STATUS* pStatus) {
  switch (ulFunction) {
    case QD_SET_DISPLAY_LINES:
    case QD_SET_LOCAL_MESSAGES: DisplayPostFreeCopy(ppData); break;
    case QD_GET_LOCAL_MESSAGES: DisplayPostGetLocalMessages(ppData, *pStatus); break;
    default: DeviceTypeGlobalPostDeviceControl(ulFunction, ppData, pStatus); break;
  }
}

// ---------------------------------------------------------------------------
// Events.

QD_STATUS DisplayIsEventValid(tDevice* pDevice, QD_EVENT_REGISTRATION* pRegistration) {
  if (pDevice->DeviceType != QD_DEVICETYPE_DISPLAY) {
    DbgAssertFailed(__func__, __FILE__, __LINE__, "FALSE");
    return QD_INVALID_EVENT;
  }
  const auto Capable = [pDevice](ULONG ulCapability) {
    return DeviceGetCapability(pDevice, ulCapability, QD_CAP_OWN) != 0 ? QD_SUCCESS : QD_DEVICE_NOT_CAPABLE;
  };
  switch (pRegistration->EventType) {
    case QD_EVENT_READ_COMPLETE:
      if (pRegistration->Param == 0) pRegistration->Param = kEventParamIsValid;
      return QD_SUCCESS;
    case QD_EVENT_HOT_STATUS: return QD_SUCCESS;
    case QD_EVENT_DISPLAY_CLEAR: return Capable(QD_CAP_CLR);
    case QD_EVENT_CALCULATOR_RESULT: return Capable(QD_CAP_CALC);
    case QD_EVENT_MENU_ITEM: return Capable(QD_CAP_MENU);
    case QD_EVENT_DISPLAY_STATUS:
      switch (StatusCode(pRegistration->Param)) {
        case 0:
        case 3: return QD_SUCCESS;
        case 7: return Capable(QD_CAP_BKLT);
        default: return QD_DEVICE_INVALID_STATUS;
      }
    default: return QD_INVALID_EVENT;
  }
}

ULONG DisplayCompareEvent(tDevice* /*pDevice*/, tSWEvent* pSWEvent, ULONGLONG ulEventParam, void* /*pExtra*/) {
  switch (pSWEvent->EventType) {
    case QD_EVENT_DISPLAY_STATUS: {
      const ULONG ulWanted = StatusCode(pSWEvent->Param);
      const ULONG ulGot = StatusCode(ulEventParam);
      return ulWanted != 0 && ulGot != 0 && ulWanted != ulGot ? 0 : 2;
    }
    case QD_EVENT_DISPLAY_CLEAR:
    case QD_EVENT_CALCULATOR_RESULT:
    case QD_EVENT_MENU_ITEM: return 2;
    default:
      DbgAssertFailed(__func__, __FILE__, __LINE__, "FALSE");
      return 0;
  }
}
