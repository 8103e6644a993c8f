// The programmable key in this program over the test host: programs in
// front are guiapp copies or the marker with its window, an Explorer window
// is a guiapp copy "explorer.exe" of class "CabinetWClass" with the shell's
// window list as a seam, a browser a guiapp copy "iexplore.exe" answering
// the window-information DDE. What a tap opens starts the marker (directly,
// as the explorer stand-in or through the test's URL scheme); the media
// player is the test plug-in's recording "Media".
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ActionHost.h"
#include "ActionHubModule.h"
#include "DesktopKit.h"
#include "DialogCloser.h"
#include "GuiApp.h"
#include "HubTestPlugin.h"
#include "Keenkey.h"
#include "KeyHook.h"
#include "Marker.h"
#include "NewFolder.h"
#include "PersonalFolders.h"
#include "ProcAddress.h"
#include "ProcessFinder.h"
#include "TestSupport.h"

using namespace zephtest;

namespace {

std::wstring g_shown;  // what the shell's window list answers
CStdStr<wchar_t> Shown(HWND) { return g_shown.c_str(); }

std::wstring Doubled(std::wstring path) {
  for (size_t at = 0; (at = path.find(L'\\', at)) != std::wstring::npos; at += 2) path.insert(at, 1, L'\\');
  return path;
}
std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(towlower(c));
  return text;
}
std::wstring Text(const wchar_t* id) { return orn::GetXMLParser()->LoadStringW(id); }

class KeenkeyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(CProcessFinder::Instance(false), nullptr) << "the foreground record needs the finder";
    ASSERT_TRUE(orn::GetXMLParser()->SetCustomizationFile((TestDir() + L"Macros\\ActionHub.xml").c_str(), nullptr));
    explorer_ = dir_.Path() + L"explorer.exe";
    ASSERT_TRUE(CopyFileW(MarkerRun::Program().c_str(), explorer_.c_str(), FALSE));
    previousExplorer_ = orn::CHandlerPersonalFolders::SetExplorer(explorer_);
    previousShown_ = orn::CHandlerNewFolder::SetShownFolder(&Shown);
    button_.SetNumber(7);
    trigger_.button = &button_;
    host_.notifications.keep = true;
  }
  void TearDown() override {
    orn::CHandlerPersonalFolders::SetExplorer(previousExplorer_);
    orn::CHandlerNewFolder::SetShownFolder(previousShown_);
    orn::GetXMLParser()->SetCustomizationFile(L"", nullptr);
  }
  std::unique_ptr<orn::CHandlerKeenkey> Make(bool withHost = true) {
    auto key = std::make_unique<orn::CHandlerKeenkey>();
    key->SetContext(withHost ? &host_ : nullptr, withHost ? &button_ : nullptr);
    return key;
  }
  // The long press as the base reports it at its time-out.
  static int Hold(orn::CHandlerKeenkey& key) { return key.Go(L"ButtonState=ButtonLongPress", nullptr); }
  int Tap(orn::CHandlerKeenkey& key) { return key.Go(L"ButtonState=ButtonShortPress", &trigger_); }
  // A press whose box is answered; its title and text.
  std::pair<std::wstring, std::wstring> Boxed(const std::function<void()>& press) {
    DialogCloser closer(GetCurrentThreadId(), IDOK);
    press();
    EXPECT_TRUE(closer.Join()) << "a box showed";
    return {closer.Title(), closer.Text()};
  }
  std::wstring Details(orn::CHandlerKeenkey& key) { return key.GetActionDetailsText().c_str(); }
  const orn::cKeenkeyUpdateNotification* Notified(size_t index = 0) {
    const auto& kept = host_.notifications.Kept();
    return index < kept.size() ? dynamic_cast<const orn::cKeenkeyUpdateNotification*>(kept[index]->notification)
                               : nullptr;
  }
  // An Explorer window whose caption is the text.
  void ExplorerInFront(GuiApp& app, const std::wstring& caption) {
    ASSERT_TRUE(app.Start(L"explorer.exe", {L"--window", L"CabinetWClass", L"--title", caption}));
    ASSERT_TRUE(app.Activate());
  }
  void BrowserInFront(GuiApp& app, const std::wstring& caption, const std::wstring& address) {
    ASSERT_TRUE(app.Start(L"iexplore.exe", {L"--window", L"IEFrame", L"--title", caption, L"--dde", L"IEXPLORE", L"--dde-reply",
                                            L"\"" + address + L"\",\"" + caption + L"\""}));
    ASSERT_TRUE(app.Activate());
  }

  zephhost::FakeEventMgr host_{TestDir()};
  zephhost::FakeButton button_;
  zephhost::FakeTrigger trigger_{nullptr};
  TempDir dir_;
  std::wstring explorer_, previousExplorer_;
  orn::CHandlerNewFolder::ShownFolderFn previousShown_ = nullptr;
};

