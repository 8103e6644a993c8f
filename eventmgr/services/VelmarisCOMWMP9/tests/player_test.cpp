// The server's application, mode, scan and media-information interfaces
// against the fake player control, and its launches of the marker.
#include <windows.h>

#include <olectl.h>
#include <wmp.h>

#include "Marker.h"
#include "ServerFixture.h"

using namespace wmp9test;

namespace {

class PlayerTest : public ServerFixture {};

// Top-level "Static" windows of this process: the link's host windows.
int HostWindowsOfThisProcess() {
  int count = 0;
  EnumWindows(
      [](HWND window, LPARAM param) -> BOOL {
        DWORD pid = 0;
        wchar_t name[32] = {};
        GetWindowThreadProcessId(window, &pid);
        GetClassNameW(window, name, 32);
        if (pid == GetCurrentProcessId() && _wcsicmp(name, L"Static") == 0) ++*reinterpret_cast<int*>(param);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&count));
  return count;
}

TEST_F(PlayerTest, ActiveAppIsLoweredAndSelectsTheApplication) {
  auto app = Create<IVelmarisApp>(nullptr);
  CComBSTR name, active;
  ASSERT_EQ(S_OK, app->put_ActiveApp(CComBSTR(L"EHSHELL.EXE")));
  ASSERT_EQ(S_OK, app->get_ActiveApp(&active));
  EXPECT_EQ(L"ehshell.exe", Text(active));
  ASSERT_EQ(S_OK, app->get_FriendlyName(&name));
  EXPECT_EQ(L"Windows Media Center", Text(name));

  // Another object shares the process's application.
  auto other = Create<IVelmarisApp>(nullptr);
  name.Empty();
  ASSERT_EQ(S_OK, other->get_FriendlyName(&name));
  EXPECT_EQ(L"Windows Media Center", Text(name));
  ASSERT_EQ(S_OK, other->put_ActiveApp(CComBSTR(L"WMPlayer.EXE")));
  name.Empty();
  ASSERT_EQ(S_OK, app->get_FriendlyName(&name));
  EXPECT_EQ(L"Windows Media Player", Text(name));
  EXPECT_EQ(E_POINTER, app->get_FriendlyName(nullptr));
  EXPECT_EQ(E_POINTER, app->get_ActiveApp(nullptr));
}

TEST_F(PlayerTest, AppPathOfThePlayerAndOfTheMediaCenter) {
  auto app = Create<IVelmarisApp>();
  SetEnvironmentVariableW(L"ZEPH_WMP_DIR", zephtest::TestDir().c_str());
  HKEY key;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPlayerAppPaths, 0, KEY_SET_VALUE, &key));
  const wchar_t kExpand[] = L"%ZEPH_WMP_DIR%zephmarker_v9.exe";
  RegSetValueExW(key, nullptr, 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(kExpand), sizeof kExpand);
  RegCloseKey(key);
  CComBSTR path;
  ASSERT_EQ(S_OK, app->get_AppPath(&path));
  EXPECT_EQ(zephtest::TestDir() + L"zephmarker_v9.exe", Text(path));
  SetEnvironmentVariableW(L"ZEPH_WMP_DIR", nullptr);

  ASSERT_EQ(S_OK, app->put_ActiveApp(CComBSTR(L"ehshell.exe")));
  path.Empty();
  EXPECT_EQ(E_FAIL, app->get_AppPath(&path)) << "no command registered";
  struct Case {
    const wchar_t* command;
    const wchar_t* path;
  } kCases[] = {
      {L"\"C:\\Media Center\\ehshell.exe\" /nostartupanimation", L"C:\\Media Center\\ehshell.exe"},
      {L"C:\\mc\\ehshell.exe /x", L"C:\\mc\\ehshell.exe /x"},
      {L"\"C:\\unclosed\\ehshell.exe", L"C:\\unclosed\\ehshell.exe"},
  };
  for (const Case& c : kCases) {
    SetText(HKEY_LOCAL_MACHINE, kMediaCenterCommand, nullptr, c.command);
    path.Empty();
    ASSERT_EQ(S_OK, app->get_AppPath(&path)) << zephtest::Narrow(c.command);
    EXPECT_EQ(std::wstring(c.path), Text(path));
  }
  EXPECT_EQ(E_POINTER, app->get_AppPath(nullptr));
  EXPECT_TRUE(fakeplayer::Calls().empty()) << "no link for the application's own data";
}

