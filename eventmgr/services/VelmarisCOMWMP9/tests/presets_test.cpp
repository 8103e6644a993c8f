// Presets saved as ASX files and played again, and the library view of the
// player's play lists, against the fake control.
#include <windows.h>

#include <chrono>

#include "KeyHook.h"
#include "Marker.h"
#include "ServerFixture.h"

using namespace wmp9test;

namespace {

class PresetsTest : public ServerFixture {
 protected:
  // The player runs, so that nothing waits for it to start.
  AppWindow player_{L"WMPlayerApp"};
  zephtest::TempDir dir_;
};

std::string Ansi(const std::wstring& text) {
  int n = WideCharToMultiByte(CP_THREAD_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n - 1 : 0, '\0');
  WideCharToMultiByte(CP_THREAD_ACP, 0, text.c_str(), -1, out.data(), n, nullptr, nullptr);
  return out;
}

TEST_F(PresetsTest, GetPlaylistWritesTheCurrentPlaylistAsAsx) {
  const std::wstring long900(900, L'c');
  const std::wstring bannerUrl = L"http://b/" + std::wstring(891, L'b');
  int list = FakePlayerAddPlaylist(L"Road & <Trip>", true);
  FakePlayerPlaylistAttribute(list, L"Author", L"Me \"myself\"");
  FakePlayerPlaylistAttribute(list, L"PlaylistType", L"static");  // not kept
  FakePlayerPlaylistAttribute(list, L"Abstract", nullptr);         // no value
  FakePlayerPlaylistAttribute(list, L"", L"nameless");
  int a = FakePlayerAddItem(list, L"a", 1);
  FakePlayerItemAttribute(list, a, L"Title", L"Caf\u00e9 > all");
  FakePlayerItemAttribute(list, a, L"AuThOr", L"B&C");
  FakePlayerItemAttribute(list, a, L"SourceURL", L"file:///c:/a b.mp3");
  FakePlayerItemAttribute(list, a, L"Copyright", long900.c_str());
  FakePlayerItemAttribute(list, a, L"BannerURL", bannerUrl.c_str());
  FakePlayerItemAttribute(list, a, L"HTMLView", L"http://h/?x=1&y=2");
  int b = FakePlayerAddItem(list, L"b", 1);
  FakePlayerItemAttribute(list, b, L"Title", L"Second");
  FakePlayerItemAttribute(list, b, L"Author", L"Lost");
  FakePlayerFail(L"Media(0,1).getAttributeName(1)", E_FAIL);  // its last attribute
  int c = FakePlayerAddItem(list, L"c", 1);
  FakePlayerItemAttribute(list, c, L"Title", L"Not fetched");
  FakePlayerFail(L"Playlist(0).get_Item(2)", E_FAIL);
  int d = FakePlayerAddItem(list, L"d", 1);
  FakePlayerItemAttribute(list, d, L"Title", std::wstring(799, L't').append(L"&tail").c_str());
  FakePlayerSetCurrent(list, 0);

  auto presets = Create<IVelmarisMediaPresets>();
  CComBSTR value(L""), hint(dir_.Path() + L"Preset 1");
  BSTR valueBefore = value.m_str, hintBefore = hint.m_str;
  ASSERT_EQ(S_OK, presets->GetPlaylist(&value, &hint));
  EXPECT_EQ(valueBefore, value.m_str) << "neither text is changed";
  EXPECT_EQ(hintBefore, hint.m_str);
  EXPECT_EQ(dir_.Path() + L"Preset 1", Text(hint));

  const std::string expected =
      "<ASX version =\"3.0\">\r\n"
      "<Title>Road &amp; &lt;Trip&gt;</Title>\r\n"
      "<author>Me &quot;myself&quot;</author>\r\n"
      "<Entry>\r\n" +
      Ansi(L"<title>Caf\u00e9 &gt; all</title>\r\n") +
      "<author>B&amp;C</author>\r\n"
      "<REF HREF=\"file:///c:/a b.mp3\"/>\r\n"
      "<copyright>" + std::string(800, 'c') + "</copyright>\r\n"
      "<Banner HREF=\"" + zephtest::Narrow(bannerUrl) + "\"/>\r\n"
      "<PARAM name=\"htmlview\" value=\"http://h/?x=1&amp;y=2\"/>\r\n"
      "</Entry>\r\n"
      "<Entry>\r\n"
      "<title>Second</title>\r\n"
      "</Entry>\r\n"
      "<Entry>\r\n"
      "<title>" + std::string(799, 't') + "&amp;</title>\r\n"
      "</Entry>\r\n"
      "</ASX>\r\n";
  EXPECT_EQ(expected, zephtest::ReadFileBytes(dir_.Path() + L"Preset 1.asx"));
  EXPECT_EQ(GetACP() == 1252 ? std::string("Caf\xE9") : Ansi(L"Caf\u00e9"), Ansi(L"Caf\u00e9"));

  CComBSTR title;
  ASSERT_EQ(S_OK, presets->get_PlaylistTitle(&title));
  EXPECT_EQ(L"Road & <Trip>", Text(title));
  CHAR osd = 5;
  ASSERT_EQ(S_OK, presets->get_HandlesMediaPresetsOSD(&osd));
  EXPECT_EQ(0, osd);
  EXPECT_EQ(E_POINTER, presets->get_PlaylistTitle(nullptr));
}

TEST_F(PresetsTest, ThePresetPathIsTheHintThenTheValue) {
  int list = FakePlayerAddPlaylist(nullptr, true);  // no readable name: no title line
  int item = FakePlayerAddItem(list, L"x", 1);
  FakePlayerItemAttribute(list, item, L"Title", L"x");
  FakePlayerSetCurrent(list, 0);
  auto presets = Create<IVelmarisMediaPresets>();
  std::wstring old = dir_.Path() + L"ba.asx";
  ASSERT_TRUE(zephtest::WriteFileBytes(old, std::string(5000, 'o')));
  CComBSTR value(L"a"), hint(dir_.Path() + L"b");
  ASSERT_EQ(S_OK, presets->GetPlaylist(&value, &hint));
  EXPECT_EQ("<ASX version =\"3.0\">\r\n<Entry>\r\n<title>x</title>\r\n</Entry>\r\n</ASX>\r\n",
            zephtest::ReadFileBytes(old))
      << "an existing file is replaced";
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((dir_.Path() + L"ab.asx").c_str()));
}

