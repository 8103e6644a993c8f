// The media manager: device records, the presets' commit and roll-back,
// fetching, playing and capturing through the player back-ends, and the
// captured play-list files.
#include "MediaMgr.h"

#include <shlobj.h>

#include <algorithm>

#include "VerInfo.h"

namespace orn {

namespace {

using Text = CStdStr<wchar_t>;

// The shared instance exists from the first GetMediaManagerSingleton to the matching last
// ReleaseMediaManagerSingleton, and s_references counts the callers that still hold it.
CMediaManager* s_instance = nullptr;
LONG s_references = 0;
// Positions of the two automation-server players in the playlist-player
// list, set while a record is loaded; the play-list files keep their tags.
int s_wmpListIndex = -1;
int s_mediaCenterListIndex = -1;

// Case ignored by the locale's lower-case mapping.
Text Lowered(Text text) {
  // The text is taken by value, so the caller's string keeps its case while the copy is lowered in
  // place.
  if (!text.empty()) CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
  return text;
}
bool SameNoCase(const Text& a, const Text& b) { return Lowered(a) == Lowered(b); }

// The player's part of the parameter names: its program without ".exe".
Text Stem(const CMediaPlayer* player) {
  // The name must end in a four-character extension, since four characters are cut unseen:
  // "wmplayer.exe" has 12, so the left 8 remain and give "wmplayer".
  const Text program = player->GetProgramName();
  return program.Left(program.GetLength() - 4);
}

// Loading and WriteLists both build their keys here, so stored presets are found again only while
// this format stays the same. For wmplayer.exe, kind "playlist", n 1 and field "name" the key is
// "wmplayer_playlist_1_name"; n counts from 1.
Text ParamName(const CMediaPlayer* player, const wchar_t* kind, int n, const wchar_t* field) {
  Text name;
  name.Format(L"%s_%s_%d_%s", Stem(player).c_str(), kind, n, field);
  return name;
}

// An index of -1 stands for "no player" throughout the records, and this test turns it away before
// it can be used as a subscript.
bool Addresses(LONG index, size_t count) { return index >= 0 && static_cast<size_t>(index) < count; }

// Saved half := working half.
void KeepWorkingHalf(MediaDeviceRecord& record) {
  record.savedRadioPlayerName = record.radioPlayerName;
  record.savedRadioPlayerIndex = record.radioPlayerIndex;
  record.savedPlaylistPlayerName = record.playlistPlayerName;
  record.savedPlaylistPlayerIndex = record.playlistPlayerIndex;
  record.savedPlaylists = record.playlists;
  record.savedRadioLists = record.radioLists;
}

// The default value of the first of the two keys that opens, into a
// 1024-byte buffer.
bool ReadDefaultValue(const wchar_t* key, const wchar_t* wowKey, Text& out) {
  // The second key is tried only when the first cannot be opened, not when the first opens but has
  // no default value.
  HKEY opened = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &opened) != ERROR_SUCCESS &&
      RegOpenKeyExW(HKEY_LOCAL_MACHINE, wowKey, 0, KEY_READ, &opened) != ERROR_SUCCESS)
    return false;
  wchar_t buffer[512] = {};
  // One wide character is held back from the size, so 1022 of the 1024 bytes can be filled. The
  // zeroed buffer then ends the text even if the stored value lacks its terminator; a longer value
  // makes the query fail and the function return false.
  DWORD size = sizeof buffer - sizeof(wchar_t), type = 0;
  const bool read = RegQueryValueExW(opened, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) ==
                    ERROR_SUCCESS;
  RegCloseKey(opened);
  if (read) out = buffer;
  return read;
}

// Finds the program through its App Paths entry and reads the version from the file itself: major
// version 8 is refused, 9 and 12 pass.
bool WindowsMediaPlayer9Installed() {
  Text path;
  if (!ReadDefaultValue(L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\wmplayer.exe",
                        L"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\App Paths\\wmplayer.exe", path))
    return false;
  wchar_t expanded[512] = {};
  // The registered path may contain environment variables. If expansion fails or gives nothing,
  // the path is used as it was read.
  if (ExpandEnvironmentStringsW(path.c_str(), expanded, 512) && expanded[0]) path = expanded;
  CVerInfo info(path.c_str());
  CVerNum version;
  return info.GetFileVersionNum(version) && version.GetMajor() >= 9;
}

// Only the presence of the open command matters; its text is read and dropped.
bool MediaCenterInstalled() {
  Text command;
  return ReadDefaultValue(L"SOFTWARE\\Classes\\Applications\\ehshell.exe\\shell\\open\\command",
                          L"SOFTWARE\\Wow6432Node\\Classes\\Applications\\ehshell.exe\\shell\\open\\command", command);
}

}  // namespace

