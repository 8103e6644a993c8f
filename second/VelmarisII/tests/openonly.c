/* A driver client library that exports only QD_Open and QD_Close. QD_Open
   answers that the main process is missing; both count their calls in the
   caller's environment ("VMTEST_OPENS", "VMTEST_CLOSES"). */
#include <windows.h>
#include <stdio.h>

static void Count(const char* name) {
  char text[16] = "0";
  GetEnvironmentVariableA(name, text, sizeof text);
  snprintf(text, sizeof text, "%d", atoi(text) + 1);
  SetEnvironmentVariableA(name, text);
}

__declspec(dllexport) ULONG QD_Open(void) {
  Count("VMTEST_OPENS");
  return 0x80000005; /* the main process is missing */
}

__declspec(dllexport) ULONG QD_Close(void) {
  Count("VMTEST_CLOSES");
  return 0;
}
