// The device-notification queue: the driver's arrival and removal callbacks
// queue records, and a worker hands them to the main window one at a time
// (WM_APP+2, WM_APP+3), waiting until the window has processed each.
#pragma once

#include "QdApi.h"

namespace velmaris {

class CEventMgr;
class CMainWnd;

// A change of cursor settings as the driver reported it: kind 2 a pointing
// device's (speed change, acceleration, button swap), 3 the system's.
struct CursorSettingsChange {
  LONG kind;
  QD_DUID device;
  LONG change, acceleration, swap;
};
// The main window's message that carries one (lParam, a heap copy it frees).
constexpr UINT kCursorSettingsMessage = WM_APP + 0x30;

bool StartDeviceNotificationThread(CEventMgr* eventManager, HWND mainWindow);
// Asks the worker to end; waits up to 2000 ms, then ends it.
void StopDeviceNotificationThread();
// The main window finished one record.
void SignalDeviceProcessed();

ULONG OnDriverDeviceArrival(ULONGLONG callerValue, QD_EVENT_DATA* event);
ULONG OnDriverDeviceRemoval(ULONGLONG callerValue, QD_EVENT_DATA* event);
ULONG OnDriverRefreshComplete(ULONGLONG mainWindow, QD_EVENT_DATA* event);
// Hands the change to the main window's thread.
ULONG OnDriverCursorSettingsChanged(ULONGLONG mainWindow, QD_EVENT_DATA* event);
// The change on the main thread: 0 for a device that is not a known
// pointing device.
ULONG ApplyCursorSettingsChange(CMainWnd& window, const CursorSettingsChange& change);

}  // namespace velmaris
