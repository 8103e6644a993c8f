// The device-notification queue: the driver's arrival and removal callbacks
// queue records, and a worker hands them to the main window one at a time
// (WM_APP+2, WM_APP+3), waiting until the window has processed each.
#pragma once

#include "QdApi.h"

namespace velmaris {

class CEventMgr;

bool StartDeviceNotificationThread(CEventMgr* eventManager, HWND mainWindow);
// Asks the worker to end; waits up to 2000 ms, then ends it.
void StopDeviceNotificationThread();
// The main window finished one record.
void SignalDeviceProcessed();

ULONG OnDriverDeviceArrival(ULONGLONG callerValue, QD_EVENT_DATA* event);
ULONG OnDriverDeviceRemoval(ULONGLONG callerValue, QD_EVENT_DATA* event);
ULONG OnDriverRefreshComplete(ULONGLONG mainWindow, QD_EVENT_DATA* event);
ULONG OnDriverCursorSettingsChanged(ULONGLONG mainWindow, QD_EVENT_DATA* event);

}  // namespace velmaris
