// A stand-in for the outside Bluetooth service library in tests of the main
// process's system binding: it only has to be found and to export the four
// functions by name.
#include <windows.h>

#define TESTBT_EXPORT extern "C" __declspec(dllexport)

TESTBT_EXPORT BOOL QVBT_IsDeviceConnected(const void*) { return FALSE; }
TESTBT_EXPORT BOOL QVBT_RegisterNotifications(HWND) { return FALSE; }
TESTBT_EXPORT BOOL QVBT_UnRegisterNotifications(HWND) { return FALSE; }
TESTBT_EXPORT BOOL QVBT_GetDeviceConnectInfo(const void*, void*) { return FALSE; }