// The order of the push_backs fixes the positions that serve as player indices in the records.
// With only Winamp and Windows Media Player installed, they get 0 and 1. The lists hold plain
// pointers, while the unique_ptr members own the players.
CMediaManager::CMediaManager()
    : m_wmp(new CCOMMediaPlayer),
      m_mediaCenter(new CCOMMediaPlayer),
      m_winamp(new CWinAmpPlayer),
      m_itunes(new CiTunesPlayer) {
  m_wmp->Init(L"wmplayer.exe", L"Windows Media Player");
  m_mediaCenter->Init(L"ehshell.exe", L"Microsoft Media Center");
  if (m_winamp->IsInstalled()) m_playlistPlayers.push_back(m_winamp.get());
  if (m_itunes->IsInstalled()) m_playlistPlayers.push_back(m_itunes.get());
  if (WindowsMediaPlayer9Installed()) m_playlistPlayers.push_back(m_wmp.get());
  if (MediaCenterInstalled()) m_playlistPlayers.push_back(m_mediaCenter.get());
  // m_wmp is created whether or not its program is installed, so this question can be asked even
  // when it is not in the playlist-player list.
  m_serversKnown = [this] { return m_wmp->ServersKnown(); };
}

// The owning player members stay null here, so the passed players must outlive the manager.
CMediaManager::CMediaManager(std::vector<CMediaPlayer*> playlistPlayers, std::function<bool()> serversKnown)
    : m_playlistPlayers(std::move(playlistPlayers)), m_serversKnown(std::move(serversKnown)) {}

// The manager owns the records; the devices' state blocks hold plain pointers to the same objects.
CMediaManager::~CMediaManager() {
  for (MediaDeviceRecord* record : m_records) delete record;
  m_records.clear();
  m_playlistPlayers.clear();
  m_radioPlayers.clear();
}

CMediaManager* CMediaManager::GetMediaManagerSingleton() {
  ++s_references;
  if (!s_instance) s_instance = new CMediaManager;
  return s_instance;
}

void CMediaManager::ReleaseMediaManagerSingleton() {
  // A release without a matching get is ignored, so the count cannot fall below zero.
  if (s_references <= 0) return;
  if (--s_references == 0) {
    delete s_instance;
    s_instance = nullptr;
  }
}

// Nearly every method reaches a device's record through here. The first call for a device creates
// the record, loads it from the parameters and hangs it on the device's state block; later calls
// return the same one. A reset deletes the old record, so a pointer obtained earlier must not be
// used after it.
MediaDeviceRecord* CMediaManager::GetDeviceRecord(IDevice* device, bool reset) {
  if (!device) return nullptr;
  if (!m_eventMgr && !(m_eventMgr = device->GetEventMgr())) return nullptr;
  void** block = device->GetStateBlock();
  if (!block) return nullptr;
  if (auto* held = static_cast<MediaDeviceRecord*>(*block)) {
    if (!reset) {
      if (held->defaultsPending) {
        // Cleared before the call because InitializeDefaults comes back into this function. With
        // the flag still set, the two would call each other without end.
        held->defaultsPending = false;
        InitializeDefaults(device, false);
      }
      return held;
    }
    // The pointer leaves m_records before the delete, so RevertAll and the destructor never meet a
    // freed record.
    m_records.erase(std::remove(m_records.begin(), m_records.end(), held), m_records.end());
    delete held;
    *block = nullptr;
  }
  // The record goes into the state block before it is filled. SetRadioPlayer, SetPlaylistPlayer
  // and InitializeDefaults below call GetDeviceRecord again and must find this record rather than
  // start a second one.
  auto* record = new MediaDeviceRecord;
  *block = record;
  m_records.push_back(record);

  int max = 0;
  device->GetParamInt(L"MaxMusicList", max);
  // A negative limit becomes 9; zero is kept and lets no stored entry load.
  record->maxMusicList = max < 0 ? 9 : max;

  // Appends one list per player, in player order. A player without stored entries still gets an
  // empty list, because lists[i] must belong to players[i] everywhere else.
  auto load = [&](const std::vector<CMediaPlayer*>& players, const wchar_t* sizeName, const wchar_t* kind,
                  std::vector<MusicList>& into, bool noteIndices) {
    for (size_t i = 0; i < players.size(); ++i) {
      CMediaPlayer* player = players[i];
      if (noteIndices) {
        if (SameNoCase(player->GetProgramName(), L"wmplayer.exe")) s_wmpListIndex = static_cast<int>(i);
        if (SameNoCase(player->GetProgramName(), L"ehshell.exe")) s_mediaCenterListIndex = static_cast<int>(i);
      }
      int count = 0;
      // On a reset the count stays 0, so stored presets are left unread and the lists start empty.
      if (!reset) device->GetParamInt(Stem(player) + sizeName, count);
      // With 12 stored entries and a limit of 9, only the first 9 are loaded.
      count = std::min(count, static_cast<int>(record->maxMusicList));
      MusicList list;
      for (int n = 1; n <= count; ++n) {
        MusicListEntry entry;
        device->GetParam(ParamName(player, kind, n, L"name"), entry.name);
        device->GetParam(ParamName(player, kind, n, L"tag"), entry.tag);
        device->GetParam(ParamName(player, kind, n, L"genre"), entry.genre);
        int id = 0;
        device->GetParamInt(ParamName(player, kind, n, L"id"), id);
        entry.id = id;
        list.push_back(entry);
      }
      into.push_back(list);
    }
  };
  load(m_playlistPlayers, L"_PlaylistsSize", L"playlist", record->playlists, true);
  load(m_radioPlayers, L"_RadiolistsSize", L"radio", record->radioLists, false);

  bool initialized = false;
  device->GetParamBool(L"PlaylistsInitialized", initialized);
  record->initialized = initialized;
  // The parameters hold a player's program name, while the record holds its display name, so the
  // stored program is looked up among the installed players first. If it is no longer among them,
  // the name stays empty and the index -1.
  if (initialized) {
    Text program;
    device->GetParam(L"RadioPlayer", program);
    for (CMediaPlayer* player : m_radioPlayers)
      if (SameNoCase(player->GetProgramName(), program)) {
        SetRadioPlayer(device, player->GetDisplayName());
        break;
      }
    program.Empty();
    device->GetParam(L"PlaylistPlayer", program);
    for (CMediaPlayer* player : m_playlistPlayers)
      if (SameNoCase(player->GetProgramName(), program)) {
        SetPlaylistPlayer(device, player->GetDisplayName());
        break;
      }
    // What was just loaded is by definition what is stored, so the saved half starts equal to the
    // working half.
    KeepWorkingHalf(*record);
  } else {
    InitializeDefaults(device, false);
  }
  return record;
}

