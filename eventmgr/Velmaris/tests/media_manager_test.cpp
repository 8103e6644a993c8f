// The media manager's algorithms over recording devices of the test host
// and recording players given through its test seam: loading, defaults,
// saving and reverting, the notification, the unknown-list cache, capture
// and the play-list files.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>

#include "ActionHost.h"
#include "MediaMgr.h"
#include "MediaTestKit.h"
#include "RegTree.h"

namespace {

using namespace orn;
using namespace velmaristest;
using zephhost::FakeDisplayDevice;
using zephhost::FakeEventMgr;

// A player of the seam: its lists as the test sets them, every call
// journalled ("GetLists 1", "Play <tag>", "Stop", "Capture").
class RecordingPlayer : public CMediaPlayer {
 public:
  RecordingPlayer(const wchar_t* program, const wchar_t* name, std::vector<std::wstring>& journal)
      : CMediaPlayer(program, name), journal_(journal) {}
  bool GetLists(MusicList& out, int kind) override {
    journal_.push_back(Stem() + L" GetLists " + std::to_wstring(kind));
    if (failLists) return false;
    out.insert(out.end(), lists.begin(), lists.end());
    return true;
  }
  bool GetRadioLists(MusicList&) override { return false; }
  bool IsInstalled() override { return true; }
  bool Play(const MusicListEntry& entry) override {
    journal_.push_back(Stem() + L" Play " + entry.tag.c_str());
    return true;
  }
  bool Stop() override {
    journal_.push_back(Stem() + L" Stop");
    return true;
  }
  bool CaptureCurrentList(MusicListEntry& out, IDevice*) override {
    journal_.push_back(Stem() + L" Capture");
    if (!playing) return false;
    out = *playing;
    return true;
  }
  std::wstring Stem() const { return GetProgramName().c_str(); }

  MusicList lists;
  std::optional<MusicListEntry> playing;
  bool failLists = false;

