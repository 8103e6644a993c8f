// The media applications the server drives and the process-wide state that
// every server object in the process shares.
#pragma once

#include <windows.h>

#include <mutex>
#include <string>

namespace velmariscomwmp9 {

// One copy per process, shared by all server objects; the mutex guards the
// texts, which objects on other threads may replace.
struct ProcessState {
  std::mutex lock;
  bool hasActiveApp = false;
  std::wstring activeApp;  // lower case
  bool mediaCenter = false;
  bool launched = false;
  bool mediaInfoConnected = false;
  bool hasPresetTitle = false;
  std::wstring presetTitle;
  std::wstring entryName;
  std::wstring lastPlaylistName, lastTag;
  bool playerUsable = false;
  std::wstring mediaCenterFolder;
};

ProcessState& State();

inline constexpr wchar_t kPlayerWindowClass[] = L"WMPlayerApp";
inline constexpr wchar_t kMediaCenterWindowClass[] = L"eHome Render Window";

bool MediaCenterMode();
// Whether the active application's main window is there.
bool ApplicationWindowExists();
bool PlayerWindowExists();

// The player's path, when it is installed in version 9 or later.
bool PlayerPath(std::wstring& path);
// Whether a link to the player can be tried: checked until it succeeds
// once in the process (which also registers the control-host window class).
bool PlayerUsable();
// The Media Center command's program; false when not registered.
bool MediaCenterPath(std::wstring& path);

// Starts the active application through the shell; the shell's failure
// is answered and leaves "launched" off.
HRESULT LaunchApplication();

// Brings the Media Center to the front before playing (Media Center mode,
// not launched by us): relaunches it when another window is in front,
// sends Ctrl+M and, with `wait`, gives it time to switch.
void MediaCenterBringUp(bool wait);

// The decimal number at the start of a text (0 when none).
long LeadingNumber(const wchar_t* text, size_t maxDigits);

}  // namespace velmariscomwmp9
