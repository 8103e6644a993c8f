// The application, program-list and synchronisation launchers and per-
// program back and forward in this program (the library's templates linked
// in): "otherapps.xml" in a folder the test's device names, registry
// fixtures, marker copies for what starts, the test's URL scheme for web
// pages, guiapp copies in front for the keys and the pointer's buttons.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "ActionHost.h"
#include "ActionHubModule.h"
#include "AppLaunchers.h"
#include "AppOverrides.h"
#include "BackForward.h"
#include "BrowserCommands.h"
#include "DesktopKit.h"
#include "GuiApp.h"
#include "MacroLauncher.h"
#include "Marker.h"
#include "RegTree.h"
#include "TestSupport.h"

using namespace zephtest;
using Keys = std::vector<KeyRecord>;

namespace {

std::wstring Param(orn::IHandler& handler, const wchar_t* name) {
  CStdStr<wchar_t> value;
  handler.GetParam(name, value);
  return value.c_str();
}

// Every marker start of the test appends a line to a file of its own.
class StartCount {
 public:
  explicit StartCount(const TempDir& dir) : path_(dir.Path() + L"starts.txt") {
    SetEnvironmentVariableW(L"ZEPH_MARKER_STARTS", path_.c_str());
  }
  ~StartCount() { SetEnvironmentVariableW(L"ZEPH_MARKER_STARTS", nullptr); }
  // Once at least `count` starts are in (the marker may record before it
  // writes its line), how many there are.
  size_t After(size_t count) const {
    WaitFor([&] { return Occurrences(ReadFileBytes(path_), "start ") >= count; });
    return Occurrences(ReadFileBytes(path_), "start ");
  }

 private:
  std::wstring path_;
};

class LaunchersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(orn::GetXMLParser()->SetCustomizationFile((TestDir() + L"Macros\\ActionHub.xml").c_str(), nullptr));
  }
  void TearDown() override { orn::GetXMLParser()->SetCustomizationFile(L"", nullptr); }
  // A marker copy in the test's folder.
  std::wstring Marker(const std::wstring& name) {
    const std::wstring path = dir_.Path() + name;
    EXPECT_TRUE(CopyFileW(MarkerRun::Program().c_str(), path.c_str(), FALSE));
    return path;
  }
  // The command line of the marker a press started.
  template <class Press>
  std::wstring Started(Press press) {
    MarkerRun marker;
    press();
    return marker.Wait() ? marker.GetW("cmdline") : L"<nothing started>";
  }
  static bool EndsWith(const std::wstring& text, const std::wstring& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
  }

  zephhost::FakeEventMgr host_{TestDir()};
  TempDir dir_;
};

// ---------------------------------------------------------------------------
// "HandlerAppLauncher".

class AppLauncherTest : public LaunchersTest {
 protected:
  void SetUp() override {
    LaunchersTest::SetUp();
    device_.descriptionFolder = dir_.Path();
    trigger_.SetContext(&host_, &device_);
  }
  void WriteApps(const std::string& entries) {
    ASSERT_TRUE(WriteFileBytes(dir_.Path() + L"otherapps.xml",
                               "<Device><LaunchApplications>" + entries + "</LaunchApplications></Device>"));
  }
  int Press(const wchar_t* appName, orn::ITrigger* trigger) {
    orn::CHandlerAppLauncher launcher;
    launcher.SetContext(&host_, nullptr);
    launcher.SetParamText(L"AppName", appName);
    return launcher.Go(nullptr, trigger);
  }

  zephhost::FakeDevice device_{0x51, 1, 0xAB12};
  zephhost::FakeTrigger trigger_{&device_};
};

