// What a display keyboard's display shows as text: UTF-16 text in the
// display's 8-bit character set, the text lines (cleared, static, swapping,
// scrolling), the screen modes with the page selection, and the texts the
// display keeps itself (month names with the local tag, four messages).
#include <algorithm>

#include "DbgTrace.h"
#include "SynchMgr.h"
#include "XppDisplay.h"
#include "XppDevices.h"
#include "XppHost.h"
#include "XppRegSettings.h"
#include "XppRegister.h"

namespace {

struct tCharCode {
  WCHAR wc;
  BYTE code;
};

// The characters that code page 1252 puts at 0x80 to 0x9F, as the display
// draws them.
constexpr tCharCode kHighTable[] = {
    {0x20AC, 0x45}, {0x201A, 0x2C}, {0x0192, 0x66}, {0x201E, 0x2C}, {0x2026, 0x2E}, {0x2020, 0x2B}, {0x2021, 0xA5},
    {0x02C6, 0x5E}, {0x2030, 0x7E}, {0x2039, 0x3C}, {0x0152, 0xE6}, {0x017D, 0x5A}, {0x2018, 0x27}, {0x2019, 0x27},
    {0x201C, 0x12}, {0x201D, 0x13}, {0x2022, 0x16}, {0x2013, 0x2D}, {0x2014, 0x2D}, {0x02DC, 0x7E}, {0x2122, 0x74},
    {0x0161, 0x53}, {0x203A, 0x3E}, {0x0153, 0xE6}, {0x017E, 0x5A}, {0x0178, 0x59}, {0x0160, 0x53},
};
static_assert(sizeof kHighTable / sizeof kHighTable[0] == 27);

// Cyrillic letters, capital and small alike.
constexpr tCharCode kCyrillicTable[] = {
    {0x0410, 0x41}, {0x0411, 0x80}, {0x0412, 0x42}, {0x0413, 0x92}, {0x0414, 0x81}, {0x0415, 0x45}, {0x0401, 0xCB},
    {0x0416, 0x82}, {0x0417, 0x83}, {0x0418, 0x84}, {0x0419, 0x85}, {0x041A, 0x4B}, {0x041B, 0x86}, {0x041C, 0x4D},
    {0x041D, 0x48}, {0x041E, 0x4F}, {0x041F, 0x87}, {0x0420, 0x50}, {0x0421, 0x43}, {0x0422, 0x54}, {0x0423, 0x88},
    {0x0424, 0xD8}, {0x0425, 0x58}, {0x0426, 0x89}, {0x0427, 0x8A}, {0x0428, 0x8B}, {0x0429, 0x8C}, {0x042A, 0x8D},
    {0x042B, 0x8E}, {0x042C, 0x62}, {0x042D, 0x8F}, {0x042E, 0x3F}, {0x042F, 0x3F},
    {0x0430, 0x41}, {0x0431, 0x80}, {0x0432, 0x42}, {0x0433, 0x92}, {0x0434, 0x81}, {0x0435, 0x45}, {0x0451, 0xCB},
    {0x0436, 0x82}, {0x0437, 0x83}, {0x0438, 0x84}, {0x0439, 0x85}, {0x043A, 0x4B}, {0x043B, 0x86}, {0x043C, 0x4D},
    {0x043D, 0x48}, {0x043E, 0x4F}, {0x043F, 0x87}, {0x0440, 0x50}, {0x0441, 0x43}, {0x0442, 0x54}, {0x0443, 0x88},
    {0x0444, 0xD8}, {0x0445, 0x58}, {0x0446, 0x89}, {0x0447, 0x8A}, {0x0448, 0x8B}, {0x0449, 0x8C}, {0x044A, 0x8D},
    {0x044B, 0x8E}, {0x044C, 0x62}, {0x044D, 0x8F}, {0x044E, 0x3F}, {0x044F, 0x3F},
};
static_assert(sizeof kCyrillicTable / sizeof kCyrillicTable[0] == 66);

template <size_t N>
bool Lookup(const tCharCode (&table)[N], WCHAR wc, BYTE* pCode) {
  for (const tCharCode& e : table) {
    if (e.wc != wc) continue;
    *pCode = e.code;
    return true;
  }
  return false;
}

// The record's text: right behind the record, where the main process put it
// (its offset in the text field), of the record's text size. Null when the
// record carries none; false when the field holds anything but that offset.
template <typename Record>
bool TextOf(Record* pRecord, WCHAR** ppText, ULONG* pulUnits) {
  *ppText = nullptr;
  *pulUnits = pRecord->ulTextLength / sizeof(WCHAR);
  if (pRecord->Text == 0 || pRecord->ulTextLength == 0) return true;
  if (pRecord->Text != sizeof(Record)) {
    QD_ERROR("Display text at offset %llu refused.\n", pRecord->Text);
    return false;
  }
  *ppText = reinterpret_cast<WCHAR*>(pRecord + 1);
  return true;
}

// The record's text converted into a 256-byte output.
template <typename Record>
QD_STATUS Convert(tDevice* pDisplay, Record* pRecord, BYTE* pOutput) {
  ULONG ulUnits = 0;
  WCHAR* pText = nullptr;
  if (!TextOf(pRecord, &pText, &ulUnits)) return QD_INVALID_PARAMETER;
  return XPPUnicodeToDisplay(pDisplay, pText, ulUnits, pOutput, XPP_DSP_CONVERTED);
}

// Lines the line-control register can address.
ULONG Lines(const tDevice* pDisplay) { return std::min(pDisplay->dsp.ulVisibleTextLines, XPP_DSP_LINE_BYTES); }

UCHAR TextRegister(const tDevice* pDisplay, ULONG ulLine, ULONG ulBuffer) {
  return static_cast<UCHAR>(XPP_DSP_REG_TEXT + ulLine * pDisplay->dsp.ulBufferPerLine + ulBuffer);
}

QD_STATUS WriteLineControl(tDevice* pDisplay, BYTE* pValue, const BYTE* pMask, ULONG ulFlags) {
  return XPPSetRegister(pDisplay, XPP_DSP_REG_LINES, pValue, pMask, ulFlags);
}

}  // namespace

