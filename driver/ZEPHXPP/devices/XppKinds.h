// The device-kind part of the per-device block: one storage shared by the
// kinds (mouse, keyboard, display, receiver, audio).
#pragma once

#include <windows.h>

struct tHWEvent;
struct tLinkKeyStore;

// Horizontal-scroll modifier of a mouse.
struct tScrollModifier {
  ULONG SpeedFactor;  // 8.8 factors: bits 0-15 positive counts, bits 16-31 the others
  ULONG bAccelerate;
  ULONG LowSpeed;
  ULONG HighSpeed;
  ULONG MaxFactor;
  LONG Remainder;
  ULONG LastTime;
};
static_assert(sizeof(tScrollModifier) == 28);

// The device-kind part of the block: one storage shared by the kinds.
struct tXppMouse {
  tHWEvent* pButtonEvent;
  tHWEvent* pExtraButtons;
  tHWEvent* pGesture;
  UCHAR ucSlot63;  // sensor resolution
  UCHAR ucSlot65;  // sensor toggle
  UCHAR ucSlot64;
  UCHAR ucSlot55;
  USHORT LastControlIds[4];
  tScrollModifier HScroll;
  DWORD dwExtraButtons;
};
constexpr ULONG XPP_KBD_KEY_SLOTS = 8;
struct tXppKeyboard {
  tHWEvent* pKeyEvent;
  USHORT LastControlIds[4];
  UCHAR ucTouchpadRegister;
  DWORD dwKeysDown[XPP_KBD_KEY_SLOTS];  // consumer keys held; 0 a free slot
  DWORD dwPowerKeyDown;
  tLinkKeyStore* pLinkKey;  // null until the first key; its length counts the zero
};
struct tXppDisplay {
  UCHAR ucSlot40;  // EEPROM status
  UCHAR ucTextBase;     // first text-line register
  UCHAR ucMonthBase;    // first month-name register
  UCHAR ucMessageBase;  // first message register
  tHWEvent* pCalculatorResult;
  tHWEvent* pClearScreen;
  tHWEvent* pMenuItem;
  HANDLE hClearKeyEvent;
  ULONG ulCurrentPage;
};
struct tXppReceiver {
  DWORD dwProtocol;
  ULONG ulRcvMode;
  LONG lExpectedDevicesCount;
  HANDLE hScanCompleteEvent;  // manual reset
  ULONG ulGhostCount;
  UCHAR ucGhostIndex[16];
  HANDLE hMutexGhostChildRemoval;
  ULONG ulRadioCount;
  ULONG ulRadioIndex;
  HANDLE hReceiverMutex;
  UCHAR ucRadioLockBase;  // first per-radio register
};
struct tXppAudio {
  DWORD dwLastExternalDevices;
};
union tXppKind {
  tXppMouse mse;
  tXppKeyboard kbd;
  tXppDisplay dsp;
  tXppReceiver rcv;
  tXppAudio aud;
  BYTE Storage[88];
};
static_assert(sizeof(tXppMouse) <= 88 && sizeof(tXppKeyboard) <= 88 && sizeof(tXppDisplay) <= 88 &&
              sizeof(tXppReceiver) <= 88);
static_assert(sizeof(tXppKind) == 88);
