// The music-list page end to end: Velmaris.exe with the real settings
// library over ZEPHSIM's display keyboard xpplcd.sim (its display allowing
// 9 lists), the real media-player server over the scripted player control
// (tests/fakeplayer) with a guiapp window as the running player, driven
// with real input. One stage and one start.
#include <gtest/gtest.h>

#include <windows.h>

#include "FakePlayer.h"
#include "GuiApp.h"
#include "HubTestRequests.h"
#include "ProcAddress.h"
#include "SettingsStage.h"
#include "PageDriving.h"
#include "SettingsWindow.h"
#include "VelmarisStage.h"

namespace {

using namespace zephtest;
using namespace zephtest::velmaris;
using ornuitest::SettingsWindow;

constexpr ULONG kKeyboardModel = 0x2000B15, kDisplayModel = 0x4000B14;
constexpr int kKeyboardTab = 2, kMusicPage = 21;
constexpr int kPlaylist = 8071, kRadio = 8072, kPlayers = 6020, kList = 8074, kAdd = 8080, kRemove = 8056,
              kMoveUp = 8057, kMoveDown = 8058, kRestore = 8069;
constexpr int kOffered = 6057, kTree = 8078, kAddButton = 8055;

using EntryPoint = HRESULT(STDAPICALLTYPE*)();

using ornuitest::ListBoxText;
std::vector<std::wstring> ListTexts(HWND list) {
  std::vector<std::wstring> texts;
  for (int i = 0; i < static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0)); ++i) texts.push_back(ListBoxText(list, i));
  return texts;
}
// The selected entries of a list box with a multiple selection.
std::string Text(const std::vector<int>& picked) {
  std::string text;
  for (int i : picked) text += std::to_string(i) + " ";
  return text;
}
std::vector<int> Picked(HWND list) {
  std::vector<int> picked;
  for (int i = 0; i < static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0)); ++i)
    if (SendMessageW(list, LB_GETSEL, i, 0) > 0) picked.push_back(i);
  return picked;
}
int Selected(HWND list) { return static_cast<int>(SendMessageW(list, LB_GETCURSEL, 0, 0)); }
bool Enabled(HWND page, int id) { return IsWindowEnabled(GetDlgItem(page, id)) != FALSE; }
// An entry of a list box clicked where it is drawn.
::testing::AssertionResult ClickEntry(HWND list, int index, bool control = false) {
  RECT r{};
  SendMessageW(list, LB_GETITEMRECT, index, reinterpret_cast<LPARAM>(&r));
  ClickHow how;
  how.at = POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  if (control) how.held = {VK_CONTROL};
  return ClickControl(list, how);
}