void XppDisplayInitGeometry(tDevice* pDisplay) {
  tDeviceDisplay& g = pDisplay->dsp;
  g.ulVisibleTextLines = XppCap(pDisplay, QD_CAP_LN);
  g.ulVisibleTextColumns = std::min(XppCap(pDisplay, QD_CAP_CL), XPP_DSP_BUFFER);
  g.ulBufferPerLine = XppCap(pDisplay, XPP_CAP_DSP_BUFFERS);
  g.ulMaxMonthLength = std::min(XppCap(pDisplay, XPP_CAP_DSP_MONTH), XPP_DSP_MONTH_MAX);
  g.dwMessages = XppCap(pDisplay, XPP_CAP_DSP_MESSAGES);
  g.ulLEDs = XppCap(pDisplay, QD_CAP_LEDS) & 0xFF;
  g.dwNewIcons = XppCap(pDisplay, QD_CAP_ICON);
  g.ulMaxHorizontalScroll = g.ulVisibleTextColumns * g.ulBufferPerLine;
  g.ulMaxLineSwapping = XPP_DSP_MAX_SWAPPING;
  QD_TRACE("XPPDeviceInit - display %08X: %d lines of %d columns, %d buffers, months of %d.\n",
           DbgLo32(pDisplay->DUID), static_cast<int>(g.ulVisibleTextLines), static_cast<int>(g.ulVisibleTextColumns),
           static_cast<int>(g.ulBufferPerLine), static_cast<int>(g.ulMaxMonthLength));
}