TEST_F(AppLauncherTest, EntriesOfTheDevicesFileStartByFileOrRegistry) {
  const std::wstring program = Marker(L"app.exe");
  RegKeyTreeGuard guard(HKEY_CURRENT_USER, L"Software\\ZephKeenApps");
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\ZephKeenApps", L"Folder", REG_SZ, dir_.Path().c_str(),
                            static_cast<DWORD>((dir_.Path().size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  const std::string quoted = "&quot;" + Narrow(program) + "&quot;";
  WriteApps("<LaunchApp Name=\"Plain\" LookIn=\"FILE\" key=\"x\" path=\"" + quoted + " -x -y\"/>"
            "<LaunchApp Name=\"Given\" LookIn=\"file\" key=\"x\" path=\"" + quoted + " -x\" COMMANDLINE_ARGS=\"-c\"/>"
            "<LaunchApp Name=\"Kept\" LookIn=\"REGISTRY_CURRENT_USER\" key=\"Folder\" path=\"Software\\ZephKeenApps\""
            " EXE_NAME=\"app.exe\"/>");
  const std::wstring plain = Started([&] { EXPECT_EQ(Press(L"plain", &trigger_), 1); });
  EXPECT_TRUE(EndsWith(plain, L" -x -y")) << Narrow(plain);
  EXPECT_EQ(device_.descriptionAsks, (std::vector<std::pair<LONG, std::wstring>>{{1, L"ab12"}}))
      << "its class and the model in lower-case hexadecimal";
  const std::wstring given = Started([&] { Press(L"Given", &trigger_); });
  EXPECT_TRUE(EndsWith(given, L" -c")) << Narrow(given) << ": the arguments replaced";
  EXPECT_EQ(given.find(L"-x"), std::wstring::npos) << Narrow(given);
  const std::wstring kept = Started([&] { Press(L"KEPT", &trigger_); });
  EXPECT_NE(kept.find(L"app.exe"), std::wstring::npos) << Narrow(kept) << ": the value with EXE_NAME";
}

TEST_F(AppLauncherTest, OnlyTheFirstEntryOfTheNameIsTriedAndUnusableEntriesAreSkipped) {
  const std::wstring program = Marker(L"app.exe");
  const std::string path = "path=\"" + Narrow(program) + " -n\"";
  WriteApps("<LaunchApp Name=\"Dup\" LookIn=\"FILE\" key=\"x\" path=\"" + Narrow(dir_.Path()) + "gone.exe\"/>"
            "<LaunchApp Name=\"DUP\" LookIn=\"FILE\" key=\"x\" " + path + "/>"
            "<LaunchApp Name=\"Odd\" LookIn=\"SOMEWHERE\" key=\"x\" " + path + "/>"
            "<LaunchApp Name=\"NoKey\" LookIn=\"FILE\" path=\"" + Narrow(dir_.Path()) + "gone.exe\"/>"
            "<LaunchApp Name=\"nokey\" LookIn=\"FILE\" key=\"x\" " + path + " COMMANDLINE_ARGS=\"-k\"/>");
  StartCount starts(dir_);
  EXPECT_EQ(Press(L"dup", &trigger_), 1);
  EXPECT_EQ(Press(L"Odd", &trigger_), 1);
  EXPECT_EQ(Press(L"Absent", &trigger_), 1);
  const std::wstring skipped = Started([&] { Press(L"NoKey", &trigger_); });
  EXPECT_TRUE(EndsWith(skipped, L" -k")) << Narrow(skipped) << ": the entry without \"key\" is passed over";
  EXPECT_EQ(starts.After(1), 1u) << "the first \"Dup\" does not resolve and ends the walk";

  // No caller, no file, no list element: nothing, and 1.
  EXPECT_EQ(Press(L"nokey", nullptr), 1);
  device_.descriptionFolder = dir_.Path() + L"elsewhere\\";
  EXPECT_EQ(Press(L"nokey", &trigger_), 1);
  device_.descriptionFolder = dir_.Path();
  ASSERT_TRUE(WriteFileBytes(dir_.Path() + L"otherapps.xml", "<Device><Other/></Device>"));
  EXPECT_EQ(Press(L"nokey", &trigger_), 1);
  const std::wstring last = Started([&] {
    orn::HandlerOpenFileAction list;
    list.SetParam(L"Program0", CStdStr<wchar_t>((L"1," + program).c_str()));
    list.Go(nullptr, nullptr);
  });
  EXPECT_NE(last.find(L"app.exe"), std::wstring::npos) << Narrow(last);
  EXPECT_EQ(starts.After(2), 2u) << "only the program list's start came after";
}

// ---------------------------------------------------------------------------
// "OpenFileAction".

TEST_F(LaunchersTest, TheProgramListStartsTheFirstEntryThatStarts) {
  const std::wstring program = Marker(L"m.exe");
  orn::HandlerOpenFileAction list;
  list.SetContext(&host_, nullptr);
  EXPECT_EQ(list.SetParam(L"OSDText", L"Mine"), 1);
  EXPECT_EQ(list.SetParam(L"Program0", CStdStr<wchar_t>((L"1," + dir_.Path() + L"gone.exe").c_str())), 1);
  EXPECT_EQ(list.SetParam(L"Program2", CStdStr<wchar_t>((L"1," + program + L" -a,b").c_str())), 1);
  EXPECT_EQ(list.SetParam(L"Program999999999", L"1,never.exe"), 1);
  StartCount starts(dir_);
  const std::wstring line = Started([&] { EXPECT_EQ(list.Go(nullptr, nullptr), 1); });
  EXPECT_TRUE(EndsWith(line, L"-a")) << Narrow(line) << ": the command line ends at the comma";
  EXPECT_EQ(list.Programs().size(), 3u) << "a gap at 1; the index above 999 skipped";
  EXPECT_TRUE(list.Programs()[1].empty());
  CStdStr<wchar_t> cls;
  list.GetClassString(cls);
  EXPECT_EQ(std::wstring(cls.c_str()), L"Class=\"OpenFileAction\"  ");

  orn::HandlerOpenFileAction failing;
  failing.SetContext(&host_, nullptr);
  failing.SetParam(L"Program0", CStdStr<wchar_t>((L"1," + dir_.Path() + L"gone.exe").c_str()));
  failing.SetParam(L"Program1", L",,");
  failing.SetParam(L"Program3", L"1");
  EXPECT_EQ(failing.Go(nullptr, nullptr), 1) << "the blank handler's answer, and no box";
  EXPECT_EQ(starts.After(1), 1u);
}

// ---------------------------------------------------------------------------
// "HandlerMacroLauncher".

class MacroLauncherTest : public LaunchersTest {
 protected:
  static constexpr wchar_t kEntry[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\zephsync.exe";
  std::unique_ptr<orn::CHandlerMacroLaucher> Make(const wchar_t* action, const std::wstring& file) {
    auto handler = std::make_unique<orn::CHandlerMacroLaucher>();
    handler->SetContext(&host_, nullptr);
    handler->SetParamText(L"RegKey", L"zephsync.exe");
    handler->SetParamText(L"Action", action);
    handler->SetParam(L"FILE", CStdStr<wchar_t>(file.c_str()));
    handler->SetParamText(L"URL", L"zephsync://about");
    handler->OnParamsLoaded();
    return handler;
  }
  static void Install() {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kEntry, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  // The panel's items; the panel is shown in a window of the test.
  std::vector<std::wstring> PanelItems(orn::CHandlerMacroLaucher& handler, HWND* list = nullptr) {
    if (!owner_.GetSafeHwnd()) {
      EXPECT_TRUE(owner_.CreateEx(0, L"STATIC", L"settings", WS_POPUP, 0, 0, 400, 200, nullptr, nullptr));
    }
    EXPECT_GT(handler.CreateConfigWindow(&owner_, 0, 0), 0);
    const HWND combo = GetDlgItem(handler.GetConfigWindow()->GetSafeHwnd(), orn::CHandlerMacroLaucherDlg::IDC_ACTION);
    if (list) *list = combo;
    std::vector<std::wstring> items;
    for (int i = 0; i < static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0)); ++i) {
      wchar_t text[128] = {};
      SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
      items.push_back(text);
    }
    if (SendMessageW(combo, CB_GETCURSEL, 0, 0) != 0) items.push_back(L"<item 1 selected>");
    return items;
  }
  void TearDown() override {
    if (owner_.GetSafeHwnd()) owner_.DestroyWindow();
    LaunchersTest::TearDown();
  }

  RegKeyTreeGuard guard_{HKEY_LOCAL_MACHINE, kEntry};
  MarkerUrlScheme scheme_{L"zephsync"};
  CWnd owner_;
};

TEST_F(MacroLauncherTest, AnInstalledProgramStartsElseThePageOpensAndFindIsRemembered) {
  ASSERT_TRUE(scheme_.Ok());
  Install();
  const std::wstring program = Marker(L"sync.exe");
  StartCount starts(dir_);
  auto handler = Make(L"launch", program);
  EXPECT_EQ(Param(*handler, L"Action"), L"launch");
  const std::wstring started = Started([&] { EXPECT_EQ(handler->Go(nullptr, nullptr), 1); });
  EXPECT_NE(started.find(L"sync.exe"), std::wstring::npos) << Narrow(started);
  EXPECT_EQ(Param(*handler, L"Action"), L"launch");

  auto empty = Make(L"Launch", L"");
  const std::wstring page = Started([&] { EXPECT_EQ(empty->Go(nullptr, nullptr), 1); });
  EXPECT_NE(page.find(L"zephsync://about"), std::wstring::npos) << Narrow(page);
  EXPECT_EQ(Param(*empty, L"Action"), L"Find");
  EXPECT_EQ(starts.After(2), 2u) << "the program's press opened no page";
  CStdStr<wchar_t> cls;
  empty->GetClassString(cls);
  EXPECT_EQ(std::wstring(cls.c_str()), L"Class=\"HandlerMacroLauncher\"  ");
}

TEST_F(MacroLauncherTest, ThePanelOffersTheProgramOnlyWhenInstalled) {
  const std::wstring configuration = dir_.Path() + L"configuration.xml";
  ASSERT_TRUE(WriteFileBytes(configuration,
                             "<Configuration><Strings><String Id=\"HELP_KEYTIDE_SEARCH\">Find the page</String>"
                             "<String Id=\"HELP_SINGLETAPSYNC\">Start syncing</String></Strings></Configuration>"));
  ASSERT_TRUE(host_.SetConfiguration(configuration));
  {
    auto missing = Make(L"Launch", L"x.exe");
    EXPECT_EQ(Param(*missing, L"Action"), L"Find") << "before any press";
    EXPECT_EQ(PanelItems(*missing), std::vector<std::wstring>{L"Find the page"});
    wchar_t caption[128] = {};
    GetWindowTextW(missing->GetConfigWindow()->GetSafeHwnd(), caption, 128);
    EXPECT_EQ(std::wstring(caption), std::wstring(orn::GetXMLParser()->LoadStringW(L"IDS_SIMPLE_SYNC_SELECTION")));
    EXPECT_EQ(missing->DestroyConfigWindow(), 1);
  }
  Install();
  auto installed = Make(L"Launch", L"x.exe");
  EXPECT_EQ(Param(*installed, L"Action"), L"Launch");
  HWND list = nullptr;
  EXPECT_EQ(PanelItems(*installed, &list),
            (std::vector<std::wstring>{L"Find the page", L"Start syncing", L"<item 1 selected>"}));
  const HWND panel = installed->GetConfigWindow()->GetSafeHwnd();
  auto select = [&](int item) {
    SendMessageW(list, CB_SETCURSEL, item, 0);
    SendMessageW(panel, WM_COMMAND, MAKEWPARAM(orn::CHandlerMacroLaucherDlg::IDC_ACTION, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(list));
  };
  select(0);
  EXPECT_EQ(Param(*installed, L"Action"), L"Find");
  select(1);
  EXPECT_EQ(Param(*installed, L"Action"), L"Launch");
}

// ---------------------------------------------------------------------------
// "BackForward".

class BackForwardTest : public LaunchersTest {
 protected:
  void TearDown() override {
    handlers_.clear();
    EXPECT_EQ(orn::CHandlerBackForward::Users(), 0);
    LaunchersTest::TearDown();
  }
  orn::CHandlerBackForward& Make(const wchar_t* action, bool withHost = true) {
    handlers_.push_back(std::make_unique<orn::CHandlerBackForward>());
    handlers_.back()->SetContext(withHost ? &host_ : nullptr, nullptr);
    handlers_.back()->SetParamText(L"ActionName", action);
    return *handlers_.back();
  }
  static void Start(GuiApp& app, const wchar_t* name) {
    ASSERT_TRUE(app.Start(name));
    ASSERT_TRUE(app.Activate());
    const RECT rect = WindowRect(app.Window());
    SetCursorPos((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    app.DrainKeys();
  }

  std::vector<std::unique_ptr<orn::CHandlerBackForward>> handlers_;
};

TEST_F(BackForwardTest, TheOfficeProgramsTakeTheirOwnWayAndTheRestTheBrowsers) {
  GuiApp sheet;
  Start(sheet, L"excel.exe");
  host_.foregroundProgram = L"EXCEL.EXE";
  orn::CHandlerBackForward& back = Make(L"BACK");
  EXPECT_EQ(back.Go(nullptr, nullptr), 1);
  EXPECT_EQ(sheet.DrainKeys(), (Keys{Down(VK_CONTROL), Down(VK_NEXT), Up(VK_NEXT), Up(VK_CONTROL)}))
      << "Ctrl+Page Down";
  EXPECT_TRUE(sheet.Messages(WM_XBUTTONDOWN).empty());

  // The document reader is no office program here: the browser's back,
  // which the bridge gives it as the Left key.
  GuiApp reader;
  Start(reader, L"acrord32.exe");
  host_.foregroundProgram = L"acrord32.exe";
  EXPECT_EQ(back.Go(nullptr, nullptr), 1);
  EXPECT_EQ(reader.DrainKeys(), (Keys{Down(VK_LEFT), Up(VK_LEFT)}));

  // Another program, or no host: the pointer's back and forward buttons.
  GuiApp other;
  Start(other, L"zephguiapp.exe");
  host_.foregroundProgram = L"excel.exe.bak";
  EXPECT_EQ(back.Go(nullptr, nullptr), 1);
  EXPECT_EQ(Make(L"FORWARD", false).Go(nullptr, nullptr), 1);
  ASSERT_TRUE(WaitFor([&] { return other.Messages(WM_XBUTTONUP).size() >= 2; }));
  const auto downs = other.Messages(WM_XBUTTONDOWN);
  ASSERT_EQ(downs.size(), 2u);
  EXPECT_EQ(HIWORD(downs[0].wParam), XBUTTON1);
  EXPECT_EQ(HIWORD(downs[1].wParam), XBUTTON2);
  EXPECT_EQ(other.DrainKeys(), Keys{});
}

TEST_F(BackForwardTest, EachPressCarriesItsOwnSettingsIntoTheSharedPair) {
  zephhost::FakeButton first, second;
  zephhost::FakeTrigger one(nullptr), two(nullptr);
  one.button = &first;
  two.button = &second;
  orn::CHandlerBackForward& back = Make(L"BACK");
  orn::CHandlerBackForward& forward = Make(L"FORWARD");
  back.SetParamBool(L"ShowUIDlg", false);
  orn::CHandlerBrowserCommands* browser = orn::CHandlerBackForward::SharedBrowser();
  orn::CHandlerAppOverrides* overrides = orn::CHandlerBackForward::SharedOverrides();
  ASSERT_NE(browser, nullptr);
  ASSERT_NE(overrides, nullptr);
  GuiApp app;
  Start(app, L"zephguiapp.exe");
  host_.foregroundProgram = L"zephguiapp.exe";
  back.Go(nullptr, &one);
  EXPECT_EQ(Param(*browser, L"ActionName"), L"BACK");
  EXPECT_EQ(Param(*browser, L"ShowUIDlg"), L"0");
  EXPECT_EQ(browser->GetOwner(), &first);
  forward.Go(nullptr, &two);
  EXPECT_EQ(Param(*browser, L"ActionName"), L"FORWARD");
  EXPECT_EQ(Param(*browser, L"ShowUIDlg"), L"1");
  EXPECT_EQ(browser->GetOwner(), &second);
  EXPECT_EQ(browser->GetHost(), &host_);

  host_.foregroundProgram = L"Excel.exe";
  forward.Go(nullptr, &one);
  EXPECT_EQ(Param(*overrides, L"ExeName"), L"Excel.exe");
  EXPECT_EQ(Param(*overrides, L"ActionName"), L"FORWARD");
  EXPECT_EQ(overrides->GetOwner(), &first);
  CStdStr<wchar_t> none;
  EXPECT_FALSE(overrides->GetParam(L"ShowUIDlg", none)) << "the override handler refuses it";
  EXPECT_EQ(app.DrainKeys(), (Keys{Down(VK_CONTROL), Down(VK_PRIOR), Up(VK_PRIOR), Up(VK_CONTROL)}));
  ASSERT_TRUE(WaitFor([&] { return app.Messages(WM_XBUTTONUP).size() >= 2; }));
}

TEST_F(BackForwardTest, ThePairLivesWhileAnyHandlerDoes) {
  EXPECT_EQ(orn::CHandlerBackForward::SharedBrowser(), nullptr);
  auto first = orn::CHandlerBackForward::Create();
  auto second = orn::CHandlerBackForward::Create();
  orn::CHandlerBrowserCommands* browser = orn::CHandlerBackForward::SharedBrowser();
  orn::CHandlerAppOverrides* overrides = orn::CHandlerBackForward::SharedOverrides();
  ASSERT_NE(browser, nullptr);
  ASSERT_NE(overrides, nullptr);
  EXPECT_EQ(orn::CHandlerBackForward::Users(), 2);
  CStdStr<wchar_t> cls;
  dynamic_cast<orn::CHandlerBackForward*>(first)->GetClassString(cls);
  EXPECT_EQ(std::wstring(cls.c_str()), L"Class=\"BackForward\"  ");
  first->Release();
  EXPECT_EQ(orn::CHandlerBackForward::SharedBrowser(), browser);
  EXPECT_EQ(orn::CHandlerBackForward::SharedOverrides(), overrides);
  second->Release();
  EXPECT_EQ(orn::CHandlerBackForward::SharedBrowser(), nullptr);
  EXPECT_EQ(orn::CHandlerBackForward::SharedOverrides(), nullptr);
  EXPECT_EQ(orn::CHandlerBackForward::Users(), 0);
  auto third = orn::CHandlerBackForward::Create();
  EXPECT_NE(orn::CHandlerBackForward::SharedBrowser(), nullptr) << "a new pair";
  EXPECT_NE(orn::CHandlerBackForward::SharedOverrides(), nullptr);
  third->Release();
}

}  // namespace
