// A stand-in for the outside Bluetooth service library in tests of the main
// process's system binding: it only has to be found and to export the four
// functions by name.
#include <windows.h>

#define TESTBT_EXPORT extern "C" __declspec(dllexport)

TESTBT_EXPORT DWORD QVBT_IsDeviceConnected(const char*, DWORD, BOOL* pbConnected) {
  if (pbConnected) *pbConnected = FALSE;
  return 0;
}
TESTBT_EXPORT DWORD QVBT_RegisterNotifications(void*, HWND, UINT, DWORD, DWORD_PTR, DWORD_PTR) { return 0; }
TESTBT_EXPORT DWORD QVBT_UnRegisterNotifications(void*, HWND, UINT, DWORD, DWORD_PTR) { return 0; }
TESTBT_EXPORT DWORD QVBT_GetDeviceConnectInfo(const char*, void*) { return 0; }