QD_STATUS XPPUnicodeToDisplay(tDevice* /*pDisplay*/, const WCHAR* pText, ULONG ulTextUnits, BYTE* pOutput,
                              ULONG ulOutputSize) {
  if (!pText || !pOutput || ulOutputSize == 0) return QD_INTERNAL_ERROR;
  ULONG n = 0;
  while (n < ulTextUnits && pText[n] != 0) ++n;
  if (n >= ulOutputSize) {
    QD_ERROR("XPPUnicodeToDisplay - %d characters do not fit in %d bytes.\n", static_cast<int>(n),
             static_cast<int>(ulOutputSize));
    return QD_INVALID_PARAMETER;
  }
  // One character at a time, so that byte i is always character i.
  for (ULONG i = 0; i < n; ++i) {
    CHAR c = 0;
    if (WideCharToMultiByte(1252, 0, pText + i, 1, &c, 1, nullptr, nullptr) != 1) {
      QD_ERROR("XPPUnicodeToDisplay - WideCharToMultiByte failed (%d).\n", static_cast<int>(GetLastError()));
      return QD_INVALID_PARAMETER;
    }
    pOutput[i] = static_cast<BYTE>(c);
  }
  pOutput[n] = 0;
  for (ULONG i = 0; i < n; ++i) {
    const WCHAR wc = pText[i];
    BYTE code = 0;
    if (pOutput[i] >= 0x80 && pOutput[i] <= 0x9F) {
      if (Lookup(kHighTable, wc, &code)) pOutput[i] = code;
    } else if (wc >= 0x0400 && wc <= 0x04FE && Lookup(kCyrillicTable, wc, &code)) {
      pOutput[i] = code;
    }
  }
  return QD_SUCCESS;
}

QD_STATUS XPPDisplaySetLines(tDevice* pDisplay, void* pData, ULONG* pReturnedSize, ULONG ulFlags) {
  XppAssertDisplay(pDisplay);
  *pReturnedSize = 0;
  auto* pRecord = static_cast<tDisplayLinesRecord*>(pData);
  QD_TRACE("XPPDisplaySetLines - Entry - line %08X action %d.\n", static_cast<unsigned>(pRecord->lLine),
           static_cast<int>(pRecord->ulMode));
  switch (pRecord->ulMode) {
    case 1: return XPPDisplayClearLines(pDisplay, pRecord, ulFlags);
    case 2: return XPPDisplayLines(pDisplay, pRecord, TRUE, ulFlags);
    case 3: return XPPDisplayHorizontalScroll(pDisplay, pRecord, ulFlags);
    case 4: return XPPDisplayLines(pDisplay, pRecord, FALSE, ulFlags);
    default: return QD_INVALID_PARAMETER;
  }
}

QD_STATUS XPPDisplayClearLines(tDevice* pDisplay, tDisplayLinesRecord* pRecord, ULONG ulFlags) {
  BYTE value[XPP_DSP_LINE_BYTES] = {};
  BYTE mask[XPP_DSP_LINE_BYTES] = {};
  const ULONG ulLines = Lines(pDisplay);
  const LONG lLine = pRecord->lLine;
  if (lLine == -1) {
    for (ULONG i = 0; i < ulLines; ++i) value[i] = 0x01, mask[i] = 0xFF;
  } else if (lLine >= 0 && static_cast<ULONG>(lLine) < ulLines) {
    value[lLine] = 0x01;
    mask[lLine] = 0xFF;
  } else {
    return QD_INVALID_PARAMETER;
  }
  return WriteLineControl(pDisplay, value, mask, ulFlags);
}