// Chooses a player and its first presets for a device that has none, or anew on a reset. Reset
// replaces the whole record, so the lists filled below start out empty. The result goes through
// the working half and SaveDevice, like an edit made by the user.
bool CMediaManager::InitializeDefaults(IDevice* device, bool reset) {
  MediaDeviceRecord* record = GetDeviceRecord(device, reset);
  if (!record) return false;
  record->radioPlayerName.Empty();
  record->playlistPlayerName.Empty();
  record->savedRadioPlayerName.Empty();
  record->savedPlaylistPlayerName.Empty();
  record->radioPlayerIndex = record->playlistPlayerIndex = -1;
  // With the saved index at -1, any player chosen below counts as a change in SaveDevice, so the
  // first presets are announced.
  record->savedRadioPlayerIndex = record->savedPlaylistPlayerIndex = -1;
  record->savedPlaylists = record->playlists;
  record->savedRadioLists = record->radioLists;
  if (reset || !record->initialized) {
    MusicList list;
    if (!m_playlistPlayers.empty()) {
      Text candidate;
      // The first player that returns lists wins. If none does, candidate holds the last display
      // name read: with two named players and no lists, the second is chosen with an empty list.
      for (CMediaPlayer* player : m_playlistPlayers) {
        candidate = player->GetDisplayName();
        if (candidate.IsEmpty()) continue;
        player->GetListsLimited(list, record->maxMusicList, 1);
        if (!list.empty()) break;
      }
      // The player has to be set first, because SetPlaylists stores into the list that the working
      // player index addresses.
      SetPlaylistPlayer(device, candidate);
      SetPlaylists(device, list);
    }
    Text radio;
    GetRadioPlayerName(radio, 0);
    if (!radio.IsEmpty()) {
      SetRadioPlayer(device, radio);
      SetRadioLists(device, MusicList());
    }
    // Asked while the server directory still knew no server, an empty
    // answer says nothing of the players: keep asking on later uses.
    if (list.empty() && m_serversKnown && !m_serversKnown()) {
      // Leaving before SaveDevice means that nothing is written or announced yet. On a record not
      // yet initialized that flag stays false, so the retry from GetDeviceRecord enters this
      // branch again.
      record->defaultsPending = true;
      return true;
    }
    SaveDevice(device);
  }
  return true;
}

// Zero means equal. Only length, order and ids are compared, not names or tags. Sizes 5 and 3 give
// 2, and sizes 3 and 5 give -2. An entry in the first list with a negative id makes the lists
// differ even from an exact copy, so an entry still without an identifier is treated as unsaved.
int CMediaManager::ListsDiffer(const MusicList& a, const MusicList& b) {
  if (a.size() != b.size()) return static_cast<int>(a.size()) - static_cast<int>(b.size());
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].id != b[i].id || a[i].id < 0) return 1;
  return 0;
}