// No file written is no success.
TEST_F(PresetsTest, GetPlaylistFailsWhenItWritesNoFile) {
  auto presets = Create<IVelmarisMediaPresets>();
  CComBSTR value(L""), hint(dir_.Path() + L"none");
  EXPECT_EQ(E_FAIL, presets->GetPlaylist(&value, &hint)) << "no current play list";
  int list = FakePlayerAddPlaylist(L"Empty", true);
  FakePlayerSetCurrent(list, -1);
  EXPECT_EQ(E_FAIL, presets->GetPlaylist(&value, &hint)) << "an empty play list";
  FakePlayerAddItem(list, L"x", 1);
  CComBSTR missing(dir_.Path() + L"no such folder\\p");
  EXPECT_EQ(E_FAIL, presets->GetPlaylist(&value, &missing)) << "the file cannot be made";
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((dir_.Path() + L"none.asx").c_str()));
  EXPECT_EQ(0, FakePlayerLiveObjects());
}

TEST_F(PresetsTest, SetPlaylistPutsTheUrlAndPlays) {
  int list = FakePlayerAddPlaylist(L"From file", false);
  FakePlayerAddItem(list, L"x", 1);
  FakePlayerSetCurrent(list, 0);
  auto presets = Create<IVelmarisMediaPresets>();
  ASSERT_EQ(S_OK, presets->SetPlaylist(CComBSTR(L"a"), CComBSTR(L"C:\\p\\b")));
  EXPECT_EQ((std::vector<std::wstring>{L"Player.put_URL(C:\\p\\ba.asx)", L"Controls.play", L"Player.get_currentPlaylist",
                                       L"Playlist(0).get_name"}),
            LinkedActions());
  CComBSTR title;
  ASSERT_EQ(S_OK, presets->get_PlaylistTitle(&title));
  EXPECT_EQ(L"From file", Text(title));

  // Without a readable name the first item's title stands for it.
  FakePlayerItemAttribute(list, 0, L"Title", L"First song");
  FakePlayerFail(L"Playlist(0).get_name", E_FAIL);
  ASSERT_EQ(S_OK, presets->SetPlaylist(CComBSTR(L""), CComBSTR(L"C:\\p\\c")));
  title.Empty();
  ASSERT_EQ(S_OK, presets->get_PlaylistTitle(&title));
  EXPECT_EQ(L"First song", Text(title));

  FakePlayerFail(L"Player.put_URL(C:\\p\\d.asx)", E_UNEXPECTED);
  EXPECT_EQ(E_FAIL, presets->SetPlaylist(CComBSTR(L""), CComBSTR(L"C:\\p\\d")));
  EXPECT_EQ(0, FakePlayerLiveObjects());
}