QD_STATUS XPPDisplayLines(tDevice* pDisplay, tDisplayLinesRecord* pRecord, BOOL bStatic, ULONG ulFlags) {
  const tDeviceDisplay& g = pDisplay->dsp;
  const ULONG ulLines = Lines(pDisplay);
  ULONG L = static_cast<ULONG>(pRecord->lLine) & 0xFF;
  if (L >= ulLines) return QD_INVALID_PARAMETER;
  ULONG B = 0;
  if (bStatic) {
    B = (static_cast<ULONG>(pRecord->lLine) >> 16) & 0xFF;
    if (B >= g.ulMaxLineSwapping) return QD_INVALID_PARAMETER;
  }
  BYTE text[XPP_DSP_CONVERTED];
  QD_STATUS status = Convert(pDisplay, pRecord, text);
  if (status != QD_SUCCESS) return status;

  BYTE value[XPP_DSP_LINE_BYTES] = {};
  BYTE mask[XPP_DSP_LINE_BYTES] = {};
  ULONG p = 0;
  for (;;) {
    ULONG e = p;
    while (text[e] != 0 && text[e] != '\n') ++e;
    BYTE buffer[XPP_DSP_BUFFER];
    memset(buffer, ' ', sizeof buffer);
    memcpy(buffer, text + p, std::min(e - p, g.ulVisibleTextColumns));
    status = XPPSetRegister(pDisplay, TextRegister(pDisplay, L, B), buffer, nullptr, ulFlags);
    if (status != QD_SUCCESS) return status;
    const bool bEnded = text[e] == 0;
    p = bEnded ? e : e + 1;
    if (bStatic) {
      value[L] = static_cast<BYTE>(0x10 + XppInfo(pDisplay)->kind.dsp.ulCurrentPage);
      mask[L] = 0xFF;
      ++L;
    } else {
      ++B;
      value[L] = static_cast<BYTE>(0x30 + B);
      mask[L] = 0xFF;
      if (!bEnded && text[p] == '\n') {
        ++p;
        ++L;
        B = 0;
      }
    }
    if (bEnded || L >= ulLines || B >= g.ulMaxLineSwapping) break;
  }
  return WriteLineControl(pDisplay, value, mask, ulFlags);
}

QD_STATUS XPPDisplayHorizontalScroll(tDevice* pDisplay, tDisplayLinesRecord* pRecord, ULONG ulFlags) {
  const tDeviceDisplay& g = pDisplay->dsp;
  const ULONG L = static_cast<ULONG>(pRecord->lLine) & 0xFF;
  if (L >= Lines(pDisplay)) return QD_INVALID_PARAMETER;
  BYTE text[XPP_DSP_CONVERTED];
  QD_STATUS status = Convert(pDisplay, pRecord, text);
  if (status != QD_SUCCESS) return status;
  const ULONG N = std::min(static_cast<ULONG>(strlen(reinterpret_cast<const char*>(text))), g.ulMaxHorizontalScroll);
  const BYTE pad = N < g.ulVisibleTextColumns ? ' ' : 0;
  ULONG pos = 0;
  for (ULONG i = 0; i == 0 || i < g.ulBufferPerLine; ++i) {
    BYTE buffer[XPP_DSP_BUFFER] = {};
    const ULONG remaining = N - pos;
    if (remaining > g.ulVisibleTextColumns) {
      memcpy(buffer, text + pos, g.ulVisibleTextColumns);
      pos += g.ulVisibleTextColumns;
    } else if (remaining > 0) {
      memset(buffer, pad, sizeof buffer);
      memcpy(buffer, text + pos, remaining);
      pos = N;
    }
    status = XPPSetRegister(pDisplay, TextRegister(pDisplay, L, i), buffer, nullptr, ulFlags);
    if (status != QD_SUCCESS) return status;
  }
  BYTE value[XPP_DSP_LINE_BYTES] = {};
  BYTE mask[XPP_DSP_LINE_BYTES] = {};
  value[L] = 0x20;
  mask[L] = 0xFF;
  return WriteLineControl(pDisplay, value, mask, ulFlags);
}

