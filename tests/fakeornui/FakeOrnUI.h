// The stand-in settings library as its tests steer it. Every call of its
// host object is appended, one line each, to the file FAKEORNUI_LOG names
// (the event manager inherits the test's environment), and the library's
// unloading writes "detach". Show opens a window of class
// "ORNUIMainWndClass"; a test sends that window WM_COPYDATA (dwData
// kFakeOrnUICommand) with one command in UTF-16, carried out on the event
// manager's thread before SendMessage returns:
//   select <model hex> <button> <event> <index>  SelectHandlerSet(index)
//   option <name> <value>                        SetOptionText
//   option? <name>                               logs "option <name>=<text>"
//   post <model hex> <button> <flag>             PostToMainWindow(button, flag)
//   topic <topic> <model hex>                    ShowDeviceTopic, its answer logged
//   button <number> <model hex>                  ShowButtonSettings, the same
//   speed <model hex> <x> <y>                    the mouse's SetSpeed
//   preset <model hex> <index> <value>           both of its game-mode presets
//                                                and the list sent to it
//   presets <model hex> <name>|<tag>|<genre>|<id>;...
//                                                the device's play-list presets
//                                                (SetPlaylists), its answer logged
//   parser?                                      logs whether GetSettingsXMLParser
//                                                gives the document of Initialize
//   check                                        LaunchDeviceCheck, its answer logged
//   update <model hex>                           LaunchReceiverUpdate, the same
//   ok | apply | cancel                          the window's three buttons
// ShowMusicListPage is logged as "ShowMusicListPage <a> <b>".
// OK and Cancel hide the window and post 0x8D28 to the main window, which
// then closes and releases the object and unloads the library. The window's
// messages 0x8D1C, 0x8D1D, 0x8D26 and 0x8D2C are logged as
// "message <hex> <wParam hex> <lParam hex>".
#pragma once

#include <windows.h>

#include <string>

#include "TestSupport.h"

inline constexpr ULONG_PTR kFakeOrnUICommand = 0x0E17;

// One command to the library's window, carried out when this returns true.
inline bool SendFakeOrnUICommand(HWND window, const std::wstring& text, UINT timeoutMs) {
  COPYDATASTRUCT data = {kFakeOrnUICommand, static_cast<DWORD>(text.size() * sizeof(wchar_t)),
                         const_cast<wchar_t*>(text.data())};
  return zephtest::SendAndWait(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), timeoutMs) == TRUE;
}
