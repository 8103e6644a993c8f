// The media manager: one per process, made on the event manager's first
// GetMediaManager and released with it. It keeps each music-list device's
// presets (a working half the settings page edits and a saved half last
// written to the device's parameters), the installed players, and
// announces changed presets as notification 11.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "MediaManager.h"
#include "MediaPlayers.h"
#include "SettingsInterface.h"

namespace orn {

struct MediaDeviceRecord {
  CStdStr<wchar_t> radioPlayerName;
  LONG radioPlayerIndex = -1;
  CStdStr<wchar_t> playlistPlayerName;
  LONG playlistPlayerIndex = -1;
  std::vector<MusicList> playlists;   // one per playlist player
  std::vector<MusicList> radioLists;  // one per radio player
  CStdStr<wchar_t> savedRadioPlayerName;
  LONG savedRadioPlayerIndex = -1;
  CStdStr<wchar_t> savedPlaylistPlayerName;
  LONG savedPlaylistPlayerIndex = -1;
  std::vector<MusicList> savedPlaylists;
  std::vector<MusicList> savedRadioLists;
  bool initialized = false;
  LONG maxMusicList = 0;
  bool lastCheckAnswer = false;
  CStdStr<wchar_t> lastCheckedListName;
  // The defaults came back empty while the server directory knew no
  // server yet: the next use asks the players again.
  bool defaultsPending = false;
};

// The roaming application-data folder followed by "Tarvello\Velmaris\",
// the two folders made when missing; empty without an application-data
// folder.
CStdStr<wchar_t> MakeUserDataFolder();

class CMediaManager : public IMediaManager {
 public:
  // The four players of the system.
  CMediaManager();
  // The test seam: these playlist players (not owned) in this order, and
  // whether the server directory is taken as loaded.
  CMediaManager(std::vector<CMediaPlayer*> playlistPlayers, std::function<bool()> serversKnown);
  ~CMediaManager() override;
  CMediaManager(const CMediaManager&) = delete;
  CMediaManager& operator=(const CMediaManager&) = delete;

  static CMediaManager* GetMediaManagerSingleton();
  static void ReleaseMediaManagerSingleton();

  bool SaveAll() override;
  bool RevertAll() override;
  bool SetRadioPlayer(IDevice* device, const CStdStr<wchar_t>& name) override;
  bool GetRadioPlayer(IDevice* device, CStdStr<wchar_t>& out, bool saved) override;
  bool SetPlaylistPlayer(IDevice* device, const CStdStr<wchar_t>& name) override;
  bool GetPlaylistPlayer(IDevice* device, CStdStr<wchar_t>& out, bool saved) override;
  bool GetPlaylists(IDevice* device, MusicList& out, bool saved) override;
  bool SetPlaylists(IDevice* device, const MusicList& list) override;
  bool GetRadioLists(IDevice* device, MusicList& out, bool saved) override;
  bool SetRadioLists(IDevice* device, const MusicList& list) override;
  bool FetchPlayerPlaylists(IDevice* device, MusicList& out) override;
  bool FetchPlayerRadioLists(IDevice* device, MusicList& out) override;
  ULONGLONG GetPlaylistPlayerCount() override { return m_playlistPlayers.size(); }
  int FindPlaylistPlayer(const CStdStr<wchar_t>& displayName) override;
  int FindRadioPlayer(const CStdStr<wchar_t>& displayName) override;
  int FindPlaylistPlayerByProgram(const CStdStr<wchar_t>& program) override;
  int FindRadioPlayerByProgram(const CStdStr<wchar_t>& program) override;
  CStdStr<wchar_t> GetPlaylistPlayerName(CStdStr<wchar_t>& out, int position) override;
  ULONGLONG GetRadioPlayerCount() override { return m_radioPlayers.size(); }
  CStdStr<wchar_t> GetRadioPlayerName(CStdStr<wchar_t>& out, int position) override;
  bool AlwaysTrue() override { return true; }
  int GetMaxMusicList(IDevice* device) override;
  bool SetMaxMusicList(IDevice* device, int max) override;
  bool InitializeDefaults(IDevice* device, bool reset) override;
  bool PlayPlaylist(IDevice* device, int id) override;
  bool PlayRadio(IDevice* device, int id) override;
  bool IsUnknownList(IDevice* device, const MediaState& state) override;
  bool IsPresetPlayer(IDevice* device, const MediaState& state) override;
  bool AddCurrentListToPresets(IDevice* device, const MediaState& state) override;
  bool AnnouncePresets(IDevice* device) override;

  MediaDeviceRecord* GetDeviceRecord(IDevice* device, bool reset);
  bool SaveDevice(IDevice* device);
  bool SendSetPlaylistNotification(IDevice* device, MusicList* playlists, MusicList* radioLists,
                                   LONG fromCapture);
  // Deletes the device's play-list files that no saved preset names.
  static void CleanUpPlaylistFiles(IDevice* device);
  // The roaming application-data folder and "Tarvello\Velmaris\", made
  // when missing; computed once per process.
  static CStdStr<wchar_t> GetUserDataFolder();
  static int ListsDiffer(const MusicList& a, const MusicList& b);

  // Where a capture finds the settings interface (the main window's
  // ShowSettings(false)); none by default.
  void SetSettingsSource(std::function<IORNUI*()> source) { m_settingsSource = std::move(source); }
  const std::vector<MediaDeviceRecord*>& Records() const { return m_records; }

 private:
  struct Half;
  bool SetPlayer(IDevice* device, const CStdStr<wchar_t>& name, bool radio);
  bool GetPlayer(IDevice* device, CStdStr<wchar_t>& out, bool saved, bool radio);
  bool GetListsOf(IDevice* device, MusicList& out, bool saved, bool radio);
  bool SetListsOf(IDevice* device, const MusicList& list, bool radio);
  bool PlayPreset(IDevice* device, int id, bool radio);
  void WriteLists(IDevice* device, const std::vector<CMediaPlayer*>& players, const std::vector<MusicList>& lists,
                  const std::vector<MusicList>& saved, size_t only, bool all, const wchar_t* sizeName,
                  const wchar_t* entryName);

  std::vector<CMediaPlayer*> m_playlistPlayers;
  std::vector<CMediaPlayer*> m_radioPlayers;  // nothing enters it
  std::unique_ptr<CCOMMediaPlayer> m_wmp, m_mediaCenter;
  std::unique_ptr<CWinAmpPlayer> m_winamp;
  std::unique_ptr<CiTunesPlayer> m_itunes;
  std::vector<MediaDeviceRecord*> m_records;
  IEventMgr* m_eventMgr = nullptr;  // from the first device that asks
  std::function<bool()> m_serversKnown;
  std::function<IORNUI*()> m_settingsSource;
};

}  // namespace orn
