// The library's entry: its classes come from gameassist_core, linked whole.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
