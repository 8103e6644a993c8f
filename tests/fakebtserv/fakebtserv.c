/* A stand-in for the maker's Bluetooth service library: it answers the
   state the test sets in FAKE_TBTSERV_STATE (2 when unset), and 0xBAD when
   the caller's record does not carry its size 96. */
#include <stdlib.h>
#include <string.h>
#include <windows.h>

__declspec(dllexport) int QVBT_IsBluetoothAvailable(void* record, ULONG* state) {
  char text[32] = {0};
  ULONG size = 0;
  if (!state) return 0;
  if (record) memcpy(&size, record, sizeof size);
  if (size != 96) {
    *state = 0xBAD;
    return 0;
  }
  *state = GetEnvironmentVariableA("FAKE_TBTSERV_STATE", text, sizeof text) ? strtoul(text, NULL, 10) : 2;
  return 1;
}

__declspec(dllexport) int QVBT_SelectDevice(void) { return 0; }
