// The mouse cohabitation monitor of the main process: it watches which mouse
// the user moves and keeps the system cursor settings neutral while one of
// the maker's mice is in use and the user's own while another one is, and it
// reports what the user changed in the mouse control panel. One process-wide
// object, reached through these entry points; every switch is sent to the
// clients as the global event QD_EVENT_CURSOR_SETT_CHANGED.
#pragma once

#include <windows.h>

#include "QdTypes.h"

// Extra data of QD_EVENT_CURSOR_SETT_CHANGED.
enum : ULONG {
  CURSOR_SETT_TARVELLO = 0,     // the maker's settings are in use (system settings cleared)
  CURSOR_SETT_RESTORED = 1,     // the user's system settings were put back
  CURSOR_SETT_CPL_CHANGED = 2,  // the control panel changed the settings
  CURSOR_SETT_CPL_SWITCHED = 3, // the same, mice were switched while the panel was open
  CURSOR_SETT_CPL_MODE2 = 4,    // the same, while the maker's settings are always in use
};
struct tCursorSettingsChange {
  ULONG ulKind;
  ULONG ulReserved;
  QD_DUID LastUsedDUID;  // kinds 0, 2, 3 and 4
  LONG lSpeedChange;
  LONG lAccelerationChange;
  LONG lVerticalScrollChange;
  LONG lHorizontalScrollChange;
  ULONG bButtonSwapChanged;
  ULONG ulReserved2;
};
static_assert(sizeof(tCursorSettingsChange) == 40);
static_assert(offsetof(tCursorSettingsChange, LastUsedDUID) == 8);
static_assert(offsetof(tCursorSettingsChange, bButtonSwapChanged) == 32);

// Driver-type answers a client gives to a control-panel report.
constexpr ULONG COHAB_FORGET_CPL_CHANGE = 10;
constexpr ULONG COHAB_CONFIRM_CPL_CHANGE = 11;

// Raw mouse input of the main window (WM_INPUT's lParam).
void MainCohabProcessRawInput(LPARAM hRawInput);
// Starts the monitor in mode 0, 1 or 2 (3 keeps the current one), or changes
// the mode of the running one. FALSE only when its thread cannot be made.
BOOL MainCohabStartMouseSwitching(ULONG ulMode);
// Stops it; 1 also disables it for good.
void MainCohabStopMouseSwitching(ULONG ulDisable);
// The monitor's part of a driver-type change: 0 when the request was one of
// the two control-panel answers, handled here, and the driver type must not
// change.
ULONG MainCohabPrepareForTransition(ULONG ulOldType, ULONG ulNewType);

// The monitor's time limits, for tests and tuning: how long another mouse
// must be in use before its settings come back (and the wait of modes 1 and
// 2), how quiet the maker's mouse must be in mode 0 before other mice are
// listened to, the pause after repeated moves of the maker's mouse, and the
// hang check after a raw-input registration (its sleep, and the time from the
// registration on that counts as a hang). Null restores the defaults; the
// monitor reads them at each wait.
struct tCursorCohabTiming {
  DWORD dwSwitchMs = 1000;
  DWORD dwQuietMs = 100;
  DWORD dwPauseMs = 250;
  DWORD dwHangCheckMs = 30;
  DWORD dwHangMs = 1000;
};
void MainCohabSetTiming(const tCursorCohabTiming* pTiming);
// Stops the monitor and forgets the object, so that the next use makes a new
// one (tests only: in a product process the object lives until the end).
void MainCohabDiscardForTesting();