class MusicE2e : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    KeepStandardStreamsToThisProcess();
    CoInitialize(nullptr);
    SetEnvironmentVariableW(L"HUBTEST_REQUESTS", L"1");
    stage_ = new Stage({L"hubtest_plugin.dll", L"hubtest_plugin.xml"});
    // A use of the page the add dialog outlived ends the program at once.
    appPaths_ = new RegValueGuard(HKEY_LOCAL_MACHINE,
                                  L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\wmplayer.exe", L"");
    control_ = new fakeplayer::FakePlayerRegistration();
    player_ = new GuiApp();
    // The mouse's recorder makes the plug-in meet its host, which its media
    // requests need.
    // The mouse shows no buttons page, so that its going drops every tab.
    ok_ = stage_->ok() && stage_->PutRealSettingsLibrary() &&
          stage_->AddHandlerSets("<HandlerSet Name=\"RecordA\"><Handler Class=\"Recorder\"/></HandlerSet>") &&
          stage_->PutDescription(L"PointingDevice", kControlMouseModel,
                                 ornuitest::Replaced(RecordingMouseDescription("HandlerSet=\"Blank\"", "HandlerSet=\"RecordA\""),
                                                     "<Param GamingType=\"0\"/>",
                                                     "<Param GamingType=\"0\" ShowButtonsPage=\"0\"/>")) &&
          stage_->PutDescription(L"Keyboard", kKeyboardModel,
                                 "<Devices><Device Model=\"" + std::to_string(kKeyboardModel) +
                                     "\" Class=\"2\" DisplayName=\"Sim Display Keyboard\"><Param ShowMusicListUI=\"1\"/>"
                                     "</Device></Devices>") &&
          stage_->PutDescription(L"Display", kDisplayModel,
                                 "<Devices><Device Model=\"" + std::to_string(kDisplayModel) +
                                     "\" Class=\"4\" DisplayName=\"Media Display\"><Param MaxMusicList=\"9\"/>"
                                     "</Device></Devices>") &&
          stage_->PutUserFile("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Source><Devices/></Source>\n") &&
          stage_->World().Load("velmouse20.sim") && stage_->World().Load("xpplcd.sim") &&
          stage_->World().Ask("plug velmouse20").ok && stage_->World().Ask("plug xpplcd").ok &&
          appPaths_->SetString(TestDir() + L"zephmarker_v9.exe") && control_->Ok();
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\Applications\\ehshell.exe");
    if (ok_) server_ = LoadLibraryW((stage_->ProgramDir() + L"VelmarisCOMWMP9.dll").c_str());
    auto registerServer = server_ ? BindExport<EntryPoint>(server_, "DllRegisterServer") : nullptr;
    ok_ = ok_ && registerServer && SUCCEEDED(registerServer()) &&
          player_->Start(L"zephguiapp.exe", {L"--window", L"WMPlayerApp"});
    run_ = new velmaris::Run(*stage_);
    ok_ = ok_ && ornuitest::StartLogged(*run_) &&
          WaitFor([] { return hubtest::FindRequestWindow(run_->Pid()) != nullptr; });
    // The player's play lists, before the display's first request.
    for (const wchar_t* list : {L"Morning", L"Evening", L"Night", L"Late", L"Brunch"}) {
      std::wstring answer;
      ok_ = ok_ && hubtest::Request(run_->Pid(), kHubTestPlayer, std::wstring(L"add|") + list, answer) &&
            answer.rfind(L"error", 0) != 0;
    }
  }
  static void TearDownTestSuite() {
    delete run_;
    if (server_)
      if (auto unregisterServer = BindExport<EntryPoint>(server_, "DllUnregisterServer")) unregisterServer();
    delete player_;
    delete control_;
    delete appPaths_;
    delete stage_;
    SetEnvironmentVariableW(L"HUBTEST_REQUESTS", nullptr);
    CoUninitialize();
  }
  void SetUp() override { ASSERT_TRUE(ok_); }

  // The settings window on the music-list page, once its list is filled.
  static SettingsWindow ShowPage(HWND* page) {
    SettingsWindow window = ornuitest::ShowThrough(*stage_, run_->Pid());
    *page = nullptr;
    if (!window.Frame() || !window.WaitViewShown()) return window;
    if (!ornuitest::OpenPage(window, kKeyboardTab, kMusicPage)) return window;
    WaitFor([&] {
      HWND shown = window.ShownPage();
      return shown && window.PageTitle() == L"Music List Management" &&
             SendMessageW(GetDlgItem(shown, kList), LB_GETCOUNT, 0, 0) > 0 && (*page = shown) != nullptr;
    });
    return window;
  }
  // The add dialog, open over the program's window and in front: the keys
  // held through a click go to the window in front.
  static HWND WaitAddDialog() {
    HWND dialog = nullptr;
    WaitFor([&] { return (dialog = WaitForWindow(run_->Pid(), L"Add Music List", nullptr, 1000)) != nullptr; });
    if (dialog && !WaitFor([&] { return GetForegroundWindow() == dialog; })) return nullptr;
    return dialog;
  }

  // The add dialog opened by the page's Add... with the offered entry of
  // that index picked alone; null when it does not come to that.
  static HWND OpenAddDialogPicking(const SettingsWindow& window, HWND page, int entry) {
    if (!window.ClickWindow(GetDlgItem(page, kAdd))) return nullptr;
    HWND dialog = WaitAddDialog();
    HWND offered = dialog ? GetDlgItem(dialog, kOffered) : nullptr;
    if (!offered || !ClickEntry(offered, entry) || !WaitFor([&] { return Picked(offered) == std::vector<int>{entry}; }))
      return nullptr;
    return dialog;
  }
  // A request to the media manager through the recording plug-in; its
  // answer, or "" when the request failed.
  static std::wstring Media(const std::wstring& payload) {
    std::wstring answer;
    return hubtest::Request(run_->Pid(), kHubTestMedia, payload, answer) ? answer : L"";
  }

  static Stage* stage_;
  static RegValueGuard* appPaths_;
  static fakeplayer::FakePlayerRegistration* control_;
  static GuiApp* player_;
  static HMODULE server_;
  static velmaris::Run* run_;
  static bool ok_;
};

