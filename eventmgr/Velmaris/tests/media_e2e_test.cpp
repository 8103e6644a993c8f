// The music-list presets through the running program: Velmaris.exe over the
// staged driver layer with the display keyboard of xpplcd.sim (ZEPHSIM),
// whose display's description allows 3 presets, the real media-player automation server
// (VelmarisCOMWMP9) registered over the scripted player control
// (tests/fakeplayer), a guiapp window as the running player, the test
// plug-in's requests and the stand-in settings library.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <regex>

#include "FakeOrnUI.h"
#include "FakePlayer.h"
#include "GuiApp.h"
#include "HubTestRequests.h"
#include "ProcAddress.h"
#include "QdFunctions.h"
#include "VelmarisStage.h"

namespace {

using namespace zephtest;
using namespace zephtest::velmaris;

constexpr ULONG kKeyboardModel = 0x2000B15, kDisplayModel = 0x4000B14;
const char kSets[] = "<HandlerSet Name=\"RecordA\"><Handler Class=\"Recorder\"/></HandlerSet>";

// The control mouse with the plug-in's recorder, so that the plug-in meets
// its host.
std::string MouseDescription() { return RecordingMouseDescription("HandlerSet=\"Blank\"", "HandlerSet=\"RecordA\""); }

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

using EntryPoint = HRESULT(STDAPICALLTYPE*)();

class MediaEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    KeepStandardStreamsToThisProcess();
    CoInitialize(nullptr);
    ASSERT_TRUE(stage_.ok());
    SetEnvironmentVariableW(L"HUBTEST_REQUESTS", L"1");
    ASSERT_TRUE(stage_.AddHandlerSets(kSets));
    ASSERT_TRUE(stage_.PutDescription(L"PointingDevice", kControlMouseModel, MouseDescription()));
    ASSERT_TRUE(stage_.PutDescription(L"Keyboard", kKeyboardModel,
                                      "<Devices><Device Model=\"" + std::to_string(kKeyboardModel) +
                                          "\" Class=\"2\" DisplayName=\"Sim Display Keyboard\"/></Devices>"));
    ASSERT_TRUE(stage_.PutDescription(L"Display", kDisplayModel,
                                      "<Devices><Device Model=\"" + std::to_string(kDisplayModel) +
                                          "\" Class=\"4\" DisplayName=\"Media Display\"><Param "
                                          "MaxMusicList=\"3\"/></Device></Devices>"));
    ASSERT_TRUE(stage_.PutSettingsLibrary());
    ASSERT_TRUE(stage_.PutUserFile("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Source><Devices/></Source>\n"));
    ASSERT_TRUE(stage_.World().Load("velmouse20.sim"));
    ASSERT_TRUE(stage_.World().Load("xpplcd.sim"));
    ASSERT_TRUE(stage_.World().Ask("plug velmouse20").ok);
    ASSERT_TRUE(stage_.World().Ask("plug xpplcd").ok);
    // Windows Media Player 9 installed, no Media Center, the server
    // registered from the program's folder, the player running.
    ASSERT_TRUE(appPaths_.SetString(TestDir() + L"zephmarker_v9.exe"));
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\Applications\\ehshell.exe");
    ASSERT_TRUE(control_.Ok());
    server_ = LoadLibraryW((stage_.ProgramDir() + L"VelmarisCOMWMP9.dll").c_str());
    ASSERT_NE(server_, nullptr);
    auto registerServer = BindExport<EntryPoint>(server_, "DllRegisterServer");
    ASSERT_TRUE(registerServer && SUCCEEDED(registerServer()));
    ASSERT_TRUE(player_.Start(L"zephguiapp.exe", {L"--window", L"WMPlayerApp"}));
  }
  void TearDown() override {
    if (server_)
      if (auto unregisterServer = BindExport<EntryPoint>(server_, "DllUnregisterServer")) unregisterServer();
    SetEnvironmentVariableW(L"HUBTEST_REQUESTS", nullptr);
    CoUninitialize();
  }

  // One request to the plug-in in the program; its answer.
  std::wstring Ask(ULONG_PTR kind, const std::wstring& payload) {
    std::wstring answer;
    EXPECT_TRUE(hubtest::Request(run_->Pid(), kind, payload, answer)) << Narrow(payload);
    return answer;
  }
  std::wstring Media(const std::wstring& payload) { return Ask(kHubTestMedia, payload); }
  std::wstring Model() const {
    wchar_t hex[16];
    swprintf(hex, 16, L"%x", static_cast<unsigned>(kDisplayModel));
    return hex;
  }
  std::string UserFile() const { return ReadFileBytes(stage_.UserFile()); }
  std::vector<std::string> Notifications() const {
    std::vector<std::string> out;
    for (const std::string& line : Lines(logs_.Recorded()))
      if (line.rfind("SetPlaylist ", 0) == 0) out.push_back(line);
    return out;
  }
  HWND OpenSettings() {
    PostMessageW(run_->WaitForWindow(), WM_COMMAND, 132, 0);
    HWND found = nullptr;
    WaitFor([&] { return (found = velmaris::Run::WindowOf(run_->Pid(), L"ORNUIMainWndClass", true)) != nullptr; });
    return found;
  }
  bool WaitForUi(const std::string& line) const {
    return WaitFor([&] {
      for (const std::string& l : Lines(logs_.UiLog()))
        if (l == line) return true;
      return false;
    });
  }

  Stage stage_{{L"hubtest_plugin.dll", L"hubtest_plugin.xml"}};
  FakeLogs logs_;
  RegValueGuard appPaths_{HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\wmplayer.exe",
                          L""};
  fakeplayer::FakePlayerRegistration control_;
  HMODULE server_ = nullptr;
  GuiApp player_;
  std::unique_ptr<velmaris::Run> run_;
};

