// hidservdll.dll: the test-only library that a shared-process service's
// "ServiceDll" names. The diagnostics only load it without its imports and
// look up its entry point; it is never run as a service.
#include <windows.h>

extern "C" __declspec(dllexport) void WINAPI ServiceMain(DWORD, LPSTR*) {}
