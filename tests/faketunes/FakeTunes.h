// The fake music-player server (testbin/zephfaketunes.exe) seen from a
// test. It serves the player's application class as a local server and
// answers by member name what the media back-end calls, scripted from HKCU
// "Software\ZephTest\FakeTunes" (read at every call):
//   Playlists  REG_MULTI_SZ  "<name>|<tracks>", the library's play lists in
//                            order (Item counts from 1)
//   Current    REG_DWORD     the playing list's position from 0 (missing or
//                            0xFFFFFFFF: none)
//   FailCalls  REG_MULTI_SZ  members, or "<member> <n>" for the n-th play
//                            list's (from 1), that answer E_FAIL
//   CreateFails REG_DWORD    non-zero: new application objects are refused
//   Log        REG_SZ        the file that gets a line per call:
//                            "<object> <member>[ <argument>]", objects named
//                            App, Source, Playlists, Playlist <n>, Tracks <n>,
//                            Track <n>, Window; SelectedPlaylist logs its
//                            argument's type and play list ("VT9 Playlist 2")
// While it runs it shows a top-level window of class "iTunes", and its
// message-only window of class "ZephFakeTunesControl" takes
// kFakeTunesWindowMessage (wParam 0 removes the "iTunes" window, 1 makes it
// again; answered once done) and WM_CLOSE (it revokes its class and ends).
// Started with the log file's path as its one argument it is ready when the
// log holds the line "ready".
#pragma once

#include <windows.h>

inline constexpr wchar_t kFakeTunesKey[] = L"Software\\ZephTest\\FakeTunes";
inline constexpr wchar_t kFakeTunesControlClass[] = L"ZephFakeTunesControl";
inline constexpr UINT kFakeTunesWindowMessage = WM_APP + 0x51;