TEST_F(KeenkeyTest, HoldingOverAProgramStoresItSavesAndNotifiesAndATapStartsIt) {
  const std::wstring program = MarkerRun::Program();
  ChildProcess child;
  {
    MarkerRun first;
    ASSERT_TRUE(child.Start(program, L"\"" + program + L"\""));
    ASSERT_TRUE(first.Wait());
    const HWND window = first.Window();
    ASSERT_TRUE(WaitFor([&] {
      SetForegroundWindow(window);
      return GetForegroundWindow() == window;
    }));
    auto key = Make();
    CStdStr<wchar_t> cls;
    key->GetClassString(cls);
    EXPECT_EQ(std::wstring(cls.c_str()), L"Class=\"Keenkey\"  ");
    // Through the long-press base with a short time.
    key->SetParamInt(L"LongPressTime", 30);
    EXPECT_EQ(key->Go(L"ButtonState=ButtonDown", &trigger_), 1);
    ASSERT_TRUE(PumpUntil([&] { return !host_.JournalOf(L"SaveUserSettings").empty(); }));
    EXPECT_EQ(key->Stop(L"ButtonState=ButtonUp", &trigger_, 0), 1);
    EXPECT_EQ(Lower(Details(*key)), Lower(L"2 | " + Doubled(program) + L" | zephmarker | GOHOME | "));
    EXPECT_EQ(host_.JournalOf(L"SaveUserSettings").size(), 1u);
    ASSERT_EQ(host_.notifications.received.size(), 1u);
    EXPECT_EQ(host_.notifications.received[0].kind, 12);
    EXPECT_EQ(host_.notifications.received[0].count, 1);
    const auto* update = Notified();
    ASSERT_NE(update, nullptr);
    EXPECT_EQ(update->m_button, 7);
    EXPECT_EQ(Lower(update->m_path.c_str()), Lower(program)) << "as the field holds it";
    EXPECT_EQ(std::wstring(update->m_name.c_str()), L"zephmarker");
    CStdStr<wchar_t> name;
    EXPECT_TRUE(key->GetActionDetails(name));
    EXPECT_EQ(std::wstring(name.c_str()), L"zephmarker");

    ASSERT_FALSE(Details(*key).empty()) << "a tap would show the notice";
    MarkerRun again;
    EXPECT_EQ(Tap(*key), 1);
    ASSERT_TRUE(again.Wait());
    EXPECT_NE(Lower(again.GetW("cmdline")).find(Lower(program)), std::wstring::npos)
        << Narrow(again.GetW("cmdline")) << ": single backslashes";
    EXPECT_EQ(host_.JournalOf(L"SaveUserSettings").size(), 1u) << "a tap stores nothing";
  }
  child.Kill();
}