 private:
  std::vector<std::wstring>& journal_;
};

// The settings interface a capture asks for: it counts ShowMusicListPage.
class RecordingUI : public IORNUI {
 public:
  void Release() override {}
  bool ShowUI(int, IDevice*, IButton*, int) override { return true; }
  void Initialize(IEventMgr*, IDeviceBatteryMgr*, ornxml::CXMLParser*) override {}
  bool Show() override { return true; }
  bool IsOpen() override { return true; }
  void Close() override {}
  bool GetXMLParser(ornxml::CXMLParser**) override { return true; }
  bool OnDeviceArrival(DeviceHandle, LONG) override { return false; }
  bool OnDeviceRemoval(DeviceHandle, LONG) override { return false; }
  bool ShowMusicListPage(int a, int b) override {
    pages.emplace_back(a, b);
    return true;
  }
  bool OnDeviceStatusChanged(DeviceHandle, LONG) override { return false; }
  bool RebuildTats() override { return false; }
  bool ShowDeviceTopic(int, IDevice*) override { return false; }
  bool ShowButtonSettings(int, IDevice*) override { return false; }
  bool ShowButtonPage(IButton*, BYTE) override { return false; }
  std::vector<std::pair<int, int>> pages;
};

// Notification 11 copied as it arrives: "<handle> <fromCapture> <playlists> | <radio>".
class PlaylistLog : public cEventStubBase {
 public:
  void Call(cEventNotificationHolder** holder) override {
    const auto* n = dynamic_cast<const cSetPlaylistNotification*>((*holder)->notification);
    if (!n) return;
    lines.push_back(std::to_wstring(n->m_device->GetHandle()) + L" " + std::to_wstring(n->m_fromCapture) + L" " +
                    Names(n->m_playlists) + L" | " + Names(n->m_radioLists));
  }
  LONG Kind() const override { return 11; }
  static std::wstring Names(const MusicList* list) {
    if (!list) return L"none";
    std::wstring text;
    for (const MusicListEntry& e : *list) text += (text.empty() ? L"" : L",") + std::wstring(e.name.c_str());
    return L"[" + text + L"]";
  }
  std::vector<std::wstring> lines;
};

MusicListEntry Entry(const wchar_t* name, LONG id = -1, const wchar_t* tag = nullptr) {
  MusicListEntry e;
  e.name = name;
  e.tag = tag ? tag : name;
  e.id = id;
  return e;
}

MusicList Named(std::initializer_list<const wchar_t*> names, LONG firstId = -1) {
  MusicList list;
  LONG id = firstId;
  for (const wchar_t* name : names) list.push_back(Entry(name, firstId < 0 ? -1 : id++));
  return list;
}

std::vector<std::wstring> NamesOf(const MusicList& list) {
  std::vector<std::wstring> names;
  for (const MusicListEntry& e : list) names.push_back(e.name.c_str());
  return names;
}

class Media : public ::testing::Test {
 protected:
  void SetUp() override {
    host_.notifications.Subscribe(&notified_);
    wmp_.lists = Named({L"W1", L"W2", L"W3", L"W4", L"W5"});
    center_.lists = Named({L"C1"});
    itunes_.lists = Named({L"I1", L"I2"});
  }
  void TearDown() override {
    manager_.reset();
    host_.notifications.Unsubscribe(&notified_);
  }
  // The manager over the players in that order.
  CMediaManager& Make(std::vector<CMediaPlayer*> players) {
    manager_ = std::make_unique<CMediaManager>(std::move(players), [this] { return serversKnown_; });
    manager_->SetSettingsSource([this]() -> IORNUI* { return &ui_; });
    return *manager_;
  }
  CMediaManager& MakeDefault() { return Make({&itunes_, &wmp_, &center_}); }
  std::unique_ptr<FakeDisplayDevice> Device(DeviceHandle handle, std::optional<int> max = 3,
                                            const std::map<std::wstring, std::wstring>& params = {}) {
    auto device = std::make_unique<FakeDisplayDevice>(handle, 0x4000B14);
    device->host = &host_;
    device->AcceptAnyParameter();
    if (max) device->SetParamInt(L"MaxMusicList", *max);
    for (const auto& [name, value] : params) device->SetParam(name.c_str(), value.c_str());
    host_.AddDevice(device.get());
    return device;
  }
  static std::map<std::wstring, std::wstring> Params(IDevice* device) {
    std::map<std::wstring, std::wstring> out;
    CStdStr<wchar_t> name, value;
    for (int position = 0; device->GetNextParam(name, value, position);) out[name.c_str()] = value.c_str();
    out.erase(L"MaxMusicList");
    return out;
  }
  MusicList Lists(IDevice* device, bool saved) {
    MusicList list;
    manager_->GetPlaylists(device, list, saved);
    return list;
  }
  void ClearJournal() { journal_.clear(); }

