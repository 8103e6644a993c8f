// The player back-ends over their fakes: the display name from version
// blocks, the automation-server players over the fake automation server
// (tests/comfake) registered for both programs, and Winamp over an
// uninstall record, a bookmark file, a marker copy and a guiapp window.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <regex>

#include "ActionHost.h"
#include "FakeServer.h"
#include "FakeServerConfig.h"
#include "FakeTunes.h"
#include "GuiApp.h"
#include "Marker.h"
#include "MediaInterfaces.h"
#include "MediaMgr.h"
#include "MediaTestKit.h"
#include "ProcAddress.h"
#include "RegTree.h"
#include "VelmarisCOM.h"

namespace {

using namespace orn;
using zephtest::FakeServer;
using zephtest::FakeServerLog;
using zephtest::FakeServerSpec;

std::wstring VersionFile(const wchar_t* name) { return zephtest::TestDir() + L"versioninfo\\" + name + L".dll"; }

TEST(MediaPlayers, PlayerNameFromVersion) {
  const std::pair<const wchar_t*, const wchar_t*> cases[] = {
      {L"wmp12", L"Windows Media Player 12.0"},  // "Operating System", "12.0.19041.1"
      {L"commas", L"Sample Player 5.6"},         // "5, 6, 6, 3516"
      {L"single", L"Single Player 7"},           // one number
      {L"bits", L"Sample Player 3.1"},           // "(32-bit)" dropped
      {L"missing", L""},
  };
  for (const auto& [file, name] : cases)
    EXPECT_EQ(CMediaPlayer::PlayerNameFromVersion(VersionFile(file).c_str()), name) << zephtest::Narrow(file);
}

constexpr wchar_t kClass[] = L"{5A7E4D21-9C3B-4F6A-8E11-2B4C6D8E0F13}";

// The fake server registered for both programs with the three interfaces
// the players ask for; one directory reference for the suite, taken once
// the server is registered and held until the directory knows it.
class ComPlayers : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    CoInitialize(nullptr);
    suiteLog_ = new FakeServerLog;
    suiteServer_ = new FakeServer(Spec(), *suiteLog_);
    directory_ = VelmarisCOMDir::CVelmarisCOM::Construct();
    ASSERT_TRUE(zephtest::WaitFor([] { return directory_->COMInterfacePresent(L"wmplayer.exe", kMediaApp) == S_OK; }));
  }
  static void TearDownTestSuite() {
    VelmarisCOMDir::CVelmarisCOM::Destroy();
    delete suiteServer_;
    delete suiteLog_;
    CoUninitialize();
  }
  static FakeServerSpec Spec() {
    FakeServerSpec spec;
    spec.classId = kClass;
    spec.name = L"media";
    spec.applications = {L"wmplayer.exe", L"ehshell.exe"};
    for (int index : {kMediaApp, kMediaPresets, kMediaLibrary})
      spec.objects.push_back(zephtest::GuidText(MediaInterfaceId(index)));
    spec.appPath = VersionFile(L"wmp12");
    spec.friendlyName = L"Fake Center";
    spec.library = {L"Lists|t1|One", L"Lists|t2|Two", L"Lists|t2b|Two", L"Lists|t3|Three", L"Radio|r1|Rock"};
    spec.playlistContent = L"<ASX version=\"3.0\"><Title>Now</Title></ASX>";
    spec.playlistTitle = L"Now";
    return spec;
  }
  // The script of this test (the suite's server's key, put back after).
  void Script(const FakeServerSpec& spec) {
    server_.reset();
    RegDeleteTreeW(HKEY_CLASSES_ROOT, (std::wstring(L"CLSID\\") + kClass + L"\\" + zephfake::kConfigKey).c_str());
    server_ = std::make_unique<FakeServer>(spec, log_);
    log_.Clear();
  }
  // The calls logged, without object numbers, creations, releases and
  // interface questions.
  std::vector<std::string> Calls() const {
    std::vector<std::string> calls;
    static const std::regex prefix("^media #[0-9]+ ");
    for (const std::string& line : log_.Lines()) {
      const std::string call = std::regex_replace(line, prefix, "");
      if (call == "created" || call == "destroyed" || call.rfind("QueryInterface", 0) == 0 ||
          call == "get_AuthenticationCode")
        continue;
      calls.push_back(call);
    }
    return calls;
  }
  std::vector<std::wstring> Names(const MusicList& list) {
    std::vector<std::wstring> names;
    for (const MusicListEntry& e : list) names.push_back(std::wstring(e.genre.c_str()) + L"/" + e.name.c_str() + L"=" + e.tag.c_str());
    return names;
  }
  CCOMMediaPlayer& Player(const wchar_t* program = L"wmplayer.exe") {
    player_ = std::make_unique<CCOMMediaPlayer>();
    player_->Init(program, L"Default Name");
    log_.Clear();
    return *player_;
  }

  static inline FakeServerLog* suiteLog_ = nullptr;
  static inline FakeServer* suiteServer_ = nullptr;
  static inline VelmarisCOMDir::CVelmarisCOM* directory_ = nullptr;
  FakeServerLog log_;
  std::unique_ptr<FakeServer> server_;
  std::unique_ptr<CCOMMediaPlayer> player_;
};