// The link: the control is made in the host window, learns the remote
// host through its site, and goes again after the call.
TEST_F(PlayerTest, ShuffleOverALinkThroughTheRemoteSite) {
  auto mode = Create<IVelmarisMediaMode>();
  FakePlayerSetShuffle(true);
  LONG value = 7;
  ASSERT_EQ(S_OK, mode->get_PlayerMode(&value));
  EXPECT_EQ(1, value);
  EXPECT_EQ((std::vector<std::wstring>{
                L"Control.Create", L"Control.SetClientSite(site)", L"Remote.GetServiceType=Remote 0",
                L"Remote.GetApplicationName=ORN Remote Host 0",
                L"Remote.GetScriptableObject=none " + std::to_wstring(E_NOTIMPL), L"Control.InitNew",
                L"Settings.getMode(shuffle)", L"Control.Close", L"Control.SetClientSite(null)"}),
            Actions());
  EXPECT_EQ(0, FakePlayerLiveObjects()) << "the link is down again";

  struct Case {
    LONG put;
    bool shuffle;
  } kCases[] = {{0, false}, {1, true}, {2, false}, {3, true}, {-1, true}, {-2, false}};
  for (const Case& c : kCases) {
    FakePlayerClearLog();
    ASSERT_EQ(S_OK, mode->put_PlayerMode(c.put)) << c.put;
    EXPECT_EQ(c.shuffle, FakePlayerShuffle()) << c.put;
    EXPECT_EQ((std::vector<std::wstring>{std::wstring(L"Settings.setMode(shuffle,") + (c.shuffle ? L"true" : L"false") +
                                         L")"}),
              LinkedActions());
    ASSERT_EQ(S_OK, mode->get_PlayerMode(&value));
    EXPECT_EQ(c.shuffle ? 1 : 0, value);
  }

  FakePlayerFail(L"Settings.getMode(shuffle)", E_ACCESSDENIED);
  value = 1;
  EXPECT_EQ(E_ACCESSDENIED, mode->get_PlayerMode(&value));
  EXPECT_EQ(0, value);
  FakePlayerFail(L"Control.Create", REGDB_E_CLASSNOTREG);
  EXPECT_EQ(E_FAIL, mode->get_PlayerMode(&value)) << "no link";
  EXPECT_EQ(E_FAIL, mode->put_PlayerMode(1));
  EXPECT_EQ(0, FakePlayerLiveObjects());
}

TEST_F(PlayerTest, MediaInformationNeedsTheObjectsOwnLink) {
  auto info = Create<IVelmarisMediaInfo>();
  int list = FakePlayerAddPlaylist(L"Evening", true);
  FakePlayerPlaylistAttribute(list, L"Name", L"Evening");
  FakePlayerPlaylistAttribute(list, L"PlaylistType", L"static");
  int item = FakePlayerAddItem(list, L"Nocturne", 200.7);
  FakePlayerItemAttribute(list, item, L"Artist", L"Field");
  FakePlayerItemAttribute(list, item, L"Album", L"Night");
  FakePlayerItemAttribute(list, item, L"WM/TrackNumber", L"7/12");
  FakePlayerSetCurrent(list, item);
  FakePlayerSetState(wmppsPlaying, 12.9);

  CComBSTR text;
  EXPECT_EQ(E_FAIL, info->get_TrackTitle(&text)) << "never connected";
  EXPECT_TRUE(fakeplayer::Calls().empty());

  ASSERT_EQ(S_OK, info->put_MediaInfoConnected(1));
  CHAR connected = 0;
  ASSERT_EQ(S_OK, info->get_MediaInfoConnected(&connected));
  EXPECT_EQ(1, connected);
  auto other = Create<IVelmarisMediaInfo>();
  connected = 0;
  ASSERT_EQ(S_OK, other->get_MediaInfoConnected(&connected));
  EXPECT_EQ(1, connected) << "the flag is the process's";
  text.Empty();
  EXPECT_EQ(E_FAIL, other->get_TrackTitle(&text)) << "the link is the object's";

  LONG number = -1;
  ASSERT_EQ(S_OK, info->get_TrackPosition(&number));
  EXPECT_EQ(12, number);
  ASSERT_EQ(S_OK, info->get_TrackDuration(&number));
  EXPECT_EQ(200, number);
  text.Empty();
  ASSERT_EQ(S_OK, info->get_TrackTitle(&text));
  EXPECT_EQ(L"Nocturne", Text(text));
  text.Empty();
  ASSERT_EQ(S_OK, info->get_TrackArtist(&text));
  EXPECT_EQ(L"Field", Text(text));
  text.Empty();
  ASSERT_EQ(S_OK, info->get_TrackAlbum(&text));
  EXPECT_EQ(L"Night", Text(text));
  ASSERT_EQ(S_OK, info->get_TrackNumber(&number));
  EXPECT_EQ(7, number);
  CHAR radio = 5;
  ASSERT_EQ(S_OK, info->get_IsRadio(&radio));
  EXPECT_EQ(0, radio);

  struct State {
    WMPPlayState player;
    LONG answer;
  } kStates[] = {{wmppsPlaying, 2},    {wmppsPaused, 3},       {wmppsScanForward, 5}, {wmppsScanReverse, 4},
                 {wmppsReady, 1},      {wmppsStopped, 1},      {wmppsBuffering, 6},   {wmppsTransitioning, 6},
                 {wmppsWaiting, 6},    {wmppsMediaEnded, 6},   {wmppsReconnecting, 6}, {wmppsUndefined, 6}};
  for (const State& s : kStates) {
    FakePlayerSetState(s.player, 0);
    ASSERT_EQ(S_OK, info->get_PlayState(&number)) << s.player;
    EXPECT_EQ(s.answer, number) << s.player;
  }

  // No call of these opened a second link.
  auto calls = fakeplayer::Calls();
  EXPECT_EQ(1, std::count(calls.begin(), calls.end(), L"Control.Create"));

  // A failure of the player takes the link down.
  FakePlayerFail(L"Player.get_playState", E_UNEXPECTED);
  EXPECT_EQ(E_FAIL, info->get_PlayState(&number));
  EXPECT_EQ(0, FakePlayerLiveObjects());
  EXPECT_EQ(E_FAIL, info->get_TrackPosition(&number));
  ASSERT_EQ(S_OK, info->put_MediaInfoConnected(1));
  EXPECT_NE(0, FakePlayerLiveObjects());

  ASSERT_EQ(S_OK, info->put_MediaInfoConnected(-1));
  EXPECT_EQ(0, FakePlayerLiveObjects()) << "any value but 1 takes the link down";
  ASSERT_EQ(S_OK, info->get_MediaInfoConnected(&connected));
  EXPECT_EQ(0, connected);
  text.Empty();
  EXPECT_EQ(E_FAIL, info->get_TrackTitle(&text));
}

