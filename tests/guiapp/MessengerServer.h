// The instant messenger's automation server, for a copy of the GUI test
// application running as "msnmsgr.exe": a local server of the messenger's
// class whose object reports a status and, through its window object, the
// main window. Its type library ("zephmessenger.tlb" beside the program)
// is registered, so that the standard marshaller serves both interfaces.
#pragma once

#include <windows.h>

// Registers the library and the class object; the status is what the
// object reports until SetMessengerStatus changes it.
HRESULT StartMessengerServer(HWND mainWindow, LONG status);
void SetMessengerStatus(LONG status);
// Revokes the class object: a server ended by its process id would stay
// registered with the system and block the next one.
void StopMessengerServer();

// Posted to a window of the program: wParam the new status; lParam 1 stops
// the server instead.
inline UINT MessengerStatusMessage() { return RegisterWindowMessageW(L"ZephMessengerStatus"); }