// Init: the version of the server's AppPath for Windows Media Player, the
// friendly name (never the version) for Media Center, the default name
// without a server.
TEST_F(ComPlayers, InitNamesThePlayer) {
  Script(Spec());
  EXPECT_EQ(Player(L"wmplayer.exe").GetDisplayName(), L"Windows Media Player 12.0");
  EXPECT_EQ(Player(L"ehshell.exe").GetDisplayName(), L"Fake Center");
  EXPECT_EQ(Player(L"nothing.exe").GetDisplayName(), L"Default Name");
  FakeServerSpec noPath = Spec();
  noPath.appPath.reset();
  Script(noPath);
  CCOMMediaPlayer& player = Player();
  EXPECT_EQ(player.GetDisplayName(), L"Fake Center");
  EXPECT_FALSE(player.IsInstalled());
  Script(Spec());
  EXPECT_TRUE(Player().IsInstalled());
}

// The library's calls in order: ActiveApp first, Database 1, the
// directories and their entries (tag before name), Database -1; a repeated
// name within a directory once.
TEST_F(ComPlayers, ListsInCallOrder) {
  Script(Spec());
  CCOMMediaPlayer& player = Player();
  MusicList lists{MusicListEntry{}};
  ASSERT_TRUE(player.GetLists(lists, 1));
  EXPECT_EQ(Names(lists), (std::vector<std::wstring>{L"Lists/One=t1", L"Lists/Two=t2", L"Lists/Three=t3",
                                                      L"Radio/Rock=r1"}));
  EXPECT_EQ(Calls(), (std::vector<std::string>{
                         "put_ActiveApp wmplayer.exe", "put_Database 1", "get_DirectoryCount", "get_DirectoryName 0",
                         "get_EntryCount 0", "get_EntryTag 0 0", "get_EntryName 0 0", "get_EntryTag 0 1",
                         "get_EntryName 0 1", "get_EntryTag 0 2", "get_EntryName 0 2", "get_EntryTag 0 3",
                         "get_EntryName 0 3", "get_DirectoryName 1", "get_EntryCount 1", "get_EntryTag 1 0",
                         "get_EntryName 1 0", "put_Database -1"}));
  log_.Clear();
  EXPECT_TRUE(player.GetRadioLists(lists));
  EXPECT_EQ(Calls()[1], "put_Database 0");
}

// A failing entry call skips the entry; a failing directory call, count or
// Database answers false, and every path after Database 1 closes it.
TEST_F(ComPlayers, FailuresOfTheLibrary) {
  struct Case {
    const wchar_t* failing;
    bool result;
    std::vector<std::wstring> names;
  } cases[] = {
      {L"get_EntryTag 0 1", true, {L"Lists/One=t1", L"Lists/Two=t2b", L"Lists/Three=t3", L"Radio/Rock=r1"}},
      {L"get_EntryName 0 0", true, {L"Lists/Two=t2", L"Lists/Three=t3", L"Radio/Rock=r1"}},
      {L"get_DirectoryCount", false, {}},
      {L"get_DirectoryName 1", false, {}},
      {L"get_EntryCount 0", false, {}},
      {L"put_Database 1", false, {}},
  };
  for (const Case& c : cases) {
    FakeServerSpec spec = Spec();
    spec.failCalls = {c.failing};
    Script(spec);
    CCOMMediaPlayer& player = Player();
    MusicList lists;
    EXPECT_EQ(player.GetLists(lists, 1), c.result) << zephtest::Narrow(c.failing);
    if (c.result) {
      EXPECT_EQ(Names(lists), c.names) << zephtest::Narrow(c.failing);
    }
    const std::vector<std::string> calls = Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "put_ActiveApp wmplayer.exe");
    const bool opened = std::wstring(c.failing) != L"put_Database 1";
    EXPECT_EQ(calls.back() == "put_Database -1", opened) << zephtest::Narrow(c.failing);
  }
}