TEST_F(KeenkeyTest, StoringWithoutSaveOrOwnerAndTheEventManagersOwnProgram) {
  GuiApp app;
  ASSERT_TRUE(app.Start(L"velmaris.exe"));
  ASSERT_TRUE(app.Activate());
  {
    auto key = Make();
    key->SetParamBool(L"save", false);
    CStdStr<wchar_t> name, value;
    for (int position = 0; key->GetNextParam(name, value, position);) {
      EXPECT_NE(std::wstring(name.c_str()), L"save") << "never written to the configuration";
    }
    EXPECT_EQ(Hold(*key), 1);
    EXPECT_EQ(Lower(Details(*key)), Lower(L"2 | " + Doubled(GuiApp::Copy(L"velmaris.exe")) + L" /s | velmaris | GOHOME | "));
    EXPECT_TRUE(host_.JournalOf(L"SaveUserSettings").empty()) << "stored, not saved";
    EXPECT_EQ(host_.notifications.received.size(), 1u);
  }
  auto ownerless = std::make_unique<orn::CHandlerKeenkey>();
  ownerless->SetContext(&host_, nullptr);
  EXPECT_EQ(Hold(*ownerless), 1);
  EXPECT_FALSE(Details(*ownerless).empty());
  EXPECT_EQ(host_.JournalOf(L"SaveUserSettings").size(), 1u);
  EXPECT_EQ(host_.notifications.received.size(), 1u) << "no owner, no notification";
}

TEST_F(KeenkeyTest, HoldingOverAnExplorerWindowStoresItsFolderAndATapOpensItQuoted) {
  const std::wstring folder = dir_.Path() + L"a,b";
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  g_shown = folder;
  GuiApp app;
  ASSERT_NO_FATAL_FAILURE(ExplorerInFront(app, L"C:\\Zeph\\ a,b "));
  auto key = Make();
  EXPECT_EQ(Hold(*key), 1);
  EXPECT_EQ(Details(*key), L"1 | " + Doubled(folder) + L" | a,b | GOHOME | ");
  EXPECT_EQ(key->TargetName(), CStdStr<wchar_t>(L"a,b")) << "the caption's last part";

  ASSERT_FALSE(Details(*key).empty()) << "a tap would show the notice";
  MarkerRun started;
  EXPECT_EQ(Tap(*key), 1);
  ASSERT_TRUE(started.Wait());
  const std::wstring line = started.GetW("cmdline");
  const std::wstring tail = L" /e,\"" + folder + L"\"";
  ASSERT_GE(line.size(), tail.size()) << Narrow(line);
  EXPECT_EQ(line.substr(line.size() - tail.size()), tail) << Narrow(line);
  EXPECT_NE(Lower(line).find(L"explorer.exe"), std::wstring::npos) << Narrow(line);
}

TEST_F(KeenkeyTest, AnExplorerItemThatIsNoFolderOrIsMissingShowsItsBoxAndStoresNothing) {
  GuiApp app;
  ASSERT_NO_FATAL_FAILURE(ExplorerInFront(app, L"Zeph view"));
  const std::wstring caption = Text(L"IDS_VELMARIS_CAPTION");
  struct Case {
    std::wstring shown;
    const wchar_t* text;
  } cases[] = {
      {orn::kNotAFolder, L"IDS_KEENKEY_ITEMNOTAFOLDER"},
      {dir_.Path() + L"gone", L"IDS_KEENKEY_ITEMCANNOTBEPRESET"},
  };
  for (const Case& c : cases) {
    g_shown = c.shown;
    auto key = Make();
    const auto [title, text] = Boxed([&] { EXPECT_EQ(Hold(*key), 1); });
    EXPECT_EQ(title, caption);
    EXPECT_EQ(text, Text(c.text));
    EXPECT_EQ(Details(*key), L"") << Narrow(c.shown);
  }
  EXPECT_TRUE(host_.JournalOf(L"SaveUserSettings").empty());

  // The help viewer gets the first box; the system's host processes nothing.
  GuiApp help;
  ASSERT_TRUE(help.Start(L"hh.exe"));
  ASSERT_TRUE(help.Activate());
  auto key = Make();
  EXPECT_EQ(Boxed([&] { Hold(*key); }).second, Text(L"IDS_KEENKEY_ITEMNOTAFOLDER"));
  for (const wchar_t* name : {L"rundll32.exe", L"dllhost.exe"}) {
    GuiApp host;
    ASSERT_TRUE(host.Start(name));
    ASSERT_TRUE(host.Activate());
    EXPECT_EQ(Hold(*key), 1) << Narrow(name) << " (a box would hold the press)";
  }
  // An Explorer window of another class, even over an existing folder.
  g_shown = dir_.Path();
  GuiApp other;
  ASSERT_TRUE(other.Start(L"explorer.exe", {L"--window", L"Progman"}));
  ASSERT_TRUE(other.Activate());
  EXPECT_EQ(Hold(*key), 1);
  EXPECT_EQ(Details(*key), L"");
  EXPECT_TRUE(host_.notifications.received.empty());
}

