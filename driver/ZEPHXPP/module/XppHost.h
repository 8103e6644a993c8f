// The fields of the main process's records that the module reads, and the
// clock of requests and answers (XppHost.cpp).
#pragma once

#include "QdCapabilities.h"
#include "XppTypes.h"

// The main process's records that the module reads (XppHost.cpp).
DWORD XppSessionState();   // SESSION_... bits
// A capability of the device (DeviceGetCapability), its own value by default.
ULONG XppCap(const tDevice* pDevice, ULONG ulIndex, ULONG ulCombine = QD_CAP_OWN);
BOOL XppMainClosing();     // the main window has received WM_CLOSE
HINSTANCE XppMainInstance();
ULONG XppDriverFlags();    // the machine-wide "Flags"
constexpr ULONG XPP_FLG_NO_FIRST_COMMAND_DELAY = 0x10;

// The clock of requests and answers: the performance counter when it runs at
// 10000 counts a second or more, else the millisecond clock.
BOOL XppHighResClock();
ULONGLONG XppNow();