Stage* MusicE2e::stage_ = nullptr;
RegValueGuard* MusicE2e::appPaths_ = nullptr;
fakeplayer::FakePlayerRegistration* MusicE2e::control_ = nullptr;
GuiApp* MusicE2e::player_ = nullptr;
HMODULE MusicE2e::server_ = nullptr;
velmaris::Run* MusicE2e::run_ = nullptr;
bool MusicE2e::ok_ = false;

// The page as it opens: the players with the current one, the defaults
// numbered; Move Down and Move Up keep the moved entry selected and
// renumber, at the ends they do nothing; Add... offers the player's lists
// sorted and appends the picked ones; OK keeps them in "user.xml", and
// Cancel after a removal brings back the saved lists.
TEST_F(MusicE2e, TheListsAreOrderedAddedAndKeptByOkAndCancel) {
  HWND page = nullptr;
  SettingsWindow window = ShowPage(&page);
  ASSERT_TRUE(page);
  HWND list = GetDlgItem(page, kList), players = GetDlgItem(page, kPlayers);
  EXPECT_EQ(SendMessageW(GetDlgItem(page, kPlaylist), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessageW(GetDlgItem(page, kRadio), BM_GETCHECK, 0, 0), BST_UNCHECKED);
  ASSERT_GE(SendMessageW(players, CB_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(WindowText(players), L"Windows Media Player");
  EXPECT_EQ(ListTexts(list), (std::vector<std::wstring>{L" 1  Morning", L" 2  Evening", L" 3  Night", L" 4  Late",
                                                          L" 5  Brunch"}));
  EXPECT_EQ(Selected(list), 0);
  EXPECT_FALSE(Enabled(page, kMoveUp));
  EXPECT_TRUE(Enabled(page, kMoveDown));
  window.Capture(L"music_page");

  // Move Down on the third of five: it shows as number 4, still selected.
  ASSERT_TRUE(ClickEntry(list, 2));
  ASSERT_TRUE(WaitFor([&] { return Selected(list) == 2 && Enabled(page, kMoveUp); }));
  ASSERT_TRUE(window.ClickWindow(GetDlgItem(page, kMoveDown)));
  EXPECT_TRUE(WaitFor([&] { return ListBoxText(list, 3) == L" 4  Night"; })) << Narrow(ListBoxText(list, 3));
  EXPECT_EQ(ListBoxText(list, 2), L" 3  Late");
  EXPECT_EQ(Selected(list), 3);
  // The last one moves no further down; the first no further up.
  ASSERT_TRUE(ClickEntry(list, 4));
  // (The buttons follow the list's notice, which comes after its selection.)
  EXPECT_TRUE(WaitFor([&] { return Selected(list) == 4 && !Enabled(page, kMoveDown) && Enabled(page, kMoveUp); }));
  ASSERT_TRUE(ClickEntry(list, 0));
  EXPECT_TRUE(WaitFor([&] { return Selected(list) == 0 && !Enabled(page, kMoveUp) && Enabled(page, kMoveDown); }));

  // Add... with the player's lists sorted: two picked, appended in order.
  ASSERT_TRUE(window.ClickWindow(GetDlgItem(page, kAdd)));
  HWND dialog = WaitAddDialog();
  ASSERT_TRUE(dialog);
  HWND offered = GetDlgItem(dialog, kOffered);
  EXPECT_TRUE(IsWindowVisible(offered));
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, kTree)));
  EXPECT_EQ(ListTexts(offered),
            (std::vector<std::wstring>{L"Brunch", L"Evening", L"Late", L"Morning", L"Night"}));
  SettingsWindow::CaptureWindow(dialog, L"music_add_dialog");
  ASSERT_TRUE(ClickEntry(offered, 1));
  ASSERT_TRUE(WaitFor([&] { return Picked(offered) == std::vector<int>{1}; }));
  ASSERT_TRUE(ClickEntry(offered, 3, true));
  ASSERT_TRUE(WaitFor([&] { return Picked(offered) == std::vector<int>{1, 3}; })) << Text(Picked(offered));
  SettingsWindow::ClickWindow(GetDlgItem(dialog, kAddButton));
  ASSERT_TRUE(WaitFor([&] { return !IsWindow(dialog); }));
  EXPECT_TRUE(WaitFor([&] { return SendMessageW(list, LB_GETCOUNT, 0, 0) == 7; }));
  EXPECT_EQ(ListBoxText(list, 5), L" 6  Evening");
  EXPECT_EQ(ListBoxText(list, 6), L" 7  Morning");
  ASSERT_TRUE(window.CloseWith(ornuitest::kOk));
  EXPECT_TRUE(WaitFor([&] {
    const std::string user = ReadFileBytes(stage_->UserFile());
    return user.find("wmplayer_PlaylistsSize=\"7\"") != std::string::npos &&
           user.find("wmplayer_playlist_3_name=\"Late\"") != std::string::npos &&
           user.find("wmplayer_playlist_7_name=\"Morning\"") != std::string::npos;
  })) << ReadFileBytes(stage_->UserFile());

  // A removal undone by Cancel.
  window = ShowPage(&page);
  ASSERT_TRUE(page);
  list = GetDlgItem(page, kList);
  ASSERT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 7);
  ASSERT_TRUE(ClickEntry(list, 1));
  ASSERT_TRUE(WaitFor([&] { return Selected(list) == 1 && Enabled(page, kMoveUp); }));
  ASSERT_TRUE(window.ClickWindow(GetDlgItem(page, kRemove)));
  EXPECT_TRUE(WaitFor([&] { return SendMessageW(list, LB_GETCOUNT, 0, 0) == 6; }));
  EXPECT_EQ(Selected(list), 0) << "the entry before the removed one";
  ASSERT_TRUE(window.CloseWith(ornuitest::kCancel));
  window = ShowPage(&page);
  ASSERT_TRUE(page);
  EXPECT_EQ(SendMessageW(GetDlgItem(page, kList), LB_GETCOUNT, 0, 0), 7);
  EXPECT_TRUE(window.CloseWith(ornuitest::kCancel));
}