TEST_F(KeenkeyTest, HoldingOverABrowserStoresItsPageAndATapOpensTheAddress) {
  MarkerUrlScheme scheme(L"zephkeen");
  ASSERT_TRUE(scheme.Ok());
  GuiApp app;
  ASSERT_NO_FATAL_FAILURE(BrowserInFront(app, L"Zeph | Page - Site", L"zephkeen://page/a"));
  auto key = Make();
  EXPECT_EQ(Hold(*key), 1);
  EXPECT_EQ(key->TargetName(), CStdStr<wchar_t>(L"Zeph | Page ")) << "up to the hyphen, the blank kept";
  EXPECT_EQ(Details(*key), L"0 | zephkeen://page/a | Zeph \\| Page  | GOTOWEBADDRESS | ");
  CStdStr<wchar_t> name;
  key->GetActionDetails(name);
  EXPECT_EQ(std::wstring(name.c_str()), L"Zeph | Page") << "the \"|\" comes back whole";

  ASSERT_FALSE(Details(*key).empty()) << "a tap would show the notice";
  MarkerRun opened;
  EXPECT_EQ(Tap(*key), 1);
  ASSERT_TRUE(opened.Wait());
  EXPECT_NE(opened.GetW("cmdline").find(L"zephkeen://page/a"), std::wstring::npos) << Narrow(opened.GetW("cmdline"));
}

TEST_F(KeenkeyTest, NamesTheDisplayCannotWriteGetTheirKindsName) {
  const std::wstring cyrillic = L"\x041f\x0430\x043f\x043a\x0430";  // "Papka"
  const std::wstring copy = GuiApp::Copy(cyrillic + L".exe");
  ASSERT_TRUE(CopyFileW(GuiApp::Copy(L"zephguiapp.exe").c_str(), copy.c_str(), FALSE));
  const std::wstring folder = dir_.Path() + cyrillic;
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  g_shown = folder;
  struct Case {
    const char* what;
    std::function<void(GuiApp&)> start;
    const wchar_t* name;
  } cases[] = {
      {"program", [&](GuiApp& app) { ASSERT_TRUE(app.Start(cyrillic + L".exe")); ASSERT_TRUE(app.Activate()); },
       L"APPLICATION"},
      {"folder", [&](GuiApp& app) { ExplorerInFront(app, L"C:\\" + cyrillic); }, L"FOLDER"},
      {"page", [&](GuiApp& app) { BrowserInFront(app, cyrillic + L" - x", L"zephkeen://ru"); }, L"WEBSITE"},
  };
  for (const Case& c : cases) {
    GuiApp app;
    ASSERT_NO_FATAL_FAILURE(c.start(app)) << c.what;
    auto key = Make();
    EXPECT_EQ(Hold(*key), 1);
    EXPECT_EQ(key->TargetName(), CStdStr<wchar_t>(c.name)) << c.what;
    auto hostless = Make(false);
    EXPECT_EQ(Hold(*hostless), 1);
    EXPECT_EQ(Details(*hostless), L"") << c.what << ": nothing is stored without a host";
  }
  host_.lcdCodePage = 1251;
  GuiApp app;
  ASSERT_TRUE(app.Start(cyrillic + L".exe"));
  ASSERT_TRUE(app.Activate());
  auto key = Make();
  Hold(*key);
  EXPECT_EQ(key->TargetName(), CStdStr<wchar_t>(cyrillic.c_str())) << "the Cyrillic code page writes it";
  DeleteFileW(copy.c_str());
}

