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
//   parser?                                      logs whether GetSettingsXMLParser
//                                                gives the document of Initialize
//   ok | apply | cancel                          the window's three buttons
// OK and Cancel hide the window and post 0x8D28 to the main window, which
// then closes and releases the object and unloads the library.
#pragma once

#include <windows.h>

inline constexpr ULONG_PTR kFakeOrnUICommand = 0x0E17;