// Stores the lists in the device's parameters. A value of SIZE_MAX for only means no restriction
// to one player, and all skips the comparison with the saved lists. The device must already have a
// record, since the state block is read without a check.
void CMediaManager::WriteLists(IDevice* device, const std::vector<CMediaPlayer*>& players,
                               const std::vector<MusicList>& lists, const std::vector<MusicList>& saved, size_t only,
                               bool all, const wchar_t* sizeName, const wchar_t* kind) {
  MediaDeviceRecord* record = static_cast<MediaDeviceRecord*>(*device->GetStateBlock());
  for (size_t p = 0; p < players.size() && p < lists.size(); ++p) {
    if (only != SIZE_MAX && p != only) continue;
    if (!all && p < saved.size() && ListsDiffer(lists[p], saved[p]) == 0) continue;
    // The cached answer of IsUnknownList was worked out against the old presets, so it is dropped
    // when a list is written.
    record->lastCheckedListName.Empty();
    const MusicList& list = lists[p];
    // When a list shrinks from 5 to 3 entries, the parameters of entries 4 and 5 stay behind, but
    // loading stops at the stored size of 3 and does not read them.
    device->SetParamInt(Stem(players[p]) + sizeName, static_cast<int>(list.size()));
    for (size_t n = 1; n <= list.size(); ++n) {
      const MusicListEntry& entry = list[n - 1];
      device->SetParamText(ParamName(players[p], kind, static_cast<int>(n), L"name"), entry.name.c_str());
      device->SetParamText(ParamName(players[p], kind, static_cast<int>(n), L"genre"), entry.genre.c_str());
      device->SetParamText(ParamName(players[p], kind, static_cast<int>(n), L"tag"), entry.tag.c_str());
      device->SetParamInt(ParamName(players[p], kind, static_cast<int>(n), L"id"), entry.id);
    }
  }
}

// Commits the working half in a fixed order: announce, write the parameters, then copy working to
// saved. The earlier steps compare the two halves, so copying sooner would hide the changes from
// them.
bool CMediaManager::SaveDevice(IDevice* device) {
  MediaDeviceRecord* record = GetDeviceRecord(device, false);
  if (!record) return false;
  // Returns the working list to announce, or null if there is nothing to tell. On a change of
  // player, a filler entry is appended to the saved list: two equal lists of 3 become 3 against 4
  // and so differ, here and again in WriteLists. KeepWorkingHalf later overwrites the saved list
  // and the filler with it.
  auto changed = [&](LONG index, LONG savedIndex, std::vector<MusicList>& working,
                     std::vector<MusicList>& saved) -> MusicList* {
    if (!Addresses(index, saved.size()) || !Addresses(index, working.size())) return nullptr;
    // A change of player always counts as a change.
    if (index != savedIndex) saved[index].push_back(MusicListEntry{});
    if (record->initialized && ListsDiffer(working[index], saved[index]) == 0) return nullptr;
    return &working[index];
  };
  MusicList* playlists =
      changed(record->playlistPlayerIndex, record->savedPlaylistPlayerIndex, record->playlists, record->savedPlaylists);
  MusicList* radioLists =
      changed(record->radioPlayerIndex, record->savedRadioPlayerIndex, record->radioLists, record->savedRadioLists);
  // The notification goes out before the writes because its receiver may put new ids into the
  // lists it is handed, and those ids must reach the parameters.
  SendSetPlaylistNotification(device, playlists, radioLists, 0);
  if (Addresses(record->playlistPlayerIndex, record->savedPlaylists.size()))
    WriteLists(device, m_playlistPlayers, record->playlists, record->savedPlaylists, SIZE_MAX, !record->initialized,
               L"_PlaylistsSize", L"playlist");
  if (Addresses(record->radioPlayerIndex, record->savedRadioLists.size()))
    WriteLists(device, m_radioPlayers, record->radioLists, record->savedRadioLists, SIZE_MAX, !record->initialized,
               L"_RadiolistsSize", L"radio");
  // Set only after both WriteLists calls, which use the old value to decide whether to write all
  // lists or just the changed ones.
  record->initialized = true;
  device->SetParamBool(L"PlaylistsInitialized", true);
  for (CMediaPlayer* player : m_playlistPlayers)
    if (SameNoCase(player->GetDisplayName(), record->playlistPlayerName)) {
      device->SetParamText(L"PlaylistPlayer", player->GetProgramName().c_str());
      break;
    }
  for (CMediaPlayer* player : m_radioPlayers)
    if (SameNoCase(player->GetDisplayName(), record->radioPlayerName)) {
      device->SetParamText(L"RadioPlayer", player->GetProgramName().c_str());
      break;
    }
  KeepWorkingHalf(*record);
  return true;
}