TEST_F(PresetsTest, TheLibraryIsOneDirectoryOfThePlayersPlaylists) {
  FakePlayerAddPlaylist(L"Jazz", true);
  FakePlayerAddPlaylist(L"Now playing", false);
  FakePlayerAddPlaylist(L"Rock", true);
  auto library = Create<IVelmarisMediaLibrary>();
  LONG count = -1;
  ASSERT_EQ(S_OK, library->get_DirectoryCount(&count));
  EXPECT_EQ(0, count) << "closed";
  CComBSTR text;
  EXPECT_EQ(E_FAIL, library->get_DirectoryName(0, &text));
  EXPECT_EQ(E_FAIL, library->get_EntryName(0, 0, &text));
  EXPECT_EQ(E_FAIL, library->get_EntryCount(0, &count));
  EXPECT_EQ(0, count);
  for (LONG wrong : {0, 2, -2, -1}) EXPECT_EQ(E_FAIL, library->put_Database(wrong)) << wrong;
  LONG untouched = 42;
  EXPECT_EQ(S_OK, library->get_Database(&untouched));
  EXPECT_EQ(42, untouched);

  ASSERT_EQ(S_OK, library->put_Database(1));
  EXPECT_EQ(E_FAIL, library->put_Database(1)) << "already open";
  ASSERT_EQ(S_OK, library->get_DirectoryCount(&count));
  EXPECT_EQ(1, count);
  ASSERT_EQ(S_OK, library->get_DirectoryName(0, &text));
  EXPECT_EQ(L"", Text(text));
  text.Empty();
  EXPECT_EQ(E_FAIL, library->get_DirectoryName(1, &text));
  EXPECT_EQ(E_FAIL, library->get_EntryCount(1, &count));
  text.Empty();
  ASSERT_EQ(S_OK, library->get_EntryName(0, 0, &text));
  EXPECT_EQ(L"", Text(text)) << "before any EntryTag";
  ASSERT_EQ(S_OK, library->get_EntryCount(0, &count));
  ASSERT_EQ(2, count);
  const wchar_t* kNames[] = {L"Jazz", L"Rock"};
  for (LONG i = 0; i < count; ++i) {
    CComBSTR tag, name;
    ASSERT_EQ(S_OK, library->get_EntryTag(7, i, &tag)) << "the directory is not looked at";
    ASSERT_EQ(S_OK, library->get_EntryName(3, 9, &name));
    EXPECT_EQ(std::wstring(kNames[i]), Text(tag));
    EXPECT_EQ(Text(tag), Text(name));
  }
  text.Empty();
  EXPECT_EQ(E_FAIL, library->get_EntryTag(0, 2, &text));
  text.Empty();
  ASSERT_EQ(S_OK, library->get_EntryName(0, 0, &text));
  EXPECT_EQ(L"", Text(text)) << "a failed EntryTag forgets the name";
  EXPECT_EQ(E_FAIL, library->PlayEntry(CComBSTR(L"Jazz"))) << "the library is open";

  ASSERT_EQ(S_OK, library->put_Database(-1));
  EXPECT_EQ(0, FakePlayerLiveObjects()) << "closing takes the link down";
  EXPECT_EQ(E_FAIL, library->put_Database(-1));
  ASSERT_EQ(S_OK, library->get_DirectoryCount(&count));
  EXPECT_EQ(0, count);
  text.Empty();
  EXPECT_EQ(E_FAIL, library->get_EntryTag(0, 0, &text));
}

