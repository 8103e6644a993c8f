// The key-code tables and their look-ups in both directions.
#include "KeyCodes.h"

#include "DbgTrace.h"
#include "QdDevice.h"

namespace {

constexpr ULONG Key(ULONG page, ULONG usage) { return (page << 16) | usage; }
constexpr ULONG E0(ULONG scan) { return WND_KEYVALUE_SCANCODE | WND_KEYVALUE_EXTENDED | scan; }
constexpr ULONG S(ULONG scan) { return WND_KEYVALUE_SCANCODE | scan; }
constexpr ULONG VK(ULONG vk) { return vk; }
constexpr ULONG NP(ULONG vk) { return WND_KEYVALUE_NUMPAD | vk; }
constexpr ULONG U(ULONG ch) { return WND_KEYVALUE_UNICODE | ch; }

constexpr ULONG kConsumer = 0x0C;
constexpr ULONG kButton   = 0x09;
constexpr ULONG kKeyboard = 0x07;
constexpr ULONG kDesktop  = 0x01;

// 0x01: consumer keys and system sleep, both directions.
const tKeyCodeRow s_ConsumerTable[] = {
    {Key(kConsumer, 0xB5), E0(0x19)},  {Key(kConsumer, 0xB6), E0(0x10)},  {Key(kConsumer, 0xB7), E0(0x24)},
    {Key(kConsumer, 0xCD), E0(0x22)},  {Key(kConsumer, 0xE2), E0(0x20)},  {Key(kConsumer, 0xE9), E0(0x30)},
    {Key(kConsumer, 0xEA), E0(0x2E)},  {Key(kConsumer, 0x183), E0(0x6D)}, {Key(kConsumer, 0x18A), E0(0x6C)},
    {Key(kConsumer, 0x192), E0(0x21)}, {Key(kConsumer, 0x194), E0(0x6B)}, {Key(kConsumer, 0x221), E0(0x65)},
    {Key(kConsumer, 0x223), E0(0x32)}, {Key(kConsumer, 0x224), E0(0x6A)}, {Key(kConsumer, 0x225), E0(0x69)},
    {Key(kConsumer, 0x226), E0(0x68)}, {Key(kConsumer, 0x227), E0(0x67)}, {Key(kConsumer, 0x22A), E0(0x66)},
    {Key(kDesktop, 0x82), E0(0x5F)},
};
static_assert(sizeof s_ConsumerTable / sizeof s_ConsumerTable[0] == 19);

// 0x02: keypad operators as virtual keys, both directions. Usage 0x15 has
// no translation.
const tKeyCodeRow s_OperatorTable[] = {
    {Key(kButton, 0x10), VK(0x6F)}, {Key(kButton, 0x11), VK(0x6A)}, {Key(kButton, 0x12), VK(0x6D)},
    {Key(kButton, 0x13), VK(0x6B)}, {Key(kButton, 0x14), VK(0x6E)}, {Key(kButton, 0x15), 0},
    {Key(kButton, 0x16), VK(0x60)},
};
static_assert(sizeof s_OperatorTable / sizeof s_OperatorTable[0] == 7);

// 0x08: the number pad, both directions.
const tKeyCodeRow s_NumpadTable[] = {
    {Key(kButton, 0x70), NP(0x60)}, {Key(kButton, 0x71), NP(0x61)}, {Key(kButton, 0x72), NP(0x62)},
    {Key(kButton, 0x73), NP(0x63)}, {Key(kButton, 0x74), NP(0x64)}, {Key(kButton, 0x75), NP(0x65)},
    {Key(kButton, 0x76), NP(0x66)}, {Key(kButton, 0x77), NP(0x67)}, {Key(kButton, 0x78), NP(0x68)},
    {Key(kButton, 0x79), NP(0x69)}, {Key(kButton, 0x7A), NP(0x6E)}, {Key(kButton, 0x6C), NP(0x6F)},
    {Key(kButton, 0x6D), NP(0x6A)}, {Key(kButton, 0x6E), NP(0x6D)}, {Key(kButton, 0x6F), NP(0x6B)},
};
static_assert(sizeof s_NumpadTable / sizeof s_NumpadTable[0] == 15);

// 0x20, key to value: the keypad's "(", ")" and "=" as characters.
const tKeyCodeRow s_KeypadCharTable[] = {
    {Key(kKeyboard, 0xB6), U(0x0028)}, {Key(kKeyboard, 0xB7), U(0x0029)}, {Key(kKeyboard, 0x67), U(0x003D)},
};

// 0x20, value to key: the same keys from their scan codes.
const tKeyCodeRow s_KeypadScanTable[] = {
    {Key(kKeyboard, 0xB6), E0(0x4C)}, {Key(kKeyboard, 0xB7), E0(0x64)}, {Key(kKeyboard, 0x67), S(0x59)},
};

// 0x04, value to key only.
const tKeyCodeRow s_ButtonScanTable[] = {
    {Key(kButton, 0x01), E0(0x11)}, {Key(kButton, 0x02), E0(0x12)}, {Key(kButton, 0x03), E0(0x13)},
    {Key(kButton, 0x04), E0(0x14)}, {Key(kButton, 0x05), E0(0x15)}, {Key(kButton, 0x06), E0(0x16)},
    {Key(kButton, 0x07), E0(0x17)}, {Key(kButton, 0x08), E0(0x18)}, {Key(kButton, 0x0A), E0(0x55)},
    {Key(kButton, 0x0B), E0(0x77)}, {Key(kButton, 0x0C), E0(0x56)}, {Key(kButton, 0x0D), E0(0x6E)},
    {Key(kButton, 0x0E), E0(0x6F)}, {Key(kButton, 0x0F), E0(0x70)}, {Key(kButton, 0x10), E0(0x71)},
    {Key(kButton, 0x11), E0(0x72)}, {Key(kButton, 0x12), E0(0x73)}, {Key(kButton, 0x13), E0(0x74)},
    {Key(kButton, 0x14), E0(0x75)}, {Key(kButton, 0x15), E0(0x78)}, {Key(kButton, 0x16), E0(0x31)},
    {Key(kButton, 0x17), E0(0x2F)}, {Key(kButton, 0x18), E0(0x2D)}, {Key(kButton, 0x19), E0(0x2C)},
    {Key(kButton, 0x1A), E0(0x25)}, {Key(kButton, 0x1B), E0(0x26)}, {Key(kButton, 0x1C), E0(0x01)},
    {Key(kButton, 0x1D), E0(0x02)}, {Key(kButton, 0x1E), E0(0x03)}, {Key(kButton, 0x1F), E0(0x04)},
    {Key(kButton, 0x20), S(0x6A)},  {Key(kButton, 0x21), S(0x6B)},  {Key(kButton, 0x22), S(0x6C)},
    {Key(kButton, 0x23), S(0x6D)},  {Key(kButton, 0x24), S(0x6E)},  {Key(kButton, 0x25), S(0x6F)},
    {Key(kButton, 0x26), S(0x55)},  {Key(kButton, 0x27), S(0x5A)},  {Key(kButton, 0x28), S(0x71)},
    {Key(kButton, 0x29), S(0x72)},  {Key(kButton, 0x40), E0(0x5A)}, {Key(kButton, 0x41), E0(0x3B)},
    {Key(kButton, 0x42), E0(0x3C)}, {Key(kButton, 0x43), E0(0x3D)}, {Key(kButton, 0x44), E0(0x3E)},
    {Key(kButton, 0x45), E0(0x3F)}, {Key(kButton, 0x46), E0(0x40)}, {Key(kButton, 0x47), E0(0x41)},
    {Key(kButton, 0x48), E0(0x42)}, {Key(kButton, 0x49), E0(0x43)}, {Key(kButton, 0x4A), E0(0x44)},
    {Key(kButton, 0x4B), E0(0x57)}, {Key(kButton, 0x4C), E0(0x58)},
};
static_assert(sizeof s_ButtonScanTable / sizeof s_ButtonScanTable[0] == 53);

// 0x10, value to key only.
const tKeyCodeRow s_ConsumerScanTable[] = {
    {Key(kConsumer, 0x95), E0(0x3B)},  {Key(kConsumer, 0x184), E0(0x3C)}, {Key(kConsumer, 0x186), E0(0x3D)},
    {Key(kConsumer, 0x188), E0(0x3E)}, {Key(kConsumer, 0x21A), E0(0x3F)}, {Key(kConsumer, 0x279), E0(0x40)},
    {Key(kConsumer, 0x208), E0(0x41)}, {Key(kConsumer, 0x207), E0(0x42)}, {Key(kConsumer, 0x1BC), E0(0x11)},
    {Key(kConsumer, 0x22F), S(0x6B)},  {Key(kConsumer, 0x22E), E0(0x04)}, {Key(kConsumer, 0x22D), S(0x6A)},
};
static_assert(sizeof s_ConsumerScanTable / sizeof s_ConsumerScanTable[0] == 12);

struct TableRef {
  ULONG ulBit;
  const tKeyCodeRow* pRows;
  ULONG ulBytes;
};
#define KEY_TABLE(bit, rows) {(bit), (rows), sizeof(rows)}

// Look-up orders of the two directions.
const TableRef s_KeyToValueOrder[] = {
    KEY_TABLE(WND_KEYTABLE_CONSUMER, s_ConsumerTable),
    KEY_TABLE(WND_KEYTABLE_OPERATOR_VK, s_OperatorTable),
    KEY_TABLE(WND_KEYTABLE_NUMPAD_VK, s_NumpadTable),
    KEY_TABLE(WND_KEYTABLE_KEYPAD_EXTRA, s_KeypadCharTable),
};
const TableRef s_ValueToKeyOrder[] = {
    KEY_TABLE(WND_KEYTABLE_CONSUMER, s_ConsumerTable),
    KEY_TABLE(WND_KEYTABLE_OPERATOR_VK, s_OperatorTable),
    KEY_TABLE(WND_KEYTABLE_CONSUMER_SCAN, s_ConsumerScanTable),
    KEY_TABLE(WND_KEYTABLE_BUTTON_SCAN, s_ButtonScanTable),
    KEY_TABLE(WND_KEYTABLE_NUMPAD_VK, s_NumpadTable),
    KEY_TABLE(WND_KEYTABLE_KEYPAD_EXTRA, s_KeypadScanTable),
};
#undef KEY_TABLE

}  // namespace

