// Requests to hubtest_plugin.dll inside a running event manager, and their
// sender. With HUBTEST_REQUESTS set in its environment the plug-in opens,
// in Initialize (on the event manager's main thread), a message-only window
// of class kHubTestRequestClass. A request is WM_COPYDATA to that window:
// dwData the request kind, the data the payload in UTF-16, wParam the
// sender's window. The plug-in carries it out on the main thread, with the
// host that the first of its objects was given (SetContext), and sends the
// answer back to wParam as WM_COPYDATA of the same kind before the
// request's SendMessage returns; the request's result is TRUE when the kind
// is known. Answers begin with a result line ("1", "0", or "error <why>").
//
// kHubTestMedia, payload fields separated by '|', a model in hexadecimal
// names the device (IEventMgr::FindDeviceByModelId); the plug-in holds a
// reference of the automation-server directory from its first media
// request and waits then (bounded) until the directory knows the media
// player's server:
//   players                             GetPlaylistPlayerCount; a line per name
//   lists|<model>|saved|working         GetPlaylists; "player=<name>", entries
//   fetch|<model>                       FetchPlayerPlaylists; entries
//   init|<model>|<reset 0|1>            InitializeDefaults
//   max|<model>                         GetMaxMusicList, as the result line
//   setmax|<model>|<limit>              SetMaxMusicList
//   play|<model>|<id>                   PlayPlaylist
//   unknown|<model>|<radio>|<index>|<list name>   IsUnknownList
//   preset|<model>|<radio>|<index>|<list name>    IsPresetPlayer
//   capture|<model>|<radio>|<index>|<list name>   AddCurrentListToPresets
//   save | revert                       SaveAll, RevertAll
// An entry is the line "<name>|<tag>|<genre>|<id>".
//
// kHubTestPlayer: the scripted media-player control of the tests
// (tests/fakeplayer) inside the event manager, the library registered
// under the control's class id:
//   reset                               FakePlayerReset
//   add|<name>|<items>                  a play list in the library with that
//                                       many items (1 by default); its index
//   current|<play list>|<item>          the current play list and item, and
//                                       the play state (playing, or stopped
//                                       for -1)
//   current?                            FakePlayerCurrentPlaylist
//   log | clearlog                      the control's calls, one a line
//
// kHubTestPs2, the PS/2 driver offer of the event manager:
//   get                                 GetPs2DriverCandidates as the result
//                                       line, then "offer=<n> mouse=<n>
//                                       keyboard=<n>" (CanOfferPs2Driver too)
//   set|<0 or 1>                        SetCanOfferPs2Driver; result 1
//
// kHubTestEdit, an edit of the settings as a settings page makes it (a
// model in hexadecimal names the device, a button by its number):
//   set|<model>|<button>|<index>        the button's "ButtonDownUp" state's
//                                       SelectHandlerSet(index)
//   option|<name>|<value>               SetOptionText
//   mode|<n>                            SetUpdateMode
//   dialog|<window in hexadecimal>      SetDialogWindow, as a page's open
//                                       dialog (0 for none)
//   air|<model>|<0 or 1>                the pointing device's SetAirMode, as
//                                       an air mouse going into the air or
//                                       back
// kHubTestQuery, what those edits changed:
//   set|<model>|<button>                result 1, then the name of that
//                                       state's current handler set
//   option|<name>                       GetOptionText's result, then the text
//   param|<model>|<name>                the device's parameter's result, then
//                                       its text
//
// kHubTestNotify, notifications raised on the main thread as their senders
// outside the system would (title and artist may hold '|' only last):
//   media|<state>|<length>|<position>|<artist>|<title>   number 3
//   playing|<list index>|<radio 0|1>|<list name>|<state>|<length>|<position>|<artist>|<title>
//                                       number 3 of a player's list
//   mute|<text>                                          number 6
//   mail|<mail program>|<item>|<sender>|<body>           number 1
//   im|<item>|<text>                                     number 2
//   info|<sub-kind>|<value>|<duration>|<model or ->|<text>  number 13 for
//                                       the device of that model (or none),
//                                       the text in ASCII
//   clock                                                number 7
//   keenkey|<button>|<text>                              number 12
//   throwing|<number>           a subscriber of the plug-in that throws on
//                               its next call, and a worker thread of the
//                               plug-in that raises the number and catches
//                               the exception; "1" then "caught" (or
//                               "returned")
//   record|<a>|<b>|<unread>     SetSavedRecord of the three 32-bit values
//   unread|<a>|<b>|<unread>     the same, then number 19
// Several such lines, separated by a line feed, are raised in turn within
// the one request. The result line is "1" once every subscriber was called
// (for several: once it was for each).
//
// kHubTestInput, the event manager's raw keyboard input, as a program of
// higher rights in front or another desktop would keep it from the process:
//   rawkeys|off                         the process stops hearing the
//                                       keyboard (RIDEV_REMOVE)
//   rawkeys|on                          the keyboard goes to the process's
//                                       key listener window again
//
// Notification 11 (the set-playlist notification): the plug-in subscribes
// when it learns its host and logs each one, to HubTest_Log and the file of
// HUBTEST_LOG_FILE, as
//   SetPlaylist <handle hex> fromCapture=<n> playlists=<entries> radio=<entries>
// where entries are "none" or the entries joined by "; ".
#pragma once

