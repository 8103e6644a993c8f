// A scripted stand-in for the media player's control, served in-process
// under the player control's class id while a test registers it
// (FakePlayerRegistration). The test scripts play lists, their items and
// attributes, the play state, shuffle and failures, and reads back every
// call the control received, one line each, for example:
//   Control.SetClientSite(site)   Remote.GetServiceType=Remote
//   Player.get_currentPlaylist    Playlist(0).get_attributeName(1)
//   Media(0,2).getItemInfo(Title) Controls.play
// A failure set for a call's line makes that call answer the code.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "RegTree.h"

#ifdef FAKEPLAYER_BUILD
#define FAKEPLAYER_API extern "C" __declspec(dllexport)
#else
#define FAKEPLAYER_API extern "C" __declspec(dllimport)
#endif

// Forgets the script, the log and the failures.
FAKEPLAYER_API void FakePlayerReset();
// A play list; name null: it has none (get_name answers no text). Only
// play lists in the library are listed by the play-list collection.
FAKEPLAYER_API int FakePlayerAddPlaylist(const wchar_t* name, bool inLibrary);
// Attributes in order; value null: present with no value.
FAKEPLAYER_API void FakePlayerPlaylistAttribute(int playlist, const wchar_t* name, const wchar_t* value);
FAKEPLAYER_API int FakePlayerAddItem(int playlist, const wchar_t* name, double durationSeconds);
FAKEPLAYER_API void FakePlayerItemAttribute(int playlist, int item, const wchar_t* name, const wchar_t* value);
// The current play list and the item playing in it (-1: none).
FAKEPLAYER_API void FakePlayerSetCurrent(int playlist, int item);
FAKEPLAYER_API int FakePlayerCurrentPlaylist();
FAKEPLAYER_API void FakePlayerSetState(long playState, double positionSeconds);
FAKEPLAYER_API void FakePlayerSetShuffle(bool on);
FAKEPLAYER_API bool FakePlayerShuffle();
// The call whose log line is exactly `call` answers `result` from now on.
FAKEPLAYER_API void FakePlayerFail(const wchar_t* call, HRESULT result);
// The log, one call a line ending in "\n"; copies up to size - 1
// characters and answers the length of the whole log.
FAKEPLAYER_API int FakePlayerLog(wchar_t* buffer, int size);
FAKEPLAYER_API void FakePlayerClearLog();
// Objects of the fake that are still referenced.
FAKEPLAYER_API long FakePlayerLiveObjects();

namespace fakeplayer {

inline constexpr wchar_t kControlClsid[] = L"{6BF52A52-394A-11d3-B153-00C04F79FAA6}";

inline std::vector<std::wstring> Calls() {
  int n = FakePlayerLog(nullptr, 0);
  std::wstring text(n + 1, L'\0');
  FakePlayerLog(text.data(), n + 1);
  text.resize(n);
  std::vector<std::wstring> lines;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find(L'\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Registers the fake under the player control's class id in
// HKEY_CLASSES_ROOT for the object's life, and puts back what was there.
class FakePlayerRegistration {
 public:
  FakePlayerRegistration();
  ~FakePlayerRegistration();
  FakePlayerRegistration(const FakePlayerRegistration&) = delete;
  FakePlayerRegistration& operator=(const FakePlayerRegistration&) = delete;
  bool Ok() const { return ok_; }

 private:
  zephtest::RegKeyTreeGuard saved_;
  bool ok_ = false;
};

}  // namespace fakeplayer
