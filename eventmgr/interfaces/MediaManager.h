// The media manager as its holders outside the event manager reach it: the
// music-list presets of the devices that have a music-list feature, the
// installed players behind them, and the set-playlist notification that
// announces changed presets. Holders use only IMediaManager's table.
#pragma once

#include <windows.h>

#include <vector>

#include "HostInterfaces.h"

namespace orn {

class IDevice;

// One preset.
struct MusicListEntry {
  CStdStr<wchar_t> genre;  // library directory of an automation-server player; empty for others
  CStdStr<wchar_t> name;   // shown to the user
  CStdStr<wchar_t> tag;    // what the player needs to start it
  LONG id = -1;            // -1: not assigned
};

using MusicList = std::vector<MusicListEntry>;

// What a display-keyboard library knows of the playing list; the manager
// reads these three fields.
struct MediaState {
  CStdStr<wchar_t> listName;
  bool radio = false;     // a radio list: playerIndex is in the radio-player list
  LONG playerIndex = -1;  // negative: unknown
};

class IMediaManager {
 public:
  virtual bool SaveAll() = 0;
  virtual bool RevertAll() = 0;
  virtual bool SetRadioPlayer(IDevice* device, const CStdStr<wchar_t>& name) = 0;
  virtual bool GetRadioPlayer(IDevice* device, CStdStr<wchar_t>& out, bool saved) = 0;
  virtual bool SetPlaylistPlayer(IDevice* device, const CStdStr<wchar_t>& name) = 0;
  virtual bool GetPlaylistPlayer(IDevice* device, CStdStr<wchar_t>& out, bool saved) = 0;
  virtual bool GetPlaylists(IDevice* device, MusicList& out, bool saved) = 0;
  virtual bool SetPlaylists(IDevice* device, const MusicList& list) = 0;
  virtual bool GetRadioLists(IDevice* device, MusicList& out, bool saved) = 0;
  virtual bool SetRadioLists(IDevice* device, const MusicList& list) = 0;
  virtual bool FetchPlayerPlaylists(IDevice* device, MusicList& out) = 0;
  virtual bool FetchPlayerRadioLists(IDevice* device, MusicList& out) = 0;
  virtual ULONGLONG GetPlaylistPlayerCount() = 0;
  virtual int FindPlaylistPlayer(const CStdStr<wchar_t>& displayName) = 0;
  virtual int FindRadioPlayer(const CStdStr<wchar_t>& displayName) = 0;
  virtual int FindPlaylistPlayerByProgram(const CStdStr<wchar_t>& program) = 0;
  virtual int FindRadioPlayerByProgram(const CStdStr<wchar_t>& program) = 0;
  virtual CStdStr<wchar_t> GetPlaylistPlayerName(CStdStr<wchar_t>& out, int position) = 0;
  virtual ULONGLONG GetRadioPlayerCount() = 0;
  virtual CStdStr<wchar_t> GetRadioPlayerName(CStdStr<wchar_t>& out, int position) = 0;
  virtual bool AlwaysTrue() = 0;
  virtual int GetMaxMusicList(IDevice* device) = 0;
  virtual bool SetMaxMusicList(IDevice* device, int max) = 0;
  virtual bool InitializeDefaults(IDevice* device, bool reset) = 0;
  virtual bool PlayPlaylist(IDevice* device, int id) = 0;
  virtual bool PlayRadio(IDevice* device, int id) = 0;
  virtual bool IsUnknownList(IDevice* device, const MediaState& state) = 0;
  virtual bool IsPresetPlayer(IDevice* device, const MediaState& state) = 0;
  virtual bool AddCurrentListToPresets(IDevice* device, const MediaState& state) = 0;
  virtual ~IMediaManager() = default;
  // Sends the set-playlist notification again for the device's saved
  // presets (a display that missed it before its menus could take the
  // identifiers asks for it) and keeps the identifiers written into them;
  // false when the device has no presets yet.
  virtual bool AnnouncePresets(IDevice*) { return false; }
};

// Kind 11: a device's presets changed. The lists are the sender's: a
// subscriber copies what it keeps before it returns.
class cSetPlaylistNotification : public cEventNotification {
 public:
  static constexpr LONG kKind = 11;
  cSetPlaylistNotification(IDevice* device, MusicList* playlists, MusicList* radioLists, LONG fromCapture)
      : cEventNotification(kKind, CStdStr<wchar_t>()),
        m_device(device),
        m_playlists(playlists),
        m_radioLists(radioLists),
        m_fromCapture(fromCapture) {}

  IDevice* m_device;
  // The manager's own lists (or none): a display writes the identifier of
  // each entry's menu item into the entry.
  MusicList* m_playlists;
  MusicList* m_radioLists;
  LONG m_fromCapture;             // 1: sent by a capture
};

}  // namespace orn