bool CMediaManager::SendSetPlaylistNotification(IDevice* device, MusicList* playlists, MusicList* radioLists,
                                                LONG fromCapture) {
  // Either list may be null, meaning that half has no news; with both null nothing is sent. The
  // lists are passed by pointer, not copied here, so they must stay in place until Notify returns.
  if (!device || (!playlists && !radioLists)) return false;
  if (!m_eventMgr && !(m_eventMgr = device->GetEventMgr())) return false;
  cNotificationManager* notifications = m_eventMgr->GetNotificationManager();
  if (!notifications) return false;
  auto* holder = new cEventNotificationHolder{new cSetPlaylistNotification(device, playlists, radioLists, fromCapture), 1};
  notifications->Notify(&holder);
  ReleaseNotificationHolder(holder);
  return true;
}

bool CMediaManager::SaveAll() {
  // No record can exist before a device has supplied the event manager, so there is nothing to
  // save.
  if (!m_eventMgr) return true;
  for (int i = 0; IDevice* device = m_eventMgr->GetDeviceOfClass(4, i); ++i) {
    void** block = device->GetStateBlock();
    // Devices without a record are passed over; SaveDevice would otherwise create one and give it
    // default presets.
    if (!block || !*block) continue;
    SaveDevice(device);
    // Runs after the save, because the files to keep are judged by the saved half.
    CleanUpPlaylistFiles(device);
  }
  return true;
}

// Undoes edits in memory only; nothing is written or announced, as the saved half is already what
// was last committed.
bool CMediaManager::RevertAll() {
  for (MediaDeviceRecord* record : m_records) {
    record->radioPlayerName = record->savedRadioPlayerName;
    record->radioPlayerIndex = record->savedRadioPlayerIndex;
    record->playlistPlayerName = record->savedPlaylistPlayerName;
    record->playlistPlayerIndex = record->savedPlaylistPlayerIndex;
    record->playlists = record->savedPlaylists;
    record->radioLists = record->savedRadioLists;
  }
  return true;
}

// The radio and the playlist halves of a record, chosen by the flag.
struct CMediaManager::Half {
  // The members are references into the record, so assigning through a Half changes the record
  // itself, and a Half must not be used after its record is deleted.
  Half(MediaDeviceRecord& r, bool radio)
      : name(radio ? r.radioPlayerName : r.playlistPlayerName),
        index(radio ? r.radioPlayerIndex : r.playlistPlayerIndex),
        lists(radio ? r.radioLists : r.playlists),
        savedName(radio ? r.savedRadioPlayerName : r.savedPlaylistPlayerName),
        savedIndex(radio ? r.savedRadioPlayerIndex : r.savedPlaylistPlayerIndex),
        savedLists(radio ? r.savedRadioLists : r.savedPlaylists) {}
  Text& name;
  LONG& index;
  std::vector<MusicList>& lists;
  Text& savedName;
  LONG& savedIndex;
  std::vector<MusicList>& savedLists;
};

// A name that matches no player is still stored, with index -1. The list getters and setters for
// that half then return false until a known player is set.
bool CMediaManager::SetPlayer(IDevice* device, const Text& name, bool radio) {
  MediaDeviceRecord* record = GetDeviceRecord(device, false);
  if (!record) return false;
  Half half(*record, radio);
  half.name = name;
  half.index = radio ? FindRadioPlayer(name) : FindPlaylistPlayer(name);
  return true;
}

bool CMediaManager::GetPlayer(IDevice* device, Text& out, bool saved, bool radio) {
  MediaDeviceRecord* record = GetDeviceRecord(device, false);
  if (!record) return false;
  Half half(*record, radio);
  out = saved ? half.savedName : half.name;
  return true;
}

bool CMediaManager::GetListsOf(IDevice* device, MusicList& out, bool saved, bool radio) {
  MediaDeviceRecord* record = GetDeviceRecord(device, false);
  if (!record) return false;
  Half half(*record, radio);
  const LONG index = saved ? half.savedIndex : half.index;
  const std::vector<MusicList>& lists = saved ? half.savedLists : half.lists;
  // On failure out is left as it was.
  if (!Addresses(index, lists.size())) return false;
  out = lists[index];
  return true;
}

bool CMediaManager::SetListsOf(IDevice* device, const MusicList& list, bool radio) {
  MediaDeviceRecord* record = GetDeviceRecord(device, false);
  if (!record) return false;
  Half half(*record, radio);
  // The list goes to the player currently chosen in the working half, so the player must be set
  // before its list.
  if (!Addresses(half.index, half.lists.size())) return false;
  half.lists[half.index] = list;
  return true;
}

bool CMediaManager::SetRadioPlayer(IDevice* device, const Text& name) { return SetPlayer(device, name, true); }
bool CMediaManager::GetRadioPlayer(IDevice* device, Text& out, bool saved) { return GetPlayer(device, out, saved, true); }
bool CMediaManager::SetPlaylistPlayer(IDevice* device, const Text& name) { return SetPlayer(device, name, false); }
bool CMediaManager::GetPlaylistPlayer(IDevice* device, Text& out, bool saved) {
  return GetPlayer(device, out, saved, false);
}
bool CMediaManager::GetPlaylists(IDevice* device, MusicList& out, bool saved) {
  return GetListsOf(device, out, saved, false);
}
bool CMediaManager::SetPlaylists(IDevice* device, const MusicList& list) { return SetListsOf(device, list, false); }
bool CMediaManager::GetRadioLists(IDevice* device, MusicList& out, bool saved) {
  return GetListsOf(device, out, saved, true);
}
bool CMediaManager::SetRadioLists(IDevice* device, const MusicList& list) { return SetListsOf(device, list, true); }