// The limit message's box over its owner: its text and its OK clicked.
::testing::AssertionResult ConfirmLimit(HWND owner) {
  DWORD pid = 0;
  GetWindowThreadProcessId(owner, &pid);
  HWND box = nullptr;
  if (!WaitFor([&] {
        box = nullptr;
        for (HWND w : TopLevelWindows(pid, true))
          if (SettingsWindow::ClassOf(w) == L"#32770" && GetWindow(w, GW_OWNER) == GetAncestor(owner, GA_ROOT) &&
              FindWindowExW(w, nullptr, L"Static", L"A media player's list on the display holds 9 items at most."))
            box = w;
        return box != nullptr;
      }))
    return ::testing::AssertionFailure() << "no limit message";
  if (!SettingsWindow::ClickWindow(GetDlgItem(box, IDOK))) return ::testing::AssertionFailure() << "its OK";
  if (!WaitFor([&] { return !IsWindow(box); })) return ::testing::AssertionFailure() << "the box stays";
  return ::testing::AssertionSuccess();
}

// Seven of nine held: of three picked the first two are added and the
// limit is told once, over the add dialog; with nine, Add... tells it over
// the page and opens no dialog. Restore Defaults ends in play-list mode
// with the first player and its defaults.
TEST_F(MusicE2e, AFullListTellsItsLimitAndRestoreDefaultsStartsAgain) {
  HWND page = nullptr;
  SettingsWindow window = ShowPage(&page);
  ASSERT_TRUE(page);
  HWND list = GetDlgItem(page, kList);
  ASSERT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 7);
  HWND dialog = OpenAddDialogPicking(window, page, 2);
  ASSERT_TRUE(dialog);
  HWND offered = GetDlgItem(dialog, kOffered);
  ASSERT_TRUE(ClickEntry(offered, 0, true));
  ASSERT_TRUE(WaitFor([&] { return Picked(offered) == std::vector<int>{0, 2}; })) << Text(Picked(offered));
  ASSERT_TRUE(ClickEntry(offered, 4, true));
  ASSERT_TRUE(WaitFor([&] { return Picked(offered) == std::vector<int>{0, 2, 4}; })) << Text(Picked(offered));
  SettingsWindow::ClickWindow(GetDlgItem(dialog, kAddButton));
  ASSERT_TRUE(ConfirmLimit(dialog));
  ASSERT_TRUE(WaitFor([&] { return !IsWindow(dialog); }));
  EXPECT_EQ(ListTexts(list), (std::vector<std::wstring>{L" 1  Morning", L" 2  Evening", L" 3  Late", L" 4  Night",
                                                          L" 5  Brunch", L" 6  Evening", L" 7  Morning", L" 8  Brunch",
                                                          L" 9  Late"}));

  ASSERT_TRUE(window.ClickWindow(GetDlgItem(page, kAdd)));
  ASSERT_TRUE(ConfirmLimit(page));
  EXPECT_FALSE(WaitForWindow(run_->Pid(), L"Add Music List", nullptr, 0));

  ASSERT_TRUE(window.ClickWindow(GetDlgItem(page, kRestore)));
  EXPECT_TRUE(WaitFor([&] { return SendMessageW(list, LB_GETCOUNT, 0, 0) == 5; }));
  EXPECT_EQ(ListBoxText(list, 0), L" 1  Morning");
  EXPECT_EQ(SendMessageW(GetDlgItem(page, kPlaylist), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessageW(GetDlgItem(page, kPlayers), CB_GETCURSEL, 0, 0), 0);
  EXPECT_TRUE(window.CloseWith(ornuitest::kCancel));
}