// An object released with its link up takes the link with it.
TEST_F(PlayerTest, ReleasingAnObjectTakesItsLinkDown) {
  auto info = Create<IVelmarisMediaInfo>();
  ASSERT_EQ(S_OK, info->put_MediaInfoConnected(1));
  EXPECT_NE(0, FakePlayerLiveObjects());
  EXPECT_EQ(1, HostWindowsOfThisProcess());
  FakePlayerClearLog();
  info.Release();
  EXPECT_EQ(0, FakePlayerLiveObjects());
  EXPECT_EQ((std::vector<std::wstring>{L"Control.Close", L"Control.SetClientSite(null)"}), fakeplayer::Calls());
  EXPECT_EQ(0, HostWindowsOfThisProcess()) << "no host window is left";
}

TEST_F(PlayerTest, TrackNumbersAndPlaylistTags) {
  auto info = Create<IVelmarisMediaInfo>();
  int one = FakePlayerAddPlaylist(L"Tagged", true);
  FakePlayerPlaylistAttribute(one, L"Name", L"Tagged");
  FakePlayerPlaylistAttribute(one, L"Genre", L"Jazz");
  int plain = FakePlayerAddPlaylist(L"Plain", true);
  FakePlayerPlaylistAttribute(plain, L"Name", L"Plain");
  const wchar_t* kNumbers[][2] = {{L"3", L"3"}, {L"12/14", L"12"}, {L"", L"0"}, {L"x", L"0"}, {nullptr, L"0"}};
  for (auto& n : kNumbers) {
    int item = FakePlayerAddItem(one, L"song", 1);
    if (n[0]) FakePlayerItemAttribute(one, item, L"WM/TrackNumber", n[0]);
  }
  ASSERT_EQ(S_OK, info->put_MediaInfoConnected(1));
  for (int i = 0; i < 5; ++i) {
    FakePlayerSetCurrent(one, i);
    LONG number = -1;
    ASSERT_EQ(S_OK, info->get_TrackNumber(&number));
    EXPECT_EQ(_wtoi(kNumbers[i][1]), number) << (kNumbers[i][0] ? zephtest::Narrow(kNumbers[i][0]) : "absent");
  }

  CComBSTR tag;
  ASSERT_EQ(S_OK, info->get_PlaylistTag(&tag));
  EXPECT_EQ(L"Tagged", Text(tag)) << "more than one attribute: its name";
  FakePlayerSetCurrent(plain, -1);
  tag.Empty();
  ASSERT_EQ(S_OK, info->get_PlaylistTag(&tag));
  EXPECT_EQ(L"<default>", Text(tag));
  // The same name again answers the remembered tag without looking further.
  FakePlayerClearLog();
  tag.Empty();
  ASSERT_EQ(S_OK, info->get_PlaylistTag(&tag));
  EXPECT_EQ(L"<default>", Text(tag));
  EXPECT_FALSE(Called(L"Playlist(1).get_attributeCount"));
  ASSERT_EQ(S_OK, info->put_MediaInfoConnected(0));
}