ULONG WndFindKeyCode(ULONG ulKeyCode, const tKeyCodeRow* pTable, ULONG ulTableSize) {
  if (!pTable) return 0;
  const ULONG rows = ulTableSize / sizeof(tKeyCodeRow);
  for (ULONG i = 0; i < rows; ++i)
    if (pTable[i].ulKeyCode == ulKeyCode) return pTable[i].ulValue;
  return 0;
}

ULONG WndFindScanCode(ULONG ulValue, const tKeyCodeRow* pTable, ULONG ulTableSize) {
  // A row without translation must not answer for "no translation".
  if (!pTable || ulValue == 0) return 0;
  const ULONG rows = ulTableSize / sizeof(tKeyCodeRow);
  for (ULONG i = 0; i < rows; ++i)
    if (pTable[i].ulValue == ulValue) return pTable[i].ulKeyCode;
  return 0;
}

ULONG WndKeyCodeToScanCode(const tDevice* pDevice, ULONG ulKeyCode, ULONG ulTableMask) {
  QD_TRACE("WndKeyCodeToScanCode - KeyCode:0x%08X - TBL:0x%08X.\n", static_cast<unsigned>(ulKeyCode),
           static_cast<unsigned>(ulTableMask));
  const ULONG ulKey = ulKeyCode & WND_KEYCODE_MASK;
  ULONG ulValue = 0;
  for (const TableRef& table : s_KeyToValueOrder) {
    if (!(ulTableMask & table.ulBit)) continue;
    ulValue = WndFindKeyCode(ulKey, table.pRows, table.ulBytes);
    if (ulValue) break;
  }
  QD_TRACE("WndKeyCodeToScanCode - 0x%08X -> 0x%08X.\n", static_cast<unsigned>(ulKeyCode),
           static_cast<unsigned>(ulValue));
  return ulValue;
}

ULONG WndScanCodeToKeyCode(const tDevice* pDevice, ULONG ulValue, ULONG ulTableMask) {
  QD_TRACE("WndScanCodeToKeyCode - DUID:0x%08X - Scan:0x%08X - TBL:0x%08X.\n",
           pDevice ? static_cast<unsigned>(pDevice->DUID) : 0xFFFFFFFFu, static_cast<unsigned>(ulValue),
           static_cast<unsigned>(ulTableMask));
  ULONG ulKeyCode = 0;
  for (const TableRef& table : s_ValueToKeyOrder) {
    if (!(ulTableMask & table.ulBit)) continue;
    ulKeyCode = WndFindScanCode(ulValue, table.pRows, table.ulBytes);
    if (ulKeyCode) break;
  }
  QD_TRACE("WndScanCodeToKeyCode - 0x%08X -> 0x%08X.\n", static_cast<unsigned>(ulValue),
           static_cast<unsigned>(ulKeyCode));
  return ulKeyCode;
}