// Asks the player itself rather than the stored presets, using the working choice so that a player
// just picked but not yet saved can be queried. The output is emptied first, so a failure for want
// of a player leaves no old entries.
bool CMediaManager::FetchPlayerPlaylists(IDevice* device, MusicList& out) {
  out.clear();
  MediaDeviceRecord* record = GetDeviceRecord(device, false);
  if (!record || !Addresses(record->playlistPlayerIndex, m_playlistPlayers.size())) return false;
  return m_playlistPlayers[record->playlistPlayerIndex]->GetLists(out, 1);
}

bool CMediaManager::FetchPlayerRadioLists(IDevice* device, MusicList& out) {
  out.clear();
  MediaDeviceRecord* record = GetDeviceRecord(device, false);
  if (!record || !Addresses(record->radioPlayerIndex, m_radioPlayers.size())) return false;
  return m_radioPlayers[record->radioPlayerIndex]->GetRadioLists(out);
}

namespace {
// The first match wins when two players share a name. Empty text matches nothing, even a player
// whose own name is empty.
int FindIn(const std::vector<CMediaPlayer*>& players, const Text& text, bool byProgram) {
  if (text.IsEmpty()) return -1;
  for (size_t i = 0; i < players.size(); ++i)
    if (SameNoCase(byProgram ? players[i]->GetProgramName() : players[i]->GetDisplayName(), text))
      return static_cast<int>(i);
  return -1;
}
}  // namespace

int CMediaManager::FindPlaylistPlayer(const Text& name) { return FindIn(m_playlistPlayers, name, false); }
int CMediaManager::FindRadioPlayer(const Text& name) { return FindIn(m_radioPlayers, name, false); }
int CMediaManager::FindPlaylistPlayerByProgram(const Text& program) { return FindIn(m_playlistPlayers, program, true); }
int CMediaManager::FindRadioPlayerByProgram(const Text& program) { return FindIn(m_radioPlayers, program, true); }

Text CMediaManager::GetPlaylistPlayerName(Text& out, int position) {
  // A position outside the list gives an empty text, which InitializeDefaults relies on to learn
  // that there is no radio player.
  out = Addresses(position, m_playlistPlayers.size()) ? m_playlistPlayers[position]->GetDisplayName() : Text();
  return out;
}

Text CMediaManager::GetRadioPlayerName(Text& out, int position) {
  out = Addresses(position, m_radioPlayers.size()) ? m_radioPlayers[position]->GetDisplayName() : Text();
  return out;
}

int CMediaManager::GetMaxMusicList(IDevice* device) {
  MediaDeviceRecord* record = GetDeviceRecord(device, false);
  return record ? record->maxMusicList : -1;
}

bool CMediaManager::SetMaxMusicList(IDevice* device, int max) {
  MediaDeviceRecord* record = GetDeviceRecord(device, false);
  if (!record) return false;
  // Changes the limit in the record only: the lists are not shortened here and the device's
  // parameter is not written.
  record->maxMusicList = max;
  return true;
}

// Plays from the saved half, so unsaved edits have no influence. The first entry with the id is
// taken, and nothing is stopped unless that entry and its player both exist.
bool CMediaManager::PlayPreset(IDevice* device, int id, bool radio) {
  MusicList list;
  if (!GetDeviceRecord(device, false) || !GetListsOf(device, list, true, radio)) return false;
  const auto entry = std::find_if(list.begin(), list.end(), [id](const MusicListEntry& e) { return e.id == id; });
  if (entry == list.end()) return false;
  MediaDeviceRecord* record = GetDeviceRecord(device, false);
  const Half own(*record, radio), other(*record, !radio);
  const std::vector<CMediaPlayer*>& players = radio ? m_radioPlayers : m_playlistPlayers;
  const std::vector<CMediaPlayer*>& others = radio ? m_playlistPlayers : m_radioPlayers;
  if (!Addresses(own.savedIndex, players.size())) return false;
  CMediaPlayer* player = players[own.savedIndex];
  // The other kind's player stops first, unless it is the same object.
  if (Addresses(other.savedIndex, others.size()) && others[other.savedIndex] != player) others[other.savedIndex]->Stop();
  return player->Play(*entry);
}

bool CMediaManager::PlayPlaylist(IDevice* device, int id) { return PlayPreset(device, id, false); }
bool CMediaManager::PlayRadio(IDevice* device, int id) { return PlayPreset(device, id, true); }