// A limit of 0 takes any number: all five offered lists picked while five
// are held make ten, without the limit message, and Add... opens again.
TEST_F(MusicE2e, ALimitOfZeroTakesAnyNumberOfLists) {
  ASSERT_TRUE(WaitFor([] { return Media(L"max|4000b14") == L"9"; })) << Narrow(Media(L"max|4000b14"));
  ASSERT_EQ(Media(L"setmax|4000b14|0"), L"1");
  HWND page = nullptr;
  SettingsWindow window = ShowPage(&page);
  ASSERT_TRUE(page);
  HWND list = GetDlgItem(page, kList);
  ASSERT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 5);
  for (const int picks : {5, 1}) {
    SCOPED_TRACE(picks);
    const LRESULT held = SendMessageW(list, LB_GETCOUNT, 0, 0);
    ASSERT_TRUE(window.ClickWindow(GetDlgItem(page, kAdd)));
    HWND dialog = WaitAddDialog();
    ASSERT_TRUE(dialog) << "no dialog: the limit message instead?";
    HWND offered = GetDlgItem(dialog, kOffered);
    std::vector<int> wanted;
    for (int i = 0; i < picks; ++i) {
      ASSERT_TRUE(ClickEntry(offered, i, i > 0));
      wanted.push_back(i);
      ASSERT_TRUE(WaitFor([&] { return Picked(offered) == wanted; })) << Text(Picked(offered));
    }
    SettingsWindow::ClickWindow(GetDlgItem(dialog, kAddButton));
    // A limit message would hold the dialog open under it.
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(dialog); }));
    EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), held + picks);
  }
  EXPECT_EQ(ListBoxText(list, 9), L" 10  Night");
  EXPECT_EQ(ListBoxText(list, 10), L" 11  Brunch");
  EXPECT_TRUE(window.CloseWith(ornuitest::kCancel));
  EXPECT_EQ(Media(L"setmax|4000b14|9"), L"1");
}