TEST_F(PresetsTest, PlayEntryPlaysAPlaylistByNameOrAPresetByPath) {
  FakePlayerAddPlaylist(L"Jazz", true);
  FakePlayerAddPlaylist(L"Rock", true);
  auto library = Create<IVelmarisMediaLibrary>();
  ASSERT_EQ(S_OK, library->PlayEntry(CComBSTR(L"Rock")));
  EXPECT_EQ(1, FakePlayerCurrentPlaylist());
  auto linked = LinkedActions();
  ASSERT_GE(linked.size(), 2u);
  EXPECT_EQ(L"Controls.play", linked.back());
  LONG count = -1;
  ASSERT_EQ(S_OK, library->get_DirectoryCount(&count));
  EXPECT_EQ(0, count) << "closed again";

  FakePlayerClearLog();
  EXPECT_EQ(E_FAIL, library->PlayEntry(CComBSTR(L"rock"))) << "tags compare with case";
  EXPECT_EQ(E_FAIL, library->PlayEntry(CComBSTR(L"Blues")));
  ASSERT_EQ(S_OK, library->get_DirectoryCount(&count));
  EXPECT_EQ(0, count);
  EXPECT_FALSE(Called(L"Controls.play"));

  FakePlayerClearLog();
  const std::wstring preset = L"C:\\Users\\u\\AppData\\Tarvello\\Velmaris\\Presets\\Jazz";
  ASSERT_EQ(S_OK, library->PlayEntry(CComBSTR(preset)));
  EXPECT_TRUE(Called(L"Player.put_URL(" + preset + L".asx)")) << "a preset, though a play list has its name";
  EXPECT_FALSE(Called(L"PlaylistCollection.getAll"));

  FakePlayerClearLog();
  ASSERT_EQ(S_OK, library->PlayEntry(CComBSTR(L"")));
  EXPECT_EQ((std::vector<std::wstring>{L"Controls.stop"}), LinkedActions());
}

// The player not running: an empty tag does nothing; any other starts it.
TEST_F(PresetsTest, PlayEntryStartsTheApplicationWhenItIsNotRunning) {
  DestroyWindow(player_.Get());
  auto library = Create<IVelmarisMediaLibrary>();
  ASSERT_EQ(S_OK, library->PlayEntry(CComBSTR(L"")));
  EXPECT_TRUE(fakeplayer::Calls().empty());

  FakePlayerAddPlaylist(L"Jazz", true);
  zephtest::MarkerRun marker;
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(S_OK, library->PlayEntry(CComBSTR(L"Jazz")));
  auto waited = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(marker.Wait());
  EXPECT_NE(std::wstring::npos, marker.GetW("cmdline").find(L"zephmarker_v9.exe"));
  EXPECT_GE(waited, std::chrono::milliseconds(9900)) << "it waits for the player to come up";
  EXPECT_EQ(0, FakePlayerCurrentPlaylist());
}

