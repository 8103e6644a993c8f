// What the fake automation server reads of its class's registry key, shared
// by the server (zephfakecom.dll) and the tests that register it.
#pragma once

namespace zephfake {

// Under HKEY_CLASSES_ROOT "CLSID\{class id}".
inline constexpr wchar_t kConfigKey[] = L"ZephFake";
inline constexpr wchar_t kName[] = L"Name";                  // REG_SZ: the class's name in the log
inline constexpr wchar_t kLog[] = L"Log";                    // REG_SZ: the log file, one line a call
inline constexpr wchar_t kAnswer[] = L"Answer";              // REG_SZ: AuthenticationCode; missing: the read fails
inline constexpr wchar_t kInterfaces[] = L"Interfaces";      // REG_MULTI_SZ: ids answered; missing: all served
inline constexpr wchar_t kCreateResult[] = L"CreateResult";  // REG_DWORD: creation fails with it
inline constexpr wchar_t kAppPath[] = L"AppPath";            // REG_SZ; missing: AppPath fails
inline constexpr wchar_t kFriendlyName[] = L"FriendlyName";  // REG_SZ; missing: FriendlyName fails
inline constexpr wchar_t kViewValue[] = L"ViewValue";        // REG_DWORD: the first ViewValue
// The media library and presets (IVelmarisMediaLibrary, IVelmarisMediaPresets):
// the library's entries, one "<directory>|<tag>|<name>" each (a line of a
// directory alone: a directory without entries), in directory order;
// "FailCalls" (below) names members or whole logged calls ("get_EntryTag 0
// 1") that answer E_FAIL. GetPlaylist writes "PlaylistContent" to its
// second text, its first text and ".asx" (missing: it fails) and hands
// back "PlaylistHint" as its second text when that is set; PlaylistTitle
// answers "PlaylistTitle" (missing: it fails).
inline constexpr wchar_t kLibrary[] = L"Library";                  // REG_MULTI_SZ
inline constexpr wchar_t kPlaylistContent[] = L"PlaylistContent";  // REG_SZ
inline constexpr wchar_t kPlaylistHint[] = L"PlaylistHint";        // REG_SZ
inline constexpr wchar_t kPlaylistTitle[] = L"PlaylistTitle";      // REG_SZ
// A scripted dispatch object instead of the media server's interfaces:
// "NotesSession", "NotesUIWorkspace" or "PerfectScript".
inline constexpr wchar_t kKind[] = L"Kind";                  // REG_SZ
inline constexpr wchar_t kFailCalls[] = L"FailCalls";        // REG_MULTI_SZ: members (names or ids) that fail
inline constexpr wchar_t kDocument[] = L"Document";          // REG_DWORD: 0 none, 1 read, 2 edited
inline constexpr wchar_t kLogReferences[] = L"LogReferences";  // REG_DWORD: non-zero logs AddRef and Release
// The "Kind" of an audio endpoint enumerator: one default playback device
// named by "FriendlyName" (missing: "Fake Speakers"), listed "Endpoints"
// times in either flow (REG_DWORD; missing: 1; 0: no default device).
inline constexpr wchar_t kAudioKind[] = L"AudioEndpoints";
inline constexpr wchar_t kEndpoints[] = L"Endpoints";
// The "Kind" of the camera launcher's camera object.
inline constexpr wchar_t kCameraKind[] = L"Camera";

}  // namespace zephfake