#include <windows.h>

#include <string>

#include "TestSupport.h"

inline constexpr wchar_t kHubTestRequestClass[] = L"HubTestRequests";

enum HubTestRequestKind : ULONG_PTR {
  kHubTestMedia = 0x4D01,
  kHubTestPlayer = 0x4D02,
  kHubTestPs2 = 0x4D03,
  kHubTestEdit = 0x4D04,
  kHubTestQuery = 0x4D05,
  kHubTestNotify = 0x4D06,
  kHubTestInput = 0x4D07,
};

namespace hubtest {

// The plug-in's request window in the process, or null.
inline HWND FindRequestWindow(DWORD pid) {
  for (HWND window = nullptr; (window = FindWindowExW(HWND_MESSAGE, window, kHubTestRequestClass, nullptr));) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == pid) return window;
  }
  return nullptr;
}

// One request; false when the window is missing, the kind unknown or no
// answer came within the time-out.
inline bool Request(DWORD pid, ULONG_PTR kind, const std::wstring& payload, std::wstring& answer,
                    UINT timeoutMs = 30000) {
  answer.clear();
  const HWND target = FindRequestWindow(pid);
  if (!target) return false;
  static const ATOM replyClass = [] {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = [](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
      if (message != WM_COPYDATA) return DefWindowProcW(window, message, wParam, lParam);
      const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
      auto* out = reinterpret_cast<std::wstring*>(GetWindowLongPtrW(window, GWLP_USERDATA));
      if (!out || !data) return FALSE;
      out->assign(static_cast<const wchar_t*>(data->lpData), data->cbData / sizeof(wchar_t));
      return TRUE;
    };
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"HubTestRequestReply";
    return RegisterClassW(&wc);
  }();
  if (!replyClass) return false;
  const HWND reply = CreateWindowExW(0, L"HubTestRequestReply", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                     GetModuleHandleW(nullptr), nullptr);
  if (!reply) return false;
  std::wstring received;
  SetWindowLongPtrW(reply, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&received));
  COPYDATASTRUCT data = {kind, static_cast<DWORD>(payload.size() * sizeof(wchar_t)),
                         const_cast<wchar_t*>(payload.data())};
  const bool sent = zephtest::SendAndWait(target, WM_COPYDATA, reinterpret_cast<WPARAM>(reply),
                                          reinterpret_cast<LPARAM>(&data), timeoutMs) == TRUE;
  DestroyWindow(reply);
  answer = received;
  return sent;
}

}  // namespace hubtest
