// Translation between device key codes (HID usage page << 16 | usage) and
// what the system expects: scan codes (set 1), virtual keys and characters.
// Six fixed tables, selected by a mask taken from the device's capabilities.
#pragma once

#include "QdTypes.h"

struct tDevice;

// Table selection bits.
constexpr ULONG WND_KEYTABLE_CONSUMER      = 0x01;  // consumer keys <-> extended scan codes
constexpr ULONG WND_KEYTABLE_OPERATOR_VK   = 0x02;  // button page 0x10..0x16 <-> keypad operator keys
constexpr ULONG WND_KEYTABLE_BUTTON_SCAN   = 0x04;  // scan codes -> button page (reverse only)
constexpr ULONG WND_KEYTABLE_NUMPAD_VK     = 0x08;  // button page <-> number-pad keys
constexpr ULONG WND_KEYTABLE_CONSUMER_SCAN = 0x10;  // scan codes -> consumer keys (reverse only)
constexpr ULONG WND_KEYTABLE_KEYPAD_EXTRA  = 0x20;  // keypad "(", ")", "=": characters out, scan codes in

// Translation value: flags in the top bits, the code in the low 16 bits.
constexpr ULONG WND_KEYVALUE_SCANCODE = 0x80000000;  // a scan code; else a virtual key
constexpr ULONG WND_KEYVALUE_EXTENDED = 0x40000000;  // with the E0 prefix
constexpr ULONG WND_KEYVALUE_NUMPAD   = 0x20000000;  // a number-pad key of table 0x08
constexpr ULONG WND_KEYVALUE_UNICODE  = 0x10000000;  // a Unicode character
constexpr ULONG WND_KEYVALUE_CODE     = 0x0000FFFF;

// The key code's low 24 bits; a key event carries the key state above them.
constexpr ULONG WND_KEYCODE_MASK = 0x00FFFFFF;

struct tKeyCodeRow {
  ULONG ulKeyCode;
  ULONG ulValue;
};
static_assert(sizeof(tKeyCodeRow) == 8);

// Key code to translation value through the tables 0x01, 0x02, 0x08 and 0x20
// of the mask, in that order; the first non-zero result wins. 0: none.
// pDevice is not read.
ULONG WndKeyCodeToScanCode(const tDevice* pDevice, ULONG ulKeyCode, ULONG ulTableMask);

// Translation value to key code through the tables 0x01, 0x02, 0x10, 0x04,
// 0x08 and 0x20 of the mask, in that order. 0: none. pDevice (may be null)
// only names the device in the trace.
ULONG WndScanCodeToKeyCode(const tDevice* pDevice, ULONG ulValue, ULONG ulTableMask);

// The first row of the table (ulTableSize bytes) with this key code: its
// value, or 0.
ULONG WndFindKeyCode(ULONG ulKeyCode, const tKeyCodeRow* pTable, ULONG ulTableSize);

// The first row with this (non-zero) value: its key code, or 0.
ULONG WndFindScanCode(ULONG ulValue, const tKeyCodeRow* pTable, ULONG ulTableSize);
