// A stand-in for the outside Bluetooth service library: the main process's
// system binding only has to find it and its four functions by name; the
// event manager asks it for the Bluetooth state, which is the one the test
// sets in FAKE_TBTSERV_STATE (2 when unset, 0xBAD when the caller's record
// does not carry its size 96).
#include <windows.h>

#include <cstdlib>
#include <cstring>

#define TESTBT_EXPORT extern "C" __declspec(dllexport)

TESTBT_EXPORT DWORD QVBT_IsDeviceConnected(const char*, DWORD, BOOL* pbConnected) {
  if (pbConnected) *pbConnected = FALSE;
  return 0;
}
TESTBT_EXPORT DWORD QVBT_RegisterNotifications(void*, HWND, UINT, DWORD, DWORD_PTR, DWORD_PTR) { return 0; }
TESTBT_EXPORT DWORD QVBT_UnRegisterNotifications(void*, HWND, UINT, DWORD, DWORD_PTR) { return 0; }
TESTBT_EXPORT DWORD QVBT_GetDeviceConnectInfo(const char*, void*) { return 0; }

TESTBT_EXPORT int QVBT_IsBluetoothAvailable(void* record, ULONG* state) {
  if (!state) return 0;
  ULONG size = 0;
  if (record) memcpy(&size, record, sizeof size);
  if (size != 96) {
    *state = 0xBAD;
    return 0;
  }
  char text[32] = {};
  *state = GetEnvironmentVariableA("FAKE_TBTSERV_STATE", text, sizeof text) ? strtoul(text, nullptr, 10) : 2;
  return 1;
}
TESTBT_EXPORT int QVBT_SelectDevice() { return 0; }
