// Keyboards (XppKeyboard.cpp): start-up, notifications and device functions.
#pragma once

#include "LinkKeyStore.h"
#include "XppTypes.h"

BOOL XPPKbdInit(tDevice* pKeyboard);
ULONG XPPKbdDispatchEvent(tDevice* pKeyboard, BYTE* pReport, ULONG ulLength, tColInfo* pColInfo);
ULONG XPPKbdProcessCCKey(tDevice* pKeyboard, BYTE* pReport, ULONG ulLength);
ULONG XPPKbdProcessPowerKey(tDevice* pKeyboard, BYTE* pReport, ULONG ulLength);
ULONG XPPKbdProcessFLockStatus(tDevice* pKeyboard, BYTE* pReport, ULONG ulLength);
ULONG XPPKbdProcessEncryptionKey(tDevice* pKeyboard, BYTE* pReport, ULONG ulLength);
void XPPKbdForwardToSystem(tDevice* pKeyboard, ULONG ulKeyCode, BOOL bPressed);
// Wipes and frees what the keyboard holds of its link key.
void XppKbdCleanup(tDevice* pKeyboard);

// Keyboard functions (XppKeyboard.cpp).
QD_STATUS XPPKbdGetCryptoKey(tDevice* pDevice, void* pData, ULONG* pReturnedSize);
QD_STATUS XPPKbdGetSetTouchpadConfig(tDevice* pDevice, void* pData, ULONG* pReturnedSize, ULONG ulRead);
QD_STATUS XPPKbdGetKeyboardPlatformMode(tDevice* pDevice, void* pData, ULONG* pReturnedSize);
QD_STATUS XPPKeyGetSetFnKeyState(tDevice* pDevice, void* pData, ULONG* pReturnedSize, ULONG ulRead);

// The blocks of the keyboard functions.
struct tXppTouchpadRecord {  // QD_GET_KBD_TOUCHPAD_CONFIG, QD_SET_KBD_TOUCHPAD_CONFIG
  ULONG ulSize;
  ULONG ulValues[3];
};
struct tXppPlatformModeRecord {  // QD_GET_KBD_PLATFORM_MODE
  ULONG ulSize;
  ULONG ulMode;  // 1 or 2
};
struct tXppFnStateRecord {  // QD_GET_KBD_FNKEY_STATE, QD_SET_KBD_FNKEY_STATE
  ULONG ulSize;
  ULONG KeyGroup;  // 0
  ULONG ulState;   // 0 normal, 1 inverted
};
static_assert(sizeof(tXppFnStateRecord) == 12);

// Keyboard status codes the keyboard sends.
constexpr ULONG QD_STATUS_KBD_FLOCK = 0x0201;
constexpr ULONG QD_STATUS_KBD_LINK_KEY = 0x0204;
constexpr ULONG QD_FID_FN_INVERSION = 0x40A0;