// Play sends the tag; Stop an empty tag and is true even when it fails.
TEST_F(ComPlayers, PlayAndStop) {
  FakeServerSpec spec = Spec();
  spec.failCalls = {L"PlayEntry bad"};
  Script(spec);
  CCOMMediaPlayer& player = Player();
  MusicListEntry entry;
  entry.tag = L"t2";
  EXPECT_TRUE(player.Play(entry));
  entry.tag = L"bad";
  EXPECT_FALSE(player.Play(entry));
  spec.failCalls = {L"PlayEntry"};
  Script(spec);
  EXPECT_TRUE(player.Stop());
  EXPECT_EQ(Calls(), (std::vector<std::string>{"put_ActiveApp wmplayer.exe", "PlayEntry "}));
}

// A capture asks the server to write the playing list to the data folder
// under the device's handle and a new 32-digit name, which becomes the tag;
// without a path back the title is the tag; failures answer false.
TEST_F(ComPlayers, Capture) {
  Script(Spec());
  CCOMMediaPlayer& player = Player();
  zephhost::FakeDisplayDevice device(0x10000000Cull);
  MusicListEntry entry;
  entry.genre = L"old";
  ASSERT_TRUE(player.CaptureCurrentList(entry, &device));
  const std::wstring folder = CMediaManager::GetUserDataFolder().c_str();
  const std::wstring tag = entry.tag.c_str();
  ASSERT_EQ(tag.substr(0, folder.size()), folder);
  EXPECT_TRUE(std::regex_match(zephtest::Narrow(tag.substr(folder.size())), std::regex("12_[0-9a-f]{32}")))
      << zephtest::Narrow(tag);
  EXPECT_EQ(entry.name, L"Now");
  EXPECT_EQ(entry.genre, L"");
  EXPECT_EQ(entry.id, -1);
  EXPECT_EQ(zephtest::ReadFileBytes(tag + L".asx"), "<ASX version=\"3.0\"><Title>Now</Title></ASX>");
  const std::vector<std::string> calls = Calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[1], "GetPlaylist |" + zephtest::Narrow(tag));
  EXPECT_EQ(calls[2], "get_PlaylistTitle");
  DeleteFileW((tag + L".asx").c_str());

  FakeServerSpec spec = Spec();
  spec.playlistHint = L"";
  Script(spec);
  ASSERT_TRUE(player.CaptureCurrentList(entry, &device));
  EXPECT_EQ(entry.tag, L"Now");
  for (const auto& change : {std::function<void(FakeServerSpec&)>([](FakeServerSpec& s) { s.playlistTitle.reset(); }),
                             std::function<void(FakeServerSpec&)>([](FakeServerSpec& s) { s.playlistContent.reset(); })}) {
    spec = Spec();
    change(spec);
    Script(spec);
    EXPECT_FALSE(player.CaptureCurrentList(entry, &device));
  }
}

// Winamp: found through its uninstall record, its bookmarks in file order,
// played through its program when its window is there.
class Winamp : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(uninstall_.SetString(L"\"" + folder_.Path() + L"uninst.exe\""));
    ASSERT_TRUE(zephtest::WriteFileBytes(folder_.Path() + L"winamp.bm",
                                         "C:\\music\\a.mp3\r\nFirst\r\nC:\\lists\\b.m3u\nSecond\nC:\\odd.mp3"));
  }
  zephtest::TempDir folder_;
  zephtest::RegValueGuard uninstall_{HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Winamp",
                                     L"UninstallString"};
};

