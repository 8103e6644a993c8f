// Records of the display functions that carry text, as a caller passes them
// and as they reach a device module: one flat block, the 32-byte record
// followed by the text, the record's text field holding the text's offset
// (32) in place of the caller's pointer. A record without text (length 0,
// text 0) travels alone.
#pragma once

#include "QdTypes.h"

// QD_SET_DISPLAY_LINES.
struct tDisplayLinesRecord {
  ULONG ulSize;  // 32
  LONG lLine;    // -1: every line
  ULONG ulMode;  // 1 clears, 2 to 4 write text
  ULONG ulTextLength;  // bytes
  ULONGLONG Text;  // the caller's pointer; in the block the device module gets, 0 or the offset 32
  ULONGLONG Link;  // the hook's own; callers leave it 0
};
static_assert(offsetof(tDisplayLinesRecord, ulTextLength) == 12);
static_assert(offsetof(tDisplayLinesRecord, Text) == 16);
static_assert(offsetof(tDisplayLinesRecord, Link) == 24);
static_assert(sizeof(tDisplayLinesRecord) == 32);

// QD_SET_LOCAL_MESSAGES, QD_GET_LOCAL_MESSAGES; the text is UTF-16.
struct tLocalMessagesRecord {
  ULONG ulSize;  // 32
  ULONG ulMessage;  // 1..32
  ULONG ulTextLength;  // bytes
  ULONG ulReserved;
  ULONGLONG Text;
  ULONGLONG Link;
};
static_assert(offsetof(tLocalMessagesRecord, ulTextLength) == 8);
static_assert(offsetof(tLocalMessagesRecord, Text) == 16);
static_assert(offsetof(tLocalMessagesRecord, Link) == 24);
static_assert(sizeof(tLocalMessagesRecord) == 32);

constexpr ULONG QD_DISPLAY_TEXT_OFFSET = 32;
constexpr ULONG QD_DISPLAY_MAX_MESSAGE = 32;
constexpr LONG QD_DISPLAY_EVERY_LINE = -1;
constexpr ULONG QD_DISPLAY_MODE_CLEAR = 1;
constexpr ULONG QD_DISPLAY_MODE_LAST = 4;

// QD_SET_DISPLAY_CALC_FORMAT.
struct tDisplayCalcFormatRecord {
  ULONG ulSize;  // 12
  CHAR cSeparator[2];
  BYTE bReserved[6];
};
static_assert(sizeof(tDisplayCalcFormatRecord) == 12);

// QD_SET_DISPLAY_TEMP_FORMAT.
struct tDisplayTempFormatRecord {
  ULONG ulSize;  // 20
  ULONG ulFormat;  // 1, 2 or 3
  ULONG ulReserved[3];
};
static_assert(sizeof(tDisplayTempFormatRecord) == 20);