QD_STATUS XPPDisplaySetMode(tDevice* pDisplay, void* pData, ULONG* pReturnedSize, ULONG ulFlags) {
  XppAssertDisplay(pDisplay);
  *pReturnedSize = 0;
  auto* pRecord = static_cast<tXppDisplayModeRecord*>(pData);
  QD_TRACE("XPPDisplaySetMode - Entry - mode %d parameter %d.\n", static_cast<int>(pRecord->ulMode),
           static_cast<int>(pRecord->ulParameter));
  BYTE value[3] = {};
  const BYTE all[3] = {0xFF, 0xFF, 0xFF};
  const BYTE screen[3] = {0x00, 0xFF, 0x00};
  const BYTE* pMask = screen;
  switch (pRecord->ulMode) {
    case 0: pMask = all; break;
    case 1:
      if (pRecord->ulParameter > 1) return QD_INVALID_PARAMETER;
      value[0] = static_cast<BYTE>(1 + pRecord->ulParameter);
      pMask = all;
      break;
    case 2: value[1] = 1; break;
    case 3: {
      const ULONG P = pRecord->ulParameter;
      if (P >= pDisplay->dsp.ulBufferPerLine) return QD_INVALID_PARAMETER;
      BYTE text[3] = {};
      QD_STATUS status = XPPSetRegister(pDisplay, XPP_DSP_REG_MODE, text, nullptr, ulFlags);
      if (status != QD_SUCCESS) return status;
      BYTE lines[3] = {static_cast<BYTE>(0x10 + P), static_cast<BYTE>(0x10 + P), static_cast<BYTE>(0x10 + P)};
      status = WriteLineControl(pDisplay, lines, nullptr, ulFlags);
      if (status == QD_SUCCESS) XppInfo(pDisplay)->kind.dsp.ulCurrentPage = P;
      return status;
    }
    case 4:
    case 5:
    case 6:
    case 7:
    case 8: value[1] = static_cast<BYTE>(pRecord->ulMode - 2); break;
    default: return QD_INVALID_PARAMETER;
  }
  return XPPSetRegister(pDisplay, XPP_DSP_REG_MODE, value, pMask, ulFlags);
}

QD_STATUS XPPDisplayGetMode(tDevice* pDisplay, void* pData, ULONG* pReturnedSize) {
  XppAssertDisplay(pDisplay);
  *pReturnedSize = 0;
  auto* pRecord = static_cast<tXppDisplayModeRecord*>(pData);
  BYTE value[XPP_REPORT_SIZE] = {};
  const QD_STATUS status = XPPGetRegister(pDisplay, XPP_DSP_REG_MODE, value);
  if (status != QD_SUCCESS) return status;
  static const ULONG kScreenModes[] = {2, 4, 5, 6, 7, 8};
  if (value[1] == 0) {
    if (value[0] > 2) return QD_INTERNAL_ERROR;
    pRecord->ulMode = value[0] == 0 ? 0 : 1;
    if (value[0] != 0) pRecord->ulParameter = value[0] - 1u;
  } else if (value[1] <= 6) {
    pRecord->ulMode = kScreenModes[value[1] - 1];
  } else {
    return QD_INTERNAL_ERROR;
  }
  *pReturnedSize = sizeof(tXppDisplayModeRecord);
  return QD_SUCCESS;
}

QD_STATUS XPPDisplaySetLocalMessages(tDevice* pDisplay, void* pData, ULONG* pReturnedSize) {
  XppAssertDisplay(pDisplay);
  *pReturnedSize = 0;
  auto* pRecord = static_cast<tLocalMessagesRecord*>(pData);
  QD_TRACE("XPPDisplaySetLocalMessages - Entry - type %d.\n", static_cast<int>(pRecord->ulMessage));
  if (pRecord->ulMessage == 1) return XPPDisplaySetMonths(pDisplay, pRecord, 0);
  if (pRecord->ulMessage >= 2 && pRecord->ulMessage <= 5) return XPPDisplaySetMessage(pDisplay, pRecord, pRecord->ulMessage - 2, 0);
  return QD_INVALID_PARAMETER;
}