TEST_F(PlayerTest, PlayerScanSelectsAndPlaysAPlaylistByIndex) {
  HKEY key;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, kVelmarisKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                           nullptr));
  RegCloseKey(key);
  auto scan = Create<IVelmarisMediaScan>();
  FakePlayerAddPlaylist(L"First", true);
  FakePlayerAddPlaylist(L"Elsewhere", false);
  FakePlayerAddPlaylist(L"Second", true);
  FakePlayerAddPlaylist(L"Third", true);
  CComBSTR title;
  ASSERT_EQ(S_OK, scan->get_PlayerTitle(&title));
  EXPECT_EQ(nullptr, title.m_str) << "none before a selection";

  struct Case {
    LONG put;
    const wchar_t* plays;
    const wchar_t* stored;
  } kCases[] = {{1, L"Second", L"1"}, {-1, L"Third", L"2"}, {3, L"First", L"0"}, {40, L"First", L"0"},
                {2, L"Third", L"2"}, {0, L"First", L"0"}};
  const wchar_t* kIndexOf[] = {L"First", L"Elsewhere", L"Second", L"Third"};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.put);
    FakePlayerClearLog();
    ASSERT_EQ(S_OK, scan->put_PlayerScan(c.put));
    int playing = FakePlayerCurrentPlaylist();
    ASSERT_GE(playing, 0);
    EXPECT_EQ(std::wstring(c.plays), kIndexOf[playing]);
    auto linked = LinkedActions();
    ASSERT_GE(linked.size(), 3u);
    EXPECT_EQ(L"Controls.play", linked.back());
    EXPECT_EQ(L"Player.put_currentPlaylist(Playlist(" + std::to_wstring(playing) + L"))", linked[linked.size() - 3]);
    EXPECT_EQ(std::wstring(c.stored), TextValue(HKEY_CURRENT_USER, kVelmarisKey, L"WMPScanIndex"));
    LONG stored = -1;
    ASSERT_EQ(S_OK, scan->get_PlayerScan(&stored));
    EXPECT_EQ(_wtoi(c.stored), stored);
    title.Empty();
    ASSERT_EQ(S_OK, scan->get_PlayerTitle(&title));
    EXPECT_EQ(std::wstring(c.plays), Text(title));
    EXPECT_EQ(0, FakePlayerLiveObjects());
  }
  // The title belongs to the object that chose.
  auto other = Create<IVelmarisMediaScan>();
  title.Empty();
  ASSERT_EQ(S_OK, other->get_PlayerTitle(&title));
  EXPECT_EQ(nullptr, title.m_str);

  // Stored texts that are no number read as 0.
  for (const wchar_t* text : {L"", L"abc", L"-"}) {
    SetText(HKEY_CURRENT_USER, kVelmarisKey, L"WMPScanIndex", text);
    LONG stored = -1;
    ASSERT_EQ(S_OK, scan->get_PlayerScan(&stored));
    EXPECT_EQ(0, stored) << zephtest::Narrow(text);
  }
}

TEST_F(PlayerTest, PlayerScanWithoutPlaylistsOrKey) {
  auto scan = Create<IVelmarisMediaScan>();
  LONG stored = -1;
  ASSERT_EQ(S_OK, scan->get_PlayerScan(&stored));
  EXPECT_EQ(0, stored) << "no key";
  EXPECT_EQ(E_INVALIDARG, scan->put_PlayerScan(0)) << "the fetch's failure, after three attempts";
  auto calls = fakeplayer::Calls();
  EXPECT_EQ(3, std::count(calls.begin(), calls.end(), L"PlaylistArray.Item(0)"));
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kVelmarisKey)) << "the key is never created";

  FakePlayerAddPlaylist(L"Only", true);
  ASSERT_EQ(S_OK, scan->put_PlayerScan(5));
  EXPECT_EQ(0, FakePlayerCurrentPlaylist());
  FakePlayerFail(L"Player.get_playlistCollection", E_UNEXPECTED);
  EXPECT_EQ(E_FAIL, scan->put_PlayerScan(0));
}