// While the first key's box runs its loop, a timer of this thread presses a
// second key, then answers the box.
orn::CHandlerKeenkey* g_second = nullptr;
int g_secondResult = -1;
std::wstring g_boxTitle, g_boxText;
void CALLBACK PressSecond(HWND, UINT, UINT_PTR timer, DWORD) {
  KillTimer(nullptr, timer);
  g_secondResult = g_second->Go(L"ButtonState=ButtonShortPress", nullptr);
  EnumThreadWindows(GetCurrentThreadId(), [](HWND window, LPARAM) -> BOOL {
    wchar_t cls[16] = {};
    GetClassNameW(window, cls, 16);
    if (wcscmp(cls, L"#32770") != 0) return TRUE;
    g_boxTitle = WindowText(window);
    wchar_t text[512] = {};
    GetDlgItemTextW(window, DialogCloser::kMessageBoxText, text, 512);
    g_boxText = text;
    PostMessageW(window, WM_COMMAND, IDOK, 0);
    return FALSE;
  }, 0);
}

TEST_F(KeenkeyTest, ATapWithNothingStoredShowsTheNoticeAndHoldsOffOtherKeys) {
  auto key = Make();
  auto second = Make();
  second->SetActionDetailsText(L"2 | " + CStdStr<wchar_t>(Doubled(MarkerRun::Program()).c_str()) + L" | m | GOHOME | ");
  g_second = second.get();
  SetTimer(nullptr, 0, 10, &PressSecond);
  EXPECT_EQ(Tap(*key), 1);
  EXPECT_EQ(g_secondResult, 0) << "another key's action runs";
  EXPECT_EQ(g_boxTitle, Text(L"IDS_COMPANY"));
  EXPECT_EQ(g_boxText, Text(L"IDS_KEENKEY_NOT_SAVED"));
  // Afterwards the second key works again.
  MarkerRun started;
  EXPECT_EQ(second->Go(L"ButtonState=ButtonShortPress", nullptr), 1);
  EXPECT_TRUE(started.Wait());
}

TEST_F(KeenkeyTest, TheSearchFolderIsTypedAsTheWindowsKeyAndF) {
  KeyHook hook;
  ASSERT_TRUE(hook.Installed());
  const std::wstring starts = dir_.Path() + L"starts.txt";
  SetEnvironmentVariableW(L"ZEPH_MARKER_STARTS", starts.c_str());
  auto key = Make();
  key->SetActionDetailsText(L"1 | ::{1f4de370-d627-11d1-ba4f-00a0c91eedba} | Search | GOHOME | ");
  EXPECT_EQ(Tap(*key), 1);
  EXPECT_EQ(hook.Drain(), (std::vector<KeyRecord>{Down(VK_RWIN), Down('F'), Up('F'), Up(VK_RWIN)}));
  ExpectNoModifierDown();
  // A folder tap after it: the only start.
  MarkerRun started;
  key->SetActionDetailsText((L"1 | " + Doubled(dir_.Path()) + L" | d | GOHOME | ").c_str());
  EXPECT_EQ(Tap(*key), 1);
  ASSERT_TRUE(started.Wait());
  SetEnvironmentVariableW(L"ZEPH_MARKER_STARTS", nullptr);
  EXPECT_TRUE(WaitFor([&] { return Occurrences(ReadFileBytes(starts), "start ") >= 1; }));
  EXPECT_EQ(Occurrences(ReadFileBytes(starts), "start "), 1u);
}

