// The block of QD_SEND_INPUT (global function 7 of the global device): the
// input that the main process synthesises for a device module or a client,
// keyboard or mouse form.
#pragma once

#include <windows.h>

#include "QdTypes.h"

constexpr ULONG DEVMGR_INPUT_MOUSE    = 0;
constexpr ULONG DEVMGR_INPUT_KEYBOARD = 1;
constexpr ULONG DEVMGR_MOUSE_FLAGS_PASSED = MOUSEEVENTF_MOVE | MOUSEEVENTF_WHEEL;
constexpr ULONG DEVMGR_KEY_REPEAT = 0x10;  // repeat while held; never passed to the system

struct tDevMgrSendInput {
  ULONG ulSize;  // 32
  ULONG ulKind;  // DEVMGR_INPUT_...
  union {
    struct {
      LONG lDx;
      LONG lDy;
      ULONG ulMouseData;
      ULONG ulFlags;
      ULONG ulTime;
      ULONG ulExtraInfo;
    } mouse;
    struct {
      USHORT usVk;
      USHORT usScan;
      ULONG ulFlags;
      ULONG ulTime;
      ULONG ulExtraInfo;
    } keyboard;
  };
};
static_assert(offsetof(tDevMgrSendInput, ulKind) == 4);
static_assert(offsetof(tDevMgrSendInput, mouse.lDx) == 8);
static_assert(offsetof(tDevMgrSendInput, mouse.ulFlags) == 20);
static_assert(offsetof(tDevMgrSendInput, mouse.ulExtraInfo) == 28);
static_assert(offsetof(tDevMgrSendInput, keyboard.usScan) == 10);
static_assert(offsetof(tDevMgrSendInput, keyboard.ulFlags) == 12);
static_assert(offsetof(tDevMgrSendInput, keyboard.ulExtraInfo) == 20);
static_assert(sizeof(tDevMgrSendInput) == 32);