TEST_F(PlayerTest, LaunchStartsThePlayerThroughItsAppPath) {
  auto app = Create<IVelmarisApp>();
  zephtest::MarkerRun marker;
  ASSERT_EQ(S_OK, app->Launch());
  ASSERT_TRUE(marker.Wait());
  EXPECT_NE(std::wstring::npos, marker.GetW("cmdline").find(L"zephmarker_v9.exe"));
  EXPECT_TRUE(fakeplayer::Calls().empty());
}

TEST_F(PlayerTest, LaunchStartsTheMediaCenterInItsFolderWithItsArguments) {
  zephtest::TempDir dir;
  std::wstring folder = dir.Path() + L"Media Center";
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  ASSERT_TRUE(CopyFileW(zephtest::MarkerRun::Program().c_str(), (folder + L"\\ehshell.exe").c_str(), FALSE));
  SetText(HKEY_LOCAL_MACHINE, kMediaCenterCommand, nullptr, L"\"" + folder + L"\\ehshell.exe\" /nostartupanimation");
  auto app = Create<IVelmarisApp>(L"ehshell.exe");
  {
    zephtest::MarkerRun marker;
    ASSERT_EQ(S_OK, app->Launch());
    ASSERT_TRUE(marker.Wait());
    std::wstring cmdline = marker.GetW("cmdline");
    EXPECT_NE(std::wstring::npos, cmdline.find(L"ehshell.exe")) << zephtest::Narrow(cmdline);
    EXPECT_NE(std::wstring::npos, cmdline.find(L"/HOMEPAGE:AUDIO.HOME.XML /PUSHSTARTPAGE:TRUE"));
    EXPECT_EQ(0, _wcsicmp(folder.c_str(), marker.GetW("cwd").c_str())) << marker.Get("cwd");
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, marker.Pid());
    ASSERT_NE(nullptr, process);
    zephtest::KillProcessById(marker.Pid());
    WaitForSingleObject(process, zephtest::kLongWaitMs);
    CloseHandle(process);
  }
  // Once the program is gone the shell cannot start it: S_OK all the same.
  ASSERT_TRUE(DeleteFileW((folder + L"\\ehshell.exe").c_str()));
  EXPECT_EQ(S_OK, app->Launch());
}

TEST_F(PlayerTest, LaunchAnswersSOkWhenThePlayerCannotBeStarted) {
  SetText(HKEY_LOCAL_MACHINE, kPlayerAppPaths, nullptr, zephtest::TestDir() + L"no_such_player\\wmplayer.exe");
  auto app = Create<IVelmarisApp>();
  EXPECT_EQ(S_OK, app->Launch());
}

// A client that enumerates the connection points finds the events point,
// the one FindConnectionPoint gives.
TEST_F(PlayerTest, TheEventsPointIsFoundAndListed) {
  auto app = Create<IVelmarisApp>();
  CComPtr<IConnectionPointContainer> container;
  ASSERT_EQ(S_OK, app.QueryInterface(&container));
  CComPtr<IConnectionPoint> found, none;
  ASSERT_EQ(S_OK, container->FindConnectionPoint(DIID__IVelmarisCOMEvents, &found));
  EXPECT_EQ(CONNECT_E_NOCONNECTION, container->FindConnectionPoint(IID_IDispatch, &none));

  CComPtr<IEnumConnectionPoints> points;
  ASSERT_EQ(S_OK, container->EnumConnectionPoints(&points));
  IConnectionPoint* listed[2] = {};
  ULONG fetched = 7;
  EXPECT_EQ(S_FALSE, points->Next(2, listed, &fetched));
  ASSERT_EQ(1u, fetched);
  CComPtr<IConnectionPoint> first;
  first.Attach(listed[0]);
  EXPECT_EQ(found.p, first.p);
  IID iid{};
  EXPECT_EQ(S_OK, first->GetConnectionInterface(&iid));
  EXPECT_TRUE(iid == DIID__IVelmarisCOMEvents);
  EXPECT_EQ(S_FALSE, points->Next(1, listed, &fetched));
  EXPECT_EQ(0u, fetched);

  // Reset, Skip and Clone walk the same list of one.
  EXPECT_EQ(S_OK, points->Reset());
  CComPtr<IEnumConnectionPoints> copy;
  ASSERT_EQ(S_OK, points->Clone(&copy));
  EXPECT_EQ(S_OK, copy->Skip(1));
  EXPECT_EQ(S_FALSE, copy->Skip(1));
  IConnectionPoint* again = nullptr;
  EXPECT_EQ(S_OK, points->Next(1, &again, nullptr));
  ASSERT_NE(nullptr, again);
  EXPECT_EQ(found.p, again);
  again->Release();
}

}  // namespace