QD_STATUS XPPDisplayGetLocalMessages(tDevice* pDisplay, void* pData, ULONG* pReturnedSize) {
  XppAssertDisplay(pDisplay);
  *pReturnedSize = 0;
  auto* pRecord = static_cast<tLocalMessagesRecord*>(pData);
  if (pRecord->ulMessage >= 1 && pRecord->ulMessage <= 5) return QD_NOT_IMPLEMENTED;
  if (pRecord->ulMessage != 6) return QD_INVALID_PARAMETER;
  const QD_STATUS status = XPPDisplayGetLocalTag(pDisplay, pRecord);
  if (status == QD_SUCCESS) *pReturnedSize = pRecord->ulTextLength + sizeof(tLocalMessagesRecord);
  return status;
}

QD_STATUS XPPDisplaySetMonths(tDevice* pDisplay, tLocalMessagesRecord* pRecord, ULONG ulFlags) {
  BYTE text[XPP_DSP_CONVERTED];
  QD_STATUS status = Convert(pDisplay, pRecord, text);
  if (status != QD_SUCCESS) return status;
  const ULONG ulLength = pDisplay->dsp.ulMaxMonthLength;
  BYTE block[4 * XPP_DSP_BUFFER];
  memset(block, ' ', sizeof block);
  ULONG p = 0;
  for (ULONG k = 0; k < 12; ++k) {
    ULONG e = p;
    while (text[e] != 0 && text[e] != '\n') ++e;
    memcpy(block + k * ulLength, text + p, std::min(e - p, ulLength));
    // Fields the text lacks stay spaces.
    p = text[e] == 0 ? e : e + 1;
  }
  block[60] = text[p] == '\n' ? 0 : text[p];
  memcpy(block + 61, "ODO", 3);
  for (ULONG q = 0; q < 4 && status == QD_SUCCESS; ++q)
    status = XPPSetRegister(pDisplay, static_cast<UCHAR>(XPP_DSP_REG_MONTHS + q), block + q * XPP_DSP_BUFFER, nullptr,
                            ulFlags);
  return status;
}

QD_STATUS XPPDisplaySetMessage(tDevice* pDisplay, tLocalMessagesRecord* pRecord, ULONG ulMessage, ULONG ulFlags) {
  BYTE text[XPP_DSP_CONVERTED];
  const QD_STATUS status = Convert(pDisplay, pRecord, text);
  if (status != QD_SUCCESS) return status;
  BYTE buffer[XPP_DSP_BUFFER];
  memset(buffer, ' ', sizeof buffer);
  memcpy(buffer, text, std::min(static_cast<ULONG>(strlen(reinterpret_cast<const char*>(text))), XPP_DSP_BUFFER));
  return XPPSetRegister(pDisplay, static_cast<UCHAR>(XPP_DSP_REG_MESSAGES + ulMessage), buffer, nullptr, ulFlags);
}

QD_STATUS XPPDisplayGetLocalTag(tDevice* pDisplay, tLocalMessagesRecord* pRecord) {
  // The tag and its terminator, two UTF-16 units, must fit the text area.
  WCHAR* pText = nullptr;
  ULONG ulUnits = 0;
  if (!TextOf(pRecord, &pText, &ulUnits) || !pText || ulUnits < 2) return QD_INVALID_PARAMETER;
  QD_STATUS status = XPPIsEEPROMReady(pDisplay, 500);
  if (status != QD_SUCCESS) return status;
  BYTE value[XPP_REPORT_SIZE] = {};
  status = XPPGetRegister(pDisplay, XPP_DSP_REG_MONTHS + 3, value);
  if (status != QD_SUCCESS) return status;
  if (memcmp(value + 13, "ODO", 3) != 0) return QD_SEQUENCE_ERROR;
  pText[0] = value[12];
  pText[1] = 0;
  return QD_SUCCESS;
}