// A start the shell refuses is not waited for (Launch answers S_OK all the
// same).
TEST_F(PresetsTest, AFailedStartIsNotWaitedFor) {
  DestroyWindow(player_.Get());
  auto library = Create<IVelmarisMediaLibrary>(L"ehshell.exe");  // no Media Center anywhere
  CComPtr<IVelmarisApp> app;
  library.QueryInterface(&app);
  EXPECT_EQ(S_OK, app->Launch());
  FakePlayerAddPlaylist(L"Jazz", true);
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(S_OK, library->PlayEntry(CComBSTR(L"Jazz")));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(10000));
  EXPECT_EQ(0, FakePlayerCurrentPlaylist());
}

// The Media Center comes to the front and switches to its player (Ctrl+M)
// before a preset plays; when another window is in front it is started
// again first, and once started by the server it is left alone.
TEST_F(PresetsTest, TheMediaCenterIsBroughtUpBeforeAPresetPlays) {
  zephtest::KeyHook hook;
  ASSERT_TRUE(hook.Installed());
  WNDCLASSW wc = {};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"eHome Render Window";
  RegisterClassW(&wc);
  HWND mediaCenter = CreateWindowExW(0, wc.lpszClassName, L"Media Center", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20,
                                     200, 100, nullptr, nullptr, wc.hInstance, nullptr);
  ASSERT_NE(nullptr, mediaCenter);
  SetForegroundWindow(mediaCenter);
  ASSERT_TRUE(zephtest::WaitFor([&] {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    return GetForegroundWindow() == mediaCenter;
  }));
  auto isCtrlM = [](const std::vector<zephtest::KeyRecord>& keys) {
    auto vk = [](DWORD k) { return k == VK_LCONTROL ? static_cast<DWORD>(VK_CONTROL) : k; };
    return keys.size() == 4 && vk(keys[0].vk) == VK_CONTROL && !keys[0].up && keys[1].vk == 'M' && !keys[1].up &&
           keys[2].vk == 'M' && keys[2].up && vk(keys[3].vk) == VK_CONTROL && keys[3].up;
  };

  auto presets = Create<IVelmarisMediaPresets>(L"ehshell.exe");
  hook.Drain();
  ASSERT_EQ(S_OK, presets->SetPlaylist(CComBSTR(L""), CComBSTR(L"C:\\p\\front")));
  EXPECT_TRUE(isCtrlM(hook.Drain())) << "in front: only the switch";
  EXPECT_TRUE(Called(L"Player.put_URL(C:\\p\\front.asx)"));

  // Another window in front: the Media Center is started again first.
  zephtest::TempDir dir;
  std::wstring folder = dir.Path() + L"ehome";
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  ASSERT_TRUE(CopyFileW(zephtest::MarkerRun::Program().c_str(), (folder + L"\\ehshell.exe").c_str(), FALSE));
  SetText(HKEY_LOCAL_MACHINE, kMediaCenterCommand, nullptr, L"\"" + folder + L"\\ehshell.exe\"");
  {
    zephtest::FocusWindow other;
    ASSERT_EQ(other.Handle(), GetForegroundWindow());
    zephtest::MarkerRun marker;
    hook.Drain();
    ASSERT_EQ(S_OK, presets->SetPlaylist(CComBSTR(L""), CComBSTR(L"C:\\p\\behind")));
    ASSERT_TRUE(marker.Wait());
    EXPECT_NE(std::wstring::npos, marker.GetW("cmdline").find(L"/HOMEPAGE:AUDIO.HOME.XML"));
    EXPECT_TRUE(isCtrlM(hook.Drain()));

    // Started by the server: no more bring-up until the application is named again.
    ASSERT_EQ(S_OK, presets->SetPlaylist(CComBSTR(L""), CComBSTR(L"C:\\p\\again")));
    EXPECT_TRUE(hook.Drain().empty());
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, marker.Pid());
    zephtest::KillProcessById(marker.Pid());
    if (process) {
      WaitForSingleObject(process, zephtest::kLongWaitMs);
      CloseHandle(process);
    }
  }
  DestroyWindow(mediaCenter);
}

}  // namespace