TEST_F(Winamp, BookmarksAreTheLists) {
  CWinAmpPlayer player;
  EXPECT_FALSE(player.IsInstalled());
  EXPECT_EQ(player.GetDisplayName(), L"Winamp");
  MusicList lists;
  ASSERT_TRUE(player.GetLists(lists, 1));
  ASSERT_EQ(lists.size(), 3u);
  const std::pair<const wchar_t*, const wchar_t*> expected[] = {
      {L"First", L"\"C:\\music\\a.mp3\""}, {L"Second", L"\"C:\\lists\\b.m3u\""}, {L"", L"\"C:\\odd.mp3\""}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(lists[i].name, expected[i].first);
    EXPECT_EQ(lists[i].tag, expected[i].second);
    EXPECT_EQ(lists[i].id, -1);
  }
  EXPECT_FALSE(player.GetLists(lists, 0));
  MusicListEntry entry;
  EXPECT_FALSE(player.CaptureCurrentList(entry, nullptr));

  // One manager reads a file of unchanged size once.
  CWinAmpManager manager;
  manager.Find();
  EXPECT_EQ(manager.ReadBookmarks(), 3);
  ASSERT_TRUE(zephtest::WriteFileBytes(folder_.Path() + L"winamp.bm",
                                       "C:\\music\\x.mp3\r\nOther\r\nC:\\lists\\b.m3u\nSecond\nC:\\odd.mp3"));
  EXPECT_EQ(manager.ReadBookmarks(), 3);
  EXPECT_EQ(manager.GetBookmarkTitle(0), L"First");
  EXPECT_THROW(manager.GetBookmarkTitle(3), std::invalid_argument);
  CWinAmpManager fresh;
  fresh.Find();
  fresh.ReadBookmarks();
  EXPECT_EQ(fresh.GetBookmarkTitle(0), L"Other");
}

TEST_F(Winamp, PlayStartsTheProgramWithTheTag) {
  ASSERT_TRUE(CopyFileW(zephtest::MarkerRun::Program().c_str(), (folder_.Path() + L"winamp.exe").c_str(), FALSE));
  CWinAmpPlayer player;
  MusicListEntry entry;
  entry.tag = L"\"C:\\music\\a.mp3\"";
  {
    // Without the window: the program is started, and after both looks
    // the answer is false.
    zephtest::MarkerRun started;
    EXPECT_FALSE(player.Play(entry));
    ASSERT_TRUE(started.Wait());
    EXPECT_EQ(started.Get("cmdline").find("a.mp3"), std::string::npos);
  }
  zephtest::GuiApp window;
  ASSERT_TRUE(window.Start(L"zephguiapp.exe", {L"--window", L"Winamp v1.x"}));
  zephtest::MarkerRun marker;
  EXPECT_TRUE(player.Play(entry));
  ASSERT_TRUE(marker.Wait());
  EXPECT_NE(marker.Get("cmdline").find("winamp.exe\" \"C:\\music\\a.mp3\""), std::string::npos) << marker.Get("cmdline");
  EXPECT_EQ(zephtest::Narrow(marker.GetW("cwd") + L"\\"), zephtest::Narrow(folder_.Path()));
}

TEST(WinampMissing, NoUninstallRecordFindsNothing) {
  zephtest::RegValueGuard uninstall{HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Winamp",
                                    L"UninstallString"};
  uninstall.Delete();
  CWinAmpPlayer player;
  MusicList lists;
  EXPECT_FALSE(player.GetLists(lists, 1));
  CWinAmpManager manager;
  EXPECT_EQ(manager.Find(), E_FAIL);
  EXPECT_EQ(manager.GetProgramPath(), L"\\winamp.exe");
}

}  // namespace