// The mouse gone while the add dialog is open: the settings window makes
// its tabs anew, the keyboard's page the dialog was opened from among
// them, the keyboard staying; Add closes the dialog and adds nothing, and
// the page made anew holds the lists it held.
TEST_F(MusicE2e, AddAddsNothingOnceItsPageWentWithTheTabs) {
  HWND page = nullptr;
  SettingsWindow window = ShowPage(&page);
  ASSERT_TRUE(page);
  const LRESULT held = SendMessageW(GetDlgItem(page, kList), LB_GETCOUNT, 0, 0);
  HWND dialog = OpenAddDialogPicking(window, page, 1);
  ASSERT_TRUE(dialog);
  const std::string registered = "DONE Registering button " + std::to_string(kControlButton);
  const size_t registrations = Occurrences(ReadFileBytes(VelmarisLog()), registered);
  ASSERT_TRUE(stage_->World().Ask("unplug velmouse20").ok);
  ASSERT_TRUE(WaitFor([&] { return !IsWindow(page); })) << "the tabs stay";
  ASSERT_TRUE(IsWindow(dialog));
  SettingsWindow::ClickWindow(GetDlgItem(dialog, kAddButton));
  ASSERT_TRUE(WaitFor([&] { return !IsWindow(dialog); }));
  ASSERT_TRUE(run_->Running()) << "the program ended with the page";
  EXPECT_TRUE(window.CloseWith(ornuitest::kCancel));

  ASSERT_TRUE(stage_->World().Ask("plug velmouse20").ok);
  ASSERT_TRUE(WaitFor([&] { return Occurrences(ReadFileBytes(VelmarisLog()), registered) > registrations; }));
  window = ShowPage(&page);
  ASSERT_TRUE(page);
  EXPECT_EQ(SendMessageW(GetDlgItem(page, kList), LB_GETCOUNT, 0, 0), held);
  EXPECT_TRUE(window.CloseWith(ornuitest::kCancel));
}

// The keyboard gone while the add dialog is open: Add closes it and adds
// nothing. (The settings window drops the keyboard's page meanwhile; the
// dialog stays until Add.) The keyboard back, its page shows the lists
// "user.xml" keeps for it.
TEST_F(MusicE2e, AddAddsNothingOnceTheKeyboardHasGone) {
  HWND page = nullptr;
  SettingsWindow window = ShowPage(&page);
  ASSERT_TRUE(page);
  HWND list = GetDlgItem(page, kList);
  const LRESULT held = SendMessageW(list, LB_GETCOUNT, 0, 0);
  HWND dialog = OpenAddDialogPicking(window, page, 1);
  ASSERT_TRUE(dialog);
  ASSERT_TRUE(stage_->World().Ask("unplug xpplcd").ok);
  ASSERT_TRUE(WaitFor([] { return Media(L"max|2000b15").rfind(L"error no device", 0) == 0; }))
      << Narrow(Media(L"max|2000b15"));
  ASSERT_TRUE(IsWindow(dialog));
  SettingsWindow::ClickWindow(GetDlgItem(dialog, kAddButton));
  ASSERT_TRUE(WaitFor([&] { return !IsWindow(dialog); }));
  if (IsWindow(list)) {
    EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), held);
  }
  EXPECT_TRUE(window.CloseWith(ornuitest::kCancel));

  ASSERT_TRUE(stage_->World().Ask("plug xpplcd").ok);
  ASSERT_TRUE(WaitFor([] { return Media(L"max|4000b14") == L"9"; })) << Narrow(Media(L"max|4000b14"));
  window = ShowPage(&page);
  ASSERT_TRUE(page);
  const std::string user = ReadFileBytes(stage_->UserFile()), key = "wmplayer_PlaylistsSize=\"";
  const size_t at = user.find(key);
  ASSERT_NE(at, std::string::npos) << user;
  EXPECT_EQ(SendMessageW(GetDlgItem(page, kList), LB_GETCOUNT, 0, 0), atoi(user.c_str() + at + key.size()));
  EXPECT_TRUE(window.CloseWith(ornuitest::kCancel));
}

}  // namespace