TEST_F(MediaEndToEnd, PresetsFromThePlayerSavedPlayedAndCaptured) {
  run_ = std::make_unique<velmaris::Run>(stage_);
  ASSERT_TRUE(run_->Start());
  ASSERT_TRUE(run_->WaitForWindow());
  // The player's play lists, before the first media request.
  ASSERT_TRUE(WaitFor([&] { return hubtest::FindRequestWindow(run_->Pid()) != nullptr; }));
  for (const wchar_t* list : {L"Morning", L"Evening", L"Night", L"Late"})
    ASSERT_NE(Ask(kHubTestPlayer, std::wstring(L"add|") + list).rfind(L"error", 0), 0u);
  // The plug-in knows its host once the mouse's recorder is made, the
  // display once it has arrived.
  ASSERT_TRUE(WaitFor([&] {
    std::wstring answer;
    return hubtest::Request(run_->Pid(), kHubTestMedia, L"max|" + Model(), answer) && answer == L"3";
  })) << Narrow(Media(L"max|" + Model()));

  // The first request of the device made the player's first three the
  // defaults, announced.
  EXPECT_EQ(Narrow(Media(L"lists|" + Model() + L"|saved")),
            "1\nplayer=Windows Media Player\nMorning|Morning||-1\nEvening|Evening||-1\nNight|Night||-1");
  ASSERT_EQ(Notifications().size(), 1u);
  const std::string handle = Notifications()[0].substr(12, Notifications()[0].find(' ', 12) - 12);
  EXPECT_EQ(Notifications()[0], "SetPlaylist " + handle +
                                    " fromCapture=0 playlists=Morning|Morning||-1; Evening|Evening||-1; "
                                    "Night|Night||-1 radio=none");

  // Lists with ids and OK: the device's parameters in "user.xml".
  HWND settings = OpenSettings();
  ASSERT_TRUE(settings);
  ASSERT_TRUE(SendFakeOrnUICommand(settings, L"presets " + Model() + L" Morning|Morning||11;Night|Night||12",
                                   kLongWaitMs));
  ASSERT_TRUE(WaitForUi("presets answered 1"));
  ASSERT_TRUE(SendFakeOrnUICommand(settings, L"ok", kLongWaitMs));
  std::string saved = UserFile();
  for (const char* part : {"wmplayer_PlaylistsSize=\"2\"", "wmplayer_playlist_1_name=\"Morning\"",
                           "wmplayer_playlist_1_id=\"11\"", "wmplayer_playlist_2_tag=\"Night\"",
                           "wmplayer_playlist_2_id=\"12\"", "PlaylistPlayer=\"wmplayer.exe\"",
                           "PlaylistsInitialized=\"1\""})
    EXPECT_NE(saved.find(part), std::string::npos) << part << "\n" << saved;

  // A further edit cancelled: the file and the manager as saved.
  ASSERT_TRUE(WaitFor([&] { return !velmaris::Run::WindowOf(run_->Pid(), L"ORNUIMainWndClass", true); }));
  settings = OpenSettings();
  ASSERT_TRUE(settings);
  ASSERT_TRUE(SendFakeOrnUICommand(settings, L"presets " + Model() + L" Evening|Evening||13", kLongWaitMs));
  ASSERT_TRUE(SendFakeOrnUICommand(settings, L"cancel", kLongWaitMs));
  EXPECT_EQ(UserFile(), saved);
  EXPECT_EQ(Narrow(Media(L"lists|" + Model() + L"|working")),
            "1\nplayer=Windows Media Player\nMorning|Morning||11\nNight|Night||12");

  // A preset by its id plays that list at the player.
  EXPECT_EQ(Media(L"play|" + Model() + L"|12"), L"1");
  EXPECT_EQ(Ask(kHubTestPlayer, L"current?"), L"2");

  // Capturing the playing list: its ASX file, first in "user.xml"; then
  // played by its id -1.
  Ask(kHubTestPlayer, L"current|1|0");
  EXPECT_EQ(Media(L"capture|" + Model() + L"|0|0|Evening"), L"1");
  const std::wstring lists = Media(L"lists|" + Model() + L"|saved");
  std::wsmatch match;
  ASSERT_TRUE(std::regex_search(lists, match, std::wregex(L"\nEvening\\|([^|]*\\\\Tarvello\\\\Velmaris\\\\[0-9]+_[0-9a-f]{32})\\|\\|-1\n"
                                                          L"Morning\\|Morning\\|\\|11\nNight\\|Night\\|\\|12$")))
      << Narrow(lists);
  const std::wstring tag = match[1];
  EXPECT_NE(ReadFileBytes(tag + L".asx").find("<ASX"), std::string::npos) << Narrow(tag);
  saved = UserFile();
  EXPECT_NE(saved.find("wmplayer_playlist_1_tag=\"" + Narrow(tag) + "\""), std::string::npos) << saved;
  EXPECT_NE(saved.find("wmplayer_PlaylistsSize=\"3\""), std::string::npos) << saved;
  const std::vector<std::string> notified = Notifications();
  ASSERT_EQ(notified.size(), 3u);
  EXPECT_EQ(notified[1], "SetPlaylist " + handle +
                             " fromCapture=0 playlists=Morning|Morning||11; Night|Night||12 radio=none");
  EXPECT_EQ(notified[2], "SetPlaylist " + handle + " fromCapture=1 playlists=Evening|" + Narrow(tag) +
                             "||-1; Morning|Morning||11; Night|Night||12 radio=none");
  EXPECT_TRUE(WaitForUi("ShowMusicListPage 0 0"));
  Ask(kHubTestPlayer, L"clearlog");
  EXPECT_EQ(Media(L"play|" + Model() + L"|-1"), L"1");
  EXPECT_NE(Ask(kHubTestPlayer, L"log").find(L"Player.put_URL(" + tag + L".asx)"), std::wstring::npos);

  // Nothing playing: the capture fails and nothing changes.
  Ask(kHubTestPlayer, L"current|-1|-1");
  EXPECT_EQ(Media(L"capture|" + Model() + L"|0|0|Evening"), L"0");
  EXPECT_EQ(Media(L"lists|" + Model() + L"|saved"), lists);
  EXPECT_EQ(UserFile(), saved);

  velmaris::Run shutdown(stage_);
  ASSERT_TRUE(shutdown.Start(L"/shutdown"));
  EXPECT_EQ(run_->WaitExit(), std::optional<DWORD>(0));
  DeleteFileW((tag + L".asx").c_str());
}

}  // namespace