TEST_F(KeenkeyTest, TheMediaPlayerIsOneRecorderKeptForTheKeysLife) {
  ASSERT_TRUE(host_.LoadMacroDll(L"hubtest_plugin"));
  const HMODULE plugin = GetModuleHandleW(L"hubtest_plugin.dll");
  auto* log = BindExport<HubTestLogFn>(plugin, "HubTest_Log")();
  const auto destroyed = BindExport<HubTestDestroyedFn>(plugin, "HubTest_Destroyed");
  log->clear();
  const int before = destroyed(L"Media");
  auto key = Make();
  key->SetActionDetailsText(L"3 | Zeph Player | Player | GOHOME | ");
  EXPECT_EQ(Tap(*key), 1);
  EXPECT_EQ(Tap(*key), 1);
  ASSERT_FALSE(log->empty());
  const std::wstring media = log->front().substr(0, log->front().find(L' '));
  const std::vector<std::wstring> press = {
      L"SetContext",
      L"SetParam MediaClient=Media Player,wmplayer.exe",
      L"SetParam ShowRemote=1",
      L"SetParam DefMediaPlayers=Zeph Player",
      L"SetParam Action=MEDIA",
      L"OnParamsLoaded",
      L"Go ",
  };
  std::vector<std::wstring> expected;
  for (int i = 0; i < 2; ++i)
    for (const std::wstring& line : press) expected.push_back(media + L" " + line);
  EXPECT_EQ(*log, expected) << "one recorder for both presses";
  key.reset();
  EXPECT_EQ(log->back(), media + L" Release");
  EXPECT_EQ(destroyed(L"Media"), before + 1);

  zephhost::FakeEventMgr bare{TestDir()};
  orn::CHandlerKeenkey lonely;
  lonely.SetContext(&bare, nullptr);
  lonely.SetActionDetailsText(L"3 | x | y | GOHOME | ");
  EXPECT_EQ(lonely.Go(L"ButtonState=ButtonShortPress", nullptr), 0) << "no \"Media\"";
}

TEST(KeenkeyDetailsTest, RecordsAreReadOverTheFieldsAndEscapedBarsComeBackWhole) {
  struct Case {
    const wchar_t* details;
    int type;
    const wchar_t *path, *name, *command;
  } cases[] = {
      {L"2 | C:\\\\a | A | GOHOME | 0 | http://b | B | GOTOWEBADDRESS | ", 0, L"http://b", L"B", L"GOTOWEBADDRESS"},
      {L"1 | C:\\\\x |    | FORWARD | ", 1, L"C:\\\\x", L"", L"GOHOME"},
      {L"0 | u | A \\| B | GOHOME | ", 0, L"u", L"A | B", L"GOHOME"},
      // Stored before the escape: a network path's backslashes as they were.
      {L"2 | \\\\\\\\srv\\\\m.exe | m | GOHOME | ", 2, L"\\\\\\\\srv\\\\m.exe", L"m", L"GOHOME"},
      {L"", 0, L"", L"", L"GOHOME"},
  };
  for (const Case& c : cases) {
    orn::CHandlerKeenkey key;
    key.SetActionDetailsText(c.details);
    CStdStr<wchar_t> name;
    EXPECT_TRUE(key.GetActionDetails(name));
    EXPECT_EQ(key.TargetType(), c.type) << Narrow(c.details);
    EXPECT_EQ(key.TargetPath(), CStdStr<wchar_t>(c.path)) << Narrow(c.details);
    EXPECT_EQ(name, CStdStr<wchar_t>(c.name)) << Narrow(c.details);
    EXPECT_EQ(key.WebCommand(), CStdStr<wchar_t>(c.command)) << Narrow(c.details);
  }
}

}  // namespace