// True when the playing list is named and is missing from the saved presets of its player. The
// last name and its answer are remembered in the record, so repeated questions about the same list
// skip the search.
bool CMediaManager::IsUnknownList(IDevice* device, const MediaState& state) {
  MediaDeviceRecord* record = GetDeviceRecord(device, false);
  if (!record || state.playerIndex < 0 || state.listName.IsEmpty()) return false;
  const std::vector<MusicList>& lists = state.radio ? record->savedRadioLists : record->savedPlaylists;
  // An index that addresses none of the device's lists says nothing of the
  // playing list: no answer is cached for it.
  if (!Addresses(state.playerIndex, lists.size())) return false;
  if (state.listName == record->lastCheckedListName) return record->lastCheckAnswer;
  record->lastCheckedListName = state.listName;
  // The names "default" and "<default>" count as known in any case, whereas preset names below
  // must match exactly.
  if (SameNoCase(state.listName, L"default") || SameNoCase(state.listName, L"<default>")) {
    record->lastCheckAnswer = false;
    return false;
  }
  const MusicList& list = lists[state.playerIndex];
  for (auto it = list.rbegin(); it != list.rend(); ++it)
    if (it->name == state.listName) {
      record->lastCheckAnswer = false;
      return false;
    }
  record->lastCheckAnswer = true;
  return true;
}

bool CMediaManager::IsPresetPlayer(IDevice* device, const MediaState& state) {
  MediaDeviceRecord* record = GetDeviceRecord(device, false);
  if (!record) return false;
  return state.playerIndex == (state.radio ? record->savedRadioPlayerIndex : record->savedPlaylistPlayerIndex);
}

// Puts the playing list at the front of its player's presets and commits it at once, without
// SaveDevice. Both halves receive it, so a later RevertAll keeps the captured entry.
bool CMediaManager::AddCurrentListToPresets(IDevice* device, const MediaState& state) {
  if (state.playerIndex < 0) return false;
  MediaDeviceRecord* record = GetDeviceRecord(device, false);
  if (!record) return false;
  const std::vector<CMediaPlayer*>& players = state.radio ? m_radioPlayers : m_playlistPlayers;
  std::vector<MusicList>& saved = state.radio ? record->savedRadioLists : record->savedPlaylists;
  std::vector<MusicList>& working = state.radio ? record->radioLists : record->playlists;
  const size_t index = static_cast<size_t>(state.playerIndex);
  if (index >= players.size() || index >= saved.size() || index >= working.size()) return false;
  MusicListEntry entry;
  // The capture comes before any change, so if it fails both halves stay untouched.
  if (!players[index]->CaptureCurrentList(entry, device)) return false;
  entry.genre.Empty();
  // The entry has no identifier yet; -1 makes ListsDiffer report a difference until the
  // notification's receiver assigns one.
  entry.id = -1;
  MusicList& list = saved[index];
  // The newest entry goes first and the surplus drops off the end: with a limit of 9 and 9
  // presets, the tenth after the insert, formerly the ninth, is removed. A negative limit is
  // treated as 0.
  list.insert(list.begin(), entry);
  while (list.size() > static_cast<size_t>(std::max<LONG>(record->maxMusicList, 0))) list.pop_back();
  const LONG savedPlayer = state.radio ? record->savedRadioPlayerIndex : record->savedPlaylistPlayerIndex;
  // The display writes its menu's identifiers into the list: the working
  // half takes them too.
  if (state.playerIndex == savedPlayer)
    SendSetPlaylistNotification(device, state.radio ? nullptr : &list, state.radio ? &list : nullptr, 1);
  // WriteLists below reads the working lists, so this copy must come after the notification and
  // before the write for new ids to be stored.
  working[index] = list;
  if (state.radio)
    WriteLists(device, m_radioPlayers, record->radioLists, {}, index, true, L"_RadiolistsSize", L"radio");
  else
    WriteLists(device, m_playlistPlayers, record->playlists, {}, index, true, L"_PlaylistsSize", L"playlist");
  record->lastCheckAnswer = false;
  record->lastCheckedListName.Empty();
  if (m_eventMgr) m_eventMgr->SaveUserSettings();
  if (m_settingsSource)
    if (IORNUI* settings = m_settingsSource()) settings->ShowMusicListPage(0, 0);
  return true;
}