  FakeEventMgr host_{zephtest::TestDir()};
  PlaylistLog notified_;
  RecordingUI ui_;
  std::vector<std::wstring> journal_;
  RecordingPlayer itunes_{L"itunes.exe", L"iTunes 12.1", journal_};
  RecordingPlayer wmp_{L"wmplayer.exe", L"Windows Media Player 12.0", journal_};
  RecordingPlayer center_{L"ehshell.exe", L"Windows Media Center", journal_};
  bool serversKnown_ = true;
  std::unique_ptr<CMediaManager> manager_;
};

// The first use makes the first player with lists the default: its first
// lists up to the device's limit, announced and written.
TEST_F(Media, DefaultsTakeTheFirstPlayerWithListsUpToTheLimit) {
  itunes_.lists.clear();
  auto& media = MakeDefault();
  auto device = Device(7, 3);
  EXPECT_EQ(NamesOf(Lists(device.get(), true)), (std::vector<std::wstring>{L"W1", L"W2", L"W3"}));
  CStdStr<wchar_t> player;
  EXPECT_TRUE(media.GetPlaylistPlayer(device.get(), player, true));
  EXPECT_EQ(player, L"Windows Media Player 12.0");
  EXPECT_EQ(journal_, (std::vector<std::wstring>{L"itunes.exe GetLists 1", L"wmplayer.exe GetLists 1"}));
  EXPECT_EQ(notified_.lines, (std::vector<std::wstring>{L"7 0 [W1,W2,W3] | none"}));
  const std::map<std::wstring, std::wstring> expected = {
      {L"PlaylistsInitialized", L"1"},      {L"PlaylistPlayer", L"wmplayer.exe"},
      {L"itunes_PlaylistsSize", L"0"},      {L"ehshell_PlaylistsSize", L"0"},
      {L"wmplayer_PlaylistsSize", L"3"},    {L"wmplayer_playlist_1_name", L"W1"},
      {L"wmplayer_playlist_1_tag", L"W1"},  {L"wmplayer_playlist_1_genre", L""},
      {L"wmplayer_playlist_1_id", L"-1"},   {L"wmplayer_playlist_2_name", L"W2"},
      {L"wmplayer_playlist_2_tag", L"W2"},  {L"wmplayer_playlist_2_genre", L""},
      {L"wmplayer_playlist_2_id", L"-1"},   {L"wmplayer_playlist_3_name", L"W3"},
      {L"wmplayer_playlist_3_tag", L"W3"},  {L"wmplayer_playlist_3_genre", L""},
      {L"wmplayer_playlist_3_id", L"-1"},
  };
  EXPECT_EQ(Params(device.get()), expected);
}

// Without "MaxMusicList" nothing is kept or captured, yet the defaults are
// fetched (a limit of 0 means 4) and written; a negative limit gives 9.
TEST_F(Media, LimitsOfTheDevice) {
  auto& media = Make({&wmp_});
  auto none = Device(1, std::nullopt);
  EXPECT_EQ(media.GetMaxMusicList(none.get()), 0);
  EXPECT_EQ(Params(none.get())[L"wmplayer_PlaylistsSize"], L"4") << "fetched and written up to 4";
  wmp_.playing = Entry(L"Now");
  MediaState state;
  state.playerIndex = 0;
  state.listName = L"Now";
  EXPECT_TRUE(media.AddCurrentListToPresets(none.get(), state));
  EXPECT_TRUE(Lists(none.get(), true).empty()) << "0 presets allowed";
  EXPECT_EQ(Params(none.get())[L"wmplayer_PlaylistsSize"], L"0");
  // Loading again keeps none of the stored four.
  none->stateBlock = nullptr;
  EXPECT_TRUE(Lists(none.get(), true).empty());

  auto negative = Device(2, -5);
  EXPECT_EQ(media.GetMaxMusicList(negative.get()), 9);
  EXPECT_EQ(media.GetMaxMusicList(nullptr), -1);
}

// Five stored presets with a limit of 3 load as the first three; the
// stored player is chosen without asking any player.
TEST_F(Media, LoadingKeepsTheFirstPresetsUpToTheLimit) {
  std::map<std::wstring, std::wstring> stored = {{L"PlaylistsInitialized", L"1"},
                                                 {L"PlaylistPlayer", L"WMPLAYER.EXE"},
                                                 {L"wmplayer_PlaylistsSize", L"5"}};
  for (int n = 1; n <= 5; ++n) {
    const std::wstring p = L"wmplayer_playlist_" + std::to_wstring(n) + L"_";
    stored[p + L"name"] = L"S" + std::to_wstring(n);
    stored[p + L"tag"] = L"tag" + std::to_wstring(n);
    stored[p + L"genre"] = L"g";
    stored[p + L"id"] = std::to_wstring(10 + n);
  }
  auto& media = MakeDefault();
  auto device = Device(3, 3, stored);
  const MusicList saved = Lists(device.get(), true);
  ASSERT_EQ(NamesOf(saved), (std::vector<std::wstring>{L"S1", L"S2", L"S3"}));
  EXPECT_EQ(saved[2].tag, L"tag3");
  EXPECT_EQ(saved[2].genre, L"g");
  EXPECT_EQ(saved[2].id, 13);
  CStdStr<wchar_t> player;
  media.GetPlaylistPlayer(device.get(), player, false);
  EXPECT_EQ(player, L"Windows Media Player 12.0");
  EXPECT_TRUE(journal_.empty());
  EXPECT_TRUE(notified_.lines.empty());
}

// A machine without players writes only "PlaylistsInitialized"; replacing
// one device's record keeps the other's.
TEST_F(Media, NoPlayersAndTwoDevices) {
  auto& media = Make({});
  auto device = Device(4, 3);
  MusicList list;
  EXPECT_FALSE(media.GetPlaylists(device.get(), list, true));
  EXPECT_EQ(Params(device.get()), (std::map<std::wstring, std::wstring>{{L"PlaylistsInitialized", L"1"}}));
  EXPECT_TRUE(notified_.lines.empty());

  auto& again = Make({&wmp_});
  auto first = Device(5, 3), second = Device(6, 3);
  ASSERT_NE(again.GetDeviceRecord(first.get(), false), nullptr);
  MediaDeviceRecord* kept = again.GetDeviceRecord(second.get(), false);
  MediaDeviceRecord* replaced = again.GetDeviceRecord(first.get(), true);
  ASSERT_EQ(again.Records().size(), 2u);
  EXPECT_NE(std::find(again.Records().begin(), again.Records().end(), kept), again.Records().end());
  EXPECT_NE(std::find(again.Records().begin(), again.Records().end(), replaced), again.Records().end());
}

// Saving: lists with equal non-negative ids are not announced or written,
// -1 ids always count, a new player's lists always count; RevertAll puts
// back every device's saved players and lists.
TEST_F(Media, SavingAnnouncesAndWritesWhatChanged) {
  auto& media = MakeDefault();
  auto a = Device(10, 3), b = Device(11, 3);
  Lists(a.get(), true);
  Lists(b.get(), true);
  notified_.lines.clear();
  const MusicList ids = Named({L"X", L"Y"}, 100);
  ASSERT_TRUE(media.SetPlaylists(a.get(), ids));
  ASSERT_TRUE(media.SaveAll());
  EXPECT_EQ(notified_.lines, (std::vector<std::wstring>{L"10 0 [X,Y] | none", L"11 0 [I1,I2] | none"}))
      << "b's lists have -1 ids: always a change";
  EXPECT_EQ(Params(a.get())[L"itunes_playlist_2_id"], L"101");
  EXPECT_EQ(Params(a.get())[L"itunes_PlaylistsSize"], L"2");

  notified_.lines.clear();
  a->SetParamText(L"itunes_playlist_1_name", L"untouched");
  media.SetPlaylists(a.get(), Named({L"X2", L"Y2"}, 100));
  media.SaveDevice(a.get());
  EXPECT_TRUE(notified_.lines.empty()) << "same ids";
  EXPECT_EQ(Params(a.get())[L"itunes_playlist_1_name"], L"untouched") << "not written";

  // A new player with the very lists it had: announced and written.
  ASSERT_TRUE(media.SetPlaylistPlayer(a.get(), L"windows media player 12.0"));
  media.SaveDevice(a.get());
  EXPECT_EQ(notified_.lines, (std::vector<std::wstring>{L"10 0 [] | none"}));
  EXPECT_EQ(Params(a.get())[L"PlaylistPlayer"], L"wmplayer.exe");
  EXPECT_EQ(Params(a.get())[L"wmplayer_PlaylistsSize"], L"0");

  // Edits of both devices, reverted.
  media.SetPlaylistPlayer(a.get(), L"iTunes 12.1");
  media.SetPlaylists(a.get(), Named({L"edit"}));
  media.SetPlaylistPlayer(b.get(), L"Windows Media Center");
  media.SetPlaylists(b.get(), Named({L"edit"}));
  EXPECT_TRUE(media.RevertAll());
  CStdStr<wchar_t> player;
  media.GetPlaylistPlayer(a.get(), player, false);
  EXPECT_EQ(player, L"windows media player 12.0");
  EXPECT_TRUE(Lists(a.get(), false).empty());
  media.GetPlaylistPlayer(b.get(), player, false);
  EXPECT_EQ(player, L"iTunes 12.1");
  EXPECT_EQ(NamesOf(Lists(b.get(), false)), (std::vector<std::wstring>{L"I1", L"I2"}));
}

// IsUnknownList: the cache for a repeated name, the default lists, a new
// search after a writing save, and an index outside the device's lists.
TEST_F(Media, UnknownListsAndTheirCache) {
  auto& media = MakeDefault();
  auto device = Device(20, 3);
  Lists(device.get(), true);  // iTunes: I1, I2
  auto ask = [&](const wchar_t* name, LONG index = 0, bool radio = false) {
    MediaState state;
    state.listName = name;
    state.playerIndex = index;
    state.radio = radio;
    return media.IsUnknownList(device.get(), state);
  };
  EXPECT_FALSE(ask(L"I2"));
  EXPECT_TRUE(ask(L"New"));
  // Cached: the preset added behind its back is not seen.
  media.GetDeviceRecord(device.get(), false)->savedPlaylists[0].push_back(Entry(L"New"));
  EXPECT_TRUE(ask(L"New"));
  EXPECT_FALSE(ask(L"Default"));
  EXPECT_FALSE(ask(L"<DEFAULT>"));
  // Outside the lists (a radio index, or beyond the players): false, and
  // the cache stays as it was.
  EXPECT_FALSE(ask(L"Other", 0, true));
  EXPECT_FALSE(ask(L"Other", 7));
  EXPECT_EQ(media.GetDeviceRecord(device.get(), false)->lastCheckedListName, L"<DEFAULT>");
  EXPECT_FALSE(ask(L"", 0));
  EXPECT_FALSE(ask(L"x", -1));
  // A save that writes a list searches again.
  EXPECT_TRUE(ask(L"Fresh"));
  media.SetPlaylists(device.get(), Named({L"Fresh"}));
  media.SaveDevice(device.get());
  EXPECT_FALSE(ask(L"Fresh"));
}

// Capture: at the limit the new preset comes first and the last goes;
// notification 11 only for the saved player's index; then the settings are
// saved and the music-list page reloaded; the cache is searched anew.
TEST_F(Media, CaptureAtTheLimit) {
  auto& media = MakeDefault();
  auto device = Device(30, 2);
  Lists(device.get(), true);  // iTunes: I1, I2
  MediaState state;
  state.playerIndex = 0;
  state.listName = L"Live";
  EXPECT_TRUE(media.IsUnknownList(device.get(), state));
  itunes_.playing = Entry(L"Live", 55, L"live-tag");
  itunes_.playing->genre = L"dropped";
  notified_.lines.clear();
  host_.journal.clear();
  ASSERT_TRUE(media.AddCurrentListToPresets(device.get(), state));
  const MusicList saved = Lists(device.get(), true);
  EXPECT_EQ(NamesOf(saved), (std::vector<std::wstring>{L"Live", L"I1"}));
  EXPECT_EQ(saved[0].id, -1);
  EXPECT_EQ(saved[0].genre, L"");
  EXPECT_EQ(NamesOf(Lists(device.get(), false)), NamesOf(saved));
  EXPECT_EQ(notified_.lines, (std::vector<std::wstring>{L"30 1 [Live,I1] | none"}));
  EXPECT_EQ(host_.JournalOf(L"SaveUserSettings").size(), 1u);
  EXPECT_EQ(ui_.pages, (std::vector<std::pair<int, int>>{{0, 0}}));
  EXPECT_EQ(Params(device.get())[L"itunes_playlist_1_tag"], L"live-tag");
  EXPECT_EQ(Params(device.get())[L"itunes_PlaylistsSize"], L"2");
  EXPECT_FALSE(media.IsUnknownList(device.get(), state)) << "searched again";

  // Another player's capture is not announced; nothing playing: false.
  notified_.lines.clear();
  wmp_.playing = Entry(L"Side");
  state.playerIndex = 1;
  EXPECT_TRUE(media.AddCurrentListToPresets(device.get(), state));
  EXPECT_TRUE(notified_.lines.empty());
  center_.playing.reset();
  state.playerIndex = 2;
  EXPECT_FALSE(media.AddCurrentListToPresets(device.get(), state));
  state.playerIndex = 3;
  EXPECT_FALSE(media.AddCurrentListToPresets(device.get(), state));
  EXPECT_EQ(ui_.pages.size(), 2u);
}

// Playing a preset by its id at the saved player.
TEST_F(Media, PlayPlaylistById) {
  auto& media = MakeDefault();
  auto device = Device(40, 3);
  Lists(device.get(), true);
  media.SetPlaylists(device.get(), MusicList{Entry(L"A", 7, L"tagA"), Entry(L"B", 8, L"tagB")});
  media.SaveAll();
  ClearJournal();
  EXPECT_TRUE(media.PlayPlaylist(device.get(), 8));
  EXPECT_FALSE(media.PlayPlaylist(device.get(), 9));
  EXPECT_FALSE(media.PlayRadio(device.get(), 8));
  EXPECT_EQ(journal_, (std::vector<std::wstring>{L"itunes.exe Play tagB"}));
}

// The players' lists limited: 0 gives at most 4, -1 all, 2 two.
TEST_F(Media, ListsLimited) {
  for (const auto& [max, count] : std::vector<std::pair<int, size_t>>{{0, 4}, {-1, 5}, {2, 2}, {9, 5}}) {
    MusicList out = Named({L"stale"});
    EXPECT_TRUE(wmp_.GetListsLimited(out, max, 1));
    EXPECT_EQ(out.size(), count) << max;
  }
  wmp_.failLists = true;
  MusicList out = Named({L"stale"});
  EXPECT_FALSE(wmp_.GetListsLimited(out, 3, 1));
  EXPECT_TRUE(out.empty());
}

// Asked while the server directory knows no server yet, an empty answer
// does not make the defaults: the next use asks the players again.
TEST_F(Media, EmptyDefaultsBeforeTheServersAreKnownAreAskedAgain) {
  serversKnown_ = false;
  wmp_.lists.clear();
  auto& media = Make({&wmp_});
  auto device = Device(50, 3);
  MusicList list;
  EXPECT_TRUE(media.GetPlaylists(device.get(), list, false));
  EXPECT_TRUE(list.empty());
  EXPECT_TRUE(Params(device.get()).empty()) << "nothing written";
  EXPECT_TRUE(notified_.lines.empty());
  wmp_.lists = Named({L"Late1", L"Late2"});
  serversKnown_ = true;
  EXPECT_EQ(NamesOf(Lists(device.get(), true)), (std::vector<std::wstring>{L"Late1", L"Late2"}));
  EXPECT_EQ(Params(device.get())[L"PlaylistsInitialized"], L"1");
  EXPECT_EQ(notified_.lines, (std::vector<std::wstring>{L"50 0 [Late1,Late2] | none"}));
  EXPECT_EQ(std::count(journal_.begin(), journal_.end(), L"wmplayer.exe GetLists 1"), 2);
  // Once made, the defaults stay.
  Lists(device.get(), true);
  EXPECT_EQ(std::count(journal_.begin(), journal_.end(), L"wmplayer.exe GetLists 1"), 2);
}

// The play-list files: only the device's ".asx" files go, except those the
// saved Windows Media Player and Media Center presets name.
TEST_F(Media, CleanUpPlaylistFiles) {
  const std::wstring folder = CMediaManager::GetUserDataFolder().c_str();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.substr(0, UserDataRoot().size()), UserDataRoot()) << "AppData of the test";
  auto& media = Make({&itunes_, &wmp_, &center_});
  auto device = Device(1, 3);
  Lists(device.get(), true);
  media.SetPlaylistPlayer(device.get(), L"Windows Media Player 12.0");
  media.SetPlaylists(device.get(), MusicList{Entry(L"k", -1, (folder + L"1_aaaa").c_str())});
  media.SaveDevice(device.get());
  media.SetPlaylistPlayer(device.get(), L"Windows Media Center");
  media.SetPlaylists(device.get(), MusicList{Entry(L"m", -1, (L"D:\\elsewhere\\1_CCCC"))});
  media.SaveDevice(device.get());
  const std::vector<std::wstring> files = {L"1_aaaa.asx", L"1_CCCC.ASX", L"1_bbbb.asx", L"1_notes.txt",
                                           L"12_aaaa.asx", L"12_dddd.asx", L"other.asx", L"1_zzzz.Asx"};
  for (const std::wstring& name : files) ASSERT_TRUE(zephtest::WriteFileBytes(folder + name, "x"));
  CMediaManager::CleanUpPlaylistFiles(device.get());
  std::vector<std::wstring> left;
  for (const std::wstring& name : files)
    if (GetFileAttributesW((folder + name).c_str()) != INVALID_FILE_ATTRIBUTES) left.push_back(name);
  EXPECT_EQ(left, (std::vector<std::wstring>{L"1_aaaa.asx", L"1_CCCC.ASX", L"1_notes.txt", L"12_aaaa.asx",
                                              L"12_dddd.asx", L"other.asx"}));
  for (const std::wstring& name : files) DeleteFileW((folder + name).c_str());
}

}  // namespace
