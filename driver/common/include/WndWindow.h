// The hidden window through which a module receives WM_DEVICECHANGE, and its
// registrations for interface-class and device-handle notifications. The
// registrations go through the device port (DevPort.h).
#pragma once

#include <windows.h>
#include <dbt.h>

// The filters handed to the system; their x64 layouts are the system's.
static_assert(sizeof(DEV_BROADCAST_DEVICEINTERFACE_A) == 32);
static_assert(offsetof(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_classguid) == 12);
static_assert(sizeof(DEV_BROADCAST_HANDLE) == 56);
static_assert(offsetof(DEV_BROADCAST_HANDLE, dbch_handle) == 16);

// A hidden pop-up tool window titled with its class name, owned by the calling
// thread, which must pump its messages. Modules of one deliverable that share
// a class name and procedure each call this; the second class registration
// fails and the window is made from the first. Null on failure.
HWND WndCreateHiddenWindow(HINSTANCE hInstance, WNDPROC lpfnWndProc, const char* sClassName);

// Arrivals and removals of interfaces of one class, sent to hWnd. Null on failure.
HDEVNOTIFY WndRegisterClassChangeNotifications(HWND hWnd, REFGUID InterfaceClassGuid);
// Query-remove and remove-complete of one open device handle, sent to hWnd.
HDEVNOTIFY WndRegisterHandleChangeNotifications(HWND hWnd, HANDLE hDevice);
// A null handle is ignored.
void WndUnregisterDeviceChangeNotifications(HDEVNOTIFY hNotify);