// Announces the saved presets again, for instance so that the receiver can renew their ids, and
// then stores the result. Unsaved edits in the working half are neither announced nor overwritten.
bool CMediaManager::AnnouncePresets(IDevice* device) {
  // Only presets that exist: a record made here would take the players'
  // defaults behind the user's back.
  void** block = device ? device->GetStateBlock() : nullptr;
  if (!block || !*block) return false;
  auto* record = static_cast<MediaDeviceRecord*>(*block);
  // Bundles what differs between playlists and radio lists. A null list means that this kind has
  // no saved player to announce.
  struct Kind {
    LONG index;
    std::vector<MusicList>& saved;
    std::vector<MusicList>& working;
    const std::vector<CMediaPlayer*>& players;
    const wchar_t *sizeName, *name;
    MusicList* list = nullptr;
    bool unedited = false;
  } kinds[] = {{record->savedPlaylistPlayerIndex, record->savedPlaylists, record->playlists, m_playlistPlayers,
                L"_PlaylistsSize", L"playlist"},
               {record->savedRadioPlayerIndex, record->savedRadioLists, record->radioLists, m_radioPlayers,
                L"_RadiolistsSize", L"radio"}};
  for (Kind& kind : kinds) {
    if (!Addresses(kind.index, kind.saved.size())) continue;
    kind.list = &kind.saved[kind.index];
    // A working list the user is still editing keeps its own entries; its
    // apply announces them.
    const MusicList* working = Addresses(kind.index, kind.working.size()) ? &kind.working[kind.index] : nullptr;
    // Decided before the notification, because its receiver may change the ids in the saved list
    // and an untouched working list would then look edited. All four fields are compared, so a
    // changed name counts as an edit even when the ids agree, which ListsDiffer would not notice.
    kind.unedited = working && working->size() == kind.list->size() &&
                    std::equal(working->begin(), working->end(), kind.list->begin(),
                               [](const MusicListEntry& a, const MusicListEntry& b) {
                                 return a.id == b.id && a.name == b.name && a.tag == b.tag && a.genre == b.genre;
                               });
  }
  if (!SendSetPlaylistNotification(device, kinds[0].list, kinds[1].list, 0)) return false;
  // Runs after the notification so that the ids it brought are copied and stored. An unedited
  // working list takes them too; otherwise the next save would see a difference the user never
  // made.
  for (Kind& kind : kinds) {
    if (!kind.list) continue;
    if (kind.unedited) kind.working[kind.index] = *kind.list;
    WriteLists(device, kind.players, kind.saved, {}, static_cast<size_t>(kind.index), true, kind.sizeName, kind.name);
  }
  if (m_eventMgr) m_eventMgr->SaveUserSettings();
  return true;
}

void CMediaManager::CleanUpPlaylistFiles(IDevice* device) {
  void** block = device ? device->GetStateBlock() : nullptr;
  if (!block || !*block) return;
  const auto* record = static_cast<const MediaDeviceRecord*>(*block);
  Text prefix;
  // Only the low 32 bits of the handle are used: 0x100000012 gives 18 and the prefix "18_". The
  // underscore keeps the prefix "1_" from matching files that start with "18_".
  prefix.Format(L"%u_", static_cast<unsigned>(device->GetHandle() & 0xFFFFFFFFu));
  const Text folder = GetUserDataFolder();
  std::vector<Text> kept;
  // An index of -1, for a player that is not in the list, fails the range test and adds no names.
  for (int index : {s_wmpListIndex, s_mediaCenterListIndex}) {
    if (!Addresses(index, record->savedPlaylists.size())) continue;
    for (const MusicListEntry& entry : record->savedPlaylists[index]) {
      // The last part of the tag is the file name without its extension: a tag ending in "\18_a"
      // keeps "18_a.asx". Without a backslash the result is -1, and Mid(0) takes the whole tag.
      const int slash = entry.tag.ReverseFind(L'\\');
      kept.push_back(Lowered(entry.tag.Mid(slash + 1) + L".asx"));
    }
  }
  // The paths are gathered first and deleted after the search is closed, so the folder does not
  // change while it is being listed.
  std::vector<Text> doomed;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"*.*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    const Text name = found.cFileName;
    // Only the device's play-list files: other files of the folder stay.
    if (name.Left(prefix.GetLength()) != prefix || !SameNoCase(name.Right(4), L".asx")) continue;
    if (std::find(kept.begin(), kept.end(), Lowered(name)) != kept.end()) continue;
    doomed.push_back(folder + name);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  for (const Text& path : doomed) DeleteFileW(path.c_str());
}

Text MakeUserDataFolder() {
  wchar_t appData[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, appData)) ||
      !appData[0])
    return Text();
  Text path = appData;
  // CreateDirectoryW makes only the last folder of a path, so the two levels are made one after
  // the other. Its result is not checked, since a folder that already exists also counts as a
  // failure there.
  for (const wchar_t* part : {L"\\Tarvello", L"\\Velmaris"}) {
    path += part;
    CreateDirectoryW(path.c_str(), nullptr);
  }
  // The closing backslash lets callers append a file name or pattern directly.
  return path + L"\\";
}

Text CMediaManager::GetUserDataFolder() {
  static Text folder;
  // An empty result is not kept as final: if the application-data folder could not be found, the
  // next call tries again.
  if (folder.IsEmpty()) folder = MakeUserDataFolder();
  return folder;
}

}  // namespace orn