namespace {

// The installed players, as the manager finds them: Windows Media Player 9
// or later through its App Paths entry, Media Center after it through its
// open command, iTunes first through its App Paths entry (its display name
// from the version block); the directory knows no server yet, so the
// automation-server players keep their default names.
TEST(MediaPlayersFound, ByTheirRegistryEntries) {
  const wchar_t kWmp[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\wmplayer.exe";
  const wchar_t kITunes[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\itunes.exe";
  const wchar_t kCenter[] = L"SOFTWARE\\Classes\\Applications\\ehshell.exe\\shell\\open\\command";
  zephtest::RegValueGuard wmp{HKEY_LOCAL_MACHINE, kWmp, L""}, itunes{HKEY_LOCAL_MACHINE, kITunes, L""},
      center{HKEY_LOCAL_MACHINE, kCenter, L""};
  auto players = [] {
    CMediaManager media;
    std::vector<std::wstring> names;
    for (int i = 0; i < static_cast<int>(media.GetPlaylistPlayerCount()); ++i) {
      CStdStr<wchar_t> name;
      names.push_back(media.GetPlaylistPlayerName(name, i).c_str());
    }
    return names;
  };
  itunes.Delete();
  center.Delete();
  ASSERT_TRUE(wmp.SetString(zephtest::TestDir() + L"zephmarker_v8.exe"));
  EXPECT_TRUE(players().empty()) << "version 8";
  ASSERT_TRUE(wmp.SetString(zephtest::TestDir() + L"zephmarker_v9.exe"));
  EXPECT_EQ(players(), (std::vector<std::wstring>{L"Windows Media Player"}));
  ASSERT_TRUE(center.SetString(L"\"C:\\ehome\\ehshell.exe\""));
  EXPECT_EQ(players(), (std::vector<std::wstring>{L"Windows Media Player", L"Microsoft Media Center"}));
  ASSERT_TRUE(itunes.SetString(VersionFile(L"itunes")));
  EXPECT_EQ(players(), (std::vector<std::wstring>{L"iTunes 12.1", L"Windows Media Player", L"Microsoft Media Center"}));
}

}  // namespace

namespace {

// iTunes over the fake server (tests/faketunes), started once for the
// program after the prefix is up and kept; its script set per case.
class ITunes : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    CoInitialize(nullptr);
    logDir_ = new zephtest::TempDir;
    const std::wstring program = zephtest::TestDir() + L"zephfaketunes.exe";
    server_ = new zephtest::ChildProcess;
    ASSERT_TRUE(server_->Start(program, L"\"" + program + L"\" \"" + LogPath() + L"\""));
    ASSERT_TRUE(zephtest::WaitFor([] { return zephtest::ReadFileBytes(LogPath()).find("ready") != std::string::npos; }));
  }
  static void TearDownTestSuite() {
    if (HWND control = Control()) PostMessageW(control, WM_CLOSE, 0, 0);
    if (server_ && !server_->Wait(zephtest::kLongWaitMs)) server_->Kill();
    delete server_;
    delete logDir_;
    CoUninitialize();
  }
  static std::wstring LogPath() { return logDir_->Path() + L"tunes.log"; }
  static HWND Control() {
    for (HWND w = nullptr; (w = FindWindowExW(HWND_MESSAGE, w, kFakeTunesControlClass, nullptr));) {
      DWORD pid = 0;
      GetWindowThreadProcessId(w, &pid);
      if (server_ && pid == server_->Pid()) return w;
    }
    return nullptr;
  }
  static void Window(bool shown) { SendMessageW(Control(), kFakeTunesWindowMessage, shown ? 1 : 0, 0); }
  void SetUp() override {
    RegDeleteTreeW(HKEY_CURRENT_USER, kFakeTunesKey);
    Script(L"Playlists", {L"Rock|2", L"Rock|1", L"Empty|0", L"Jazz|4", L"Rock|1"});
    Window(true);
    DeleteFileW(LogPath().c_str());
  }
  void TearDown() override { CiTunesPlayer::SetStartHook(nullptr); }
  void Script(const wchar_t* name, const std::vector<std::wstring>& items) {
    std::wstring list;
    for (const std::wstring& item : items) list += item + L'\0';
    list += L'\0';
    RegSetKeyValueW(HKEY_CURRENT_USER, kFakeTunesKey, name, REG_MULTI_SZ, list.data(),
                    static_cast<DWORD>(list.size() * sizeof(wchar_t)));
  }
  void Script(const wchar_t* name, DWORD value) {
    RegSetKeyValueW(HKEY_CURRENT_USER, kFakeTunesKey, name, REG_DWORD, &value, sizeof value);
  }
  static std::vector<std::string> Calls() {
    std::vector<std::string> calls;
    for (const std::string& line : FakeServerLogLines()) calls.push_back(line);
    return calls;
  }
  static std::vector<std::string> FakeServerLogLines() {
    std::vector<std::string> lines;
    std::string text = zephtest::ReadFileBytes(LogPath());
    for (size_t start = 0, end; start < text.size(); start = end + 1) {
      end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      lines.push_back(text.substr(start, end - start));
    }
    return lines;
  }
  static bool Called(const std::string& call) {
    const auto calls = Calls();
    return std::find(calls.begin(), calls.end(), call) != calls.end();
  }
  static std::vector<std::wstring> Names(const MusicList& list) {
    std::vector<std::wstring> names;
    for (const MusicListEntry& e : list) names.push_back(std::wstring(e.name.c_str()) + L"=" + e.tag.c_str());
    return names;
  }

  static inline zephtest::TempDir* logDir_ = nullptr;
  static inline zephtest::ChildProcess* server_ = nullptr;
  zephtest::RegKeyTreeGuard script_{HKEY_CURRENT_USER, kFakeTunesKey};
  CiTunesPlayer player_;
};

// Running: play lists without a first track are left out, consecutive
// equal names appear once; nothing is minimised.
TEST_F(ITunes, ListsOfTheRunningPlayer) {
  MusicList lists;
  ASSERT_TRUE(player_.GetLists(lists, 1));
  EXPECT_EQ(Names(lists), (std::vector<std::wstring>{L"Rock=Rock", L"Jazz=Jazz", L"Rock=Rock"}));
  EXPECT_FALSE(Called("Window Minimized true"));
  EXPECT_TRUE(Called("Tracks 3 Item 1"));
  EXPECT_FALSE(player_.GetLists(lists, 0));
  MusicList radio;
  EXPECT_FALSE(player_.GetRadioLists(radio));
  // A failing Item or Name leaves that list out; a failing source fails.
  Script(L"FailCalls", {L"Item 4", L"Name 5"});
  lists.clear();
  ASSERT_TRUE(player_.GetLists(lists, 1));
  EXPECT_EQ(Names(lists), (std::vector<std::wstring>{L"Rock=Rock"}));
  Script(L"FailCalls", {L"LibrarySource"});
  EXPECT_FALSE(player_.GetLists(lists, 1));
}

// Not running: started here (the window then appears), its browser window
// is minimised; no window after five looks: false, after 600 ms.
TEST_F(ITunes, StartedHere) {
  Window(false);
  static std::vector<std::pair<std::wstring, int>> starts;
  starts.clear();
  CiTunesPlayer::SetStartHook([](const wchar_t* program, int show) {
    starts.emplace_back(program, show);
    Window(true);
  });
  MusicList lists;
  ASSERT_TRUE(player_.GetLists(lists, 1));
  EXPECT_EQ(starts, (std::vector<std::pair<std::wstring, int>>{{L"itunes.exe", SW_SHOWMINIMIZED}}));
  EXPECT_TRUE(Called("Window Minimized true"));
  EXPECT_EQ(lists.size(), 3u);

  Window(false);
  CiTunesPlayer::SetStartHook([](const wchar_t* program, int show) { starts.emplace_back(program, show); });
  const DWORD began = GetTickCount();
  EXPECT_FALSE(player_.GetLists(lists, 1));
  EXPECT_GE(GetTickCount() - began, 580u);
  EXPECT_EQ(starts.size(), 2u);
}

// Through the shell: "itunes.exe" as its App Paths entry names it, minimised.
TEST_F(ITunes, TheShellStartsTheProgramMinimised) {
  Window(false);
  zephtest::RegValueGuard appPath{HKEY_LOCAL_MACHINE,
                                  L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\itunes.exe", L""};
  ASSERT_TRUE(appPath.SetString(zephtest::MarkerRun::Program()));
  zephtest::MarkerRun marker;
  MusicList lists;
  EXPECT_FALSE(player_.GetLists(lists, 1));
  ASSERT_TRUE(marker.Wait());
  EXPECT_EQ(marker.Get("show"), std::to_string(SW_SHOWMINIMIZED));
}

// Play selects the list by name in the browser window (an object variant)
// and plays its first track; Stop always answers true.
TEST_F(ITunes, PlayAndStop) {
  MusicListEntry entry;
  entry.name = L"Jazz";
  ASSERT_TRUE(player_.Play(entry));
  EXPECT_EQ(Calls(), (std::vector<std::string>{"create", "App LibrarySource", "Source Playlists",
                                               "Playlists ItemByName Jazz", "Playlist 4 Tracks", "Tracks 4 Item 1",
                                               "App BrowserWindow", "Window SelectedPlaylist VT9 Playlist 4",
                                               "Track 4 Play"}));
  entry.name = L"Blues";
  EXPECT_FALSE(player_.Play(entry));
  entry.name = L"Empty";
  EXPECT_FALSE(player_.Play(entry)) << "no first track";
  DeleteFileW(LogPath().c_str());
  EXPECT_TRUE(player_.Stop());
  EXPECT_EQ(Calls(), (std::vector<std::string>{"create", "App Stop"}));
  Window(false);
  DeleteFileW(LogPath().c_str());
  EXPECT_TRUE(player_.Stop());
  entry.name = L"Jazz";
  EXPECT_FALSE(player_.Play(entry)) << "not running: not started";
  EXPECT_TRUE(Calls().empty());
}

// Capture takes the current list's name; none, or a failing name: false.
TEST_F(ITunes, CaptureTheCurrentList) {
  MusicListEntry entry;
  entry.genre = L"old";
  entry.id = 4;
  Script(L"Current", 3);
  ASSERT_TRUE(player_.CaptureCurrentList(entry, nullptr));
  EXPECT_EQ(entry.name, L"Jazz");
  EXPECT_EQ(entry.tag, L"Jazz");
  EXPECT_EQ(entry.genre, L"");
  EXPECT_EQ(entry.id, -1);
  Script(L"FailCalls", {L"Name 4"});
  EXPECT_FALSE(player_.CaptureCurrentList(entry, nullptr));
  Script(L"FailCalls", std::vector<std::wstring>{});
  Script(L"Current", 0xFFFFFFFF);
  EXPECT_FALSE(player_.CaptureCurrentList(entry, nullptr));
  Window(false);
  Script(L"Current", 3);
  EXPECT_FALSE(player_.CaptureCurrentList(entry, nullptr));
}

// The window there but no object: lists, play and capture answer true with
// nothing done.
TEST_F(ITunes, CreationFailing) {
  Script(L"CreateFails", 1);
  MusicList lists;
  EXPECT_TRUE(player_.GetLists(lists, 1));
  EXPECT_TRUE(lists.empty());
  MusicListEntry entry;
  entry.name = L"Jazz";
  EXPECT_TRUE(player_.Play(entry));
  entry.name = L"kept";
  EXPECT_TRUE(player_.CaptureCurrentList(entry, nullptr));
  EXPECT_EQ(entry.name, L"kept");
  EXPECT_EQ(Calls(), (std::vector<std::string>{"create", "create", "create"}));
}

}  // namespace

namespace {

// The real media-player server refuses the radio database: the
// automation-server players have no radio lists.
TEST(RealServer, HasNoRadioLists) {
  CoInitialize(nullptr);
  HMODULE server = LoadLibraryW(L"VelmarisCOMWMP9.dll");
  ASSERT_NE(server, nullptr);
  using EntryPoint = HRESULT(STDAPICALLTYPE*)();
  auto registerServer = BindExport<EntryPoint>(server, "DllRegisterServer");
  auto unregisterServer = BindExport<EntryPoint>(server, "DllUnregisterServer");
  ASSERT_TRUE(registerServer && unregisterServer && SUCCEEDED(registerServer()));
  {
    CCOMMediaPlayer player;
    ASSERT_TRUE(zephtest::WaitFor([&] { return player.ServersKnown(); }));
    player.Init(L"wmplayer.exe", L"Windows Media Player");
    MusicList lists;
    EXPECT_FALSE(player.GetRadioLists(lists));
    EXPECT_TRUE(lists.empty());
  }
  unregisterServer();
  CoUninitialize();
}

}  // namespace
