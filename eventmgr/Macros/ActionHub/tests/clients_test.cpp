// The mail and calendar launchers, the gadgets handler, the calculator
// result in the clipboard and the per-application actions, made by name in
// this process (the library's templates linked in). Registry fixtures stand
// for the registered clients, marker copies for what starts, guiapp copies
// for the programs in front; the Date and Time panel is a marker copied as
// "SYSTEM32\control.exe" below a folder that %WINDIR% names for the press.
#include <gtest/gtest.h>

#include <windows.h>

#include <shlobj.h>

#include <algorithm>
#include <map>
#include <memory>
#include <thread>

#include "ActionHost.h"
#include "ActionHubModule.h"
#include "CalcResult.h"
#include "ClientLaunchers.h"
#include "Gadgets.h"
#include "GuiApp.h"
#include "HubTestPlugin.h"
#include "Marker.h"
#include "OSInfo.h"
#include "PerAppActions.h"
#include "ProcAddress.h"
#include "RecorderRuns.h"
#include "RegTree.h"
#include "TestSupport.h"
#include "RealInput.h"

using namespace zephtest;
using zephhost::FakeEventMgr;

namespace {

constexpr wchar_t kMail[] = L"Software\\Clients\\Mail";
constexpr wchar_t kMail32[] = L"Software\\Wow6432Node\\Clients\\Mail";
constexpr wchar_t kCalendar[] = L"Software\\Clients\\Calendar";
constexpr wchar_t kCalendar32[] = L"Software\\Wow6432Node\\Clients\\Calendar";

void SetValue(HKEY root, const std::wstring& path, const wchar_t* name, const std::wstring& value) {
  ASSERT_EQ(RegSetKeyValueW(root, path.c_str(), name, REG_SZ, value.c_str(),
                            static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS)
      << Narrow(path);
}
void SetDword(HKEY root, const std::wstring& path, const wchar_t* name, DWORD value) {
  ASSERT_EQ(RegSetKeyValueW(root, path.c_str(), name, REG_DWORD, &value, sizeof(value)), ERROR_SUCCESS);
}
void MakeKey(HKEY root, const std::wstring& path) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr), ERROR_SUCCESS);
  RegCloseKey(key);
}

std::wstring Param(orn::IHandler* handler, const wchar_t* name) {
  CStdStr<wchar_t> value;
  handler->GetParam(name, value);
  return value;
}

std::wstring ItemText(HWND combo, int index) {
  wchar_t text[256] = {};
  SendMessageW(combo, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text));
  return text;
}
std::vector<std::wstring> Items(HWND combo) {
  std::vector<std::wstring> items;
  const int count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) items.push_back(ItemText(combo, i));
  return items;
}
void Select(HWND panel, int id, int index) {
  HWND combo = GetDlgItem(panel, id);
  SendMessageW(combo, CB_SETCURSEL, index, 0);
  SendMessageW(panel, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
}

// A handler of the library made by name with the host; released with the
// fixture.
class ClientsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(orn::GetXMLParser()->SetCustomizationFile((TestDir() + L"Macros\\ActionHub.xml").c_str(), nullptr));
  }
  void TearDown() override {
    for (orn::IHandler* handler : handlers_) handler->Release();
    if (owner_.GetSafeHwnd()) owner_.DestroyWindow();
  }
  // The settings window, shown without activation: hiding an active window
  // costs the test desktop two seconds.
  CWnd* Owner() {
    if (!owner_.GetSafeHwnd()) {
      EXPECT_TRUE(owner_.CreateEx(0, L"STATIC", L"settings", WS_POPUP, 0, 0, 600, 400, nullptr, nullptr));
      owner_.ShowWindow(SW_SHOWNOACTIVATE);
    }
    return &owner_;
  }
  template <class T = orn::IHandler>
  T* Make(const wchar_t* name, const std::vector<std::pair<const wchar_t*, std::wstring>>& params = {}) {
    auto* handler = dynamic_cast<orn::IHandler*>(orn::CreateMacroByName(name));
    EXPECT_NE(handler, nullptr) << Narrow(name);
    if (!handler) return nullptr;
    handlers_.push_back(handler);
    handler->SetContext(&host_, nullptr);
    for (const auto& [param, value] : params) EXPECT_EQ(handler->SetParam(param, value.c_str()), 1);
    handler->OnParamsLoaded();
    return dynamic_cast<T*>(handler);
  }
  // A marker copy of this name in the test's folder.
  std::wstring Marker(const std::wstring& relative) {
    const std::wstring path = temp_.Path() + relative;
    const size_t slash = path.rfind(L'\\');
    SHCreateDirectoryExW(nullptr, path.substr(0, slash).c_str(), nullptr);
    EXPECT_TRUE(CopyFileW(MarkerRun::Program().c_str(), path.c_str(), FALSE));
    return path;
  }

  TempDir temp_;
  FakeEventMgr host_{TestDir()};
  CWnd owner_;
  std::vector<orn::IHandler*> handlers_;
};

// %WINDIR% names a folder of the test with the control marker for as long
// as it lives.
class WindowsFolder {
 public:
  explicit WindowsFolder(const std::wstring& folder) {
    wchar_t saved[MAX_PATH] = {};
    GetEnvironmentVariableW(L"WINDIR", saved, MAX_PATH);
    saved_ = saved;
    SetEnvironmentVariableW(L"WINDIR", folder.c_str());
  }
  ~WindowsFolder() { SetEnvironmentVariableW(L"WINDIR", saved_.c_str()); }

 private:
  std::wstring saved_;
};

// ---------------------------------------------------------------------------
class EmailTest : public ClientsTest {
 protected:
  void SetUp() override {
    ClientsTest::SetUp();
    client_ = Marker(L"mail\\client.exe");
  }
  std::wstring Names(orn::EmailClientList& list) {
    std::wstring names;
    for (const auto& client : list.clients) names += client.name + L"|";
    return names;
  }

  RegKeyTreeGuard user_{HKEY_CURRENT_USER, kMail};
  RegKeyTreeGuard machine_{HKEY_LOCAL_MACHINE, kMail};
  RegKeyTreeGuard machine32_{HKEY_LOCAL_MACHINE, kMail32};
  std::wstring client_;
};

TEST_F(EmailTest, TheUsersDefaultClientStartsWithItsArguments) {
  SetValue(HKEY_LOCAL_MACHINE, std::wstring(kMail) + L"\\ZephMail\\shell\\open\\command", nullptr,
           L"\"" + client_ + L"\" /compose -x");
  SetValue(HKEY_CURRENT_USER, kMail, nullptr, L"ZephMail");
  auto* email = Make(L"Email");
  MarkerRun marker;
  EXPECT_EQ(email->Go(L"", nullptr), 1);
  ASSERT_TRUE(marker.Wait());
  EXPECT_NE(marker.GetW("cmdline").find(L"/compose -x"), std::wstring::npos) << marker.Get("cmdline");
}

TEST_F(EmailTest, TheListTakesEachNameOnceAndTheWebMailEntryUnlessOneMentionsIt) {
  const std::wstring command = L"\"" + client_ + L"\"";
  struct Client {
    const wchar_t* root;
    const wchar_t* key;
    const wchar_t* display;
  };
  const struct {
    const char* what;
    std::vector<Client> clients;
    std::wstring names;  // the list after the native wine entries
  } cases[] = {
      {"one name in both views", {{kMail, L"Both", L"Zeph Both"}, {kMail32, L"Both32", L"zeph both"}}, L"Zeph Both|Gmail|"},
      {"a Google client is left out, Gmail added", {{kMail, L"G", L"Google Mail"}}, L"Gmail|"},
      {"an entry naming gmail in lower case: no web-mail entry", {{kMail, L"gmailer", L"Mailer"}}, L"Mailer|"},
      {"capitals do not count", {{kMail, L"GMAILER", L"Mailer"}}, L"Mailer|Gmail|"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kMail);
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kMail32);
    for (const Client& client : c.clients) {
      SetValue(HKEY_LOCAL_MACHINE, std::wstring(client.root) + L"\\" + client.key + L"\\shell\\open\\command", nullptr,
               command);
      SetValue(HKEY_LOCAL_MACHINE, std::wstring(client.root) + L"\\" + client.key, nullptr, client.display);
    }
    orn::EmailClientList list;
    list.Rebuild();
    EXPECT_EQ(Names(list), c.names);
  }
  // Netscape's mailto command stands in for its missing open command.
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, kMail);
  MakeKey(HKEY_LOCAL_MACHINE, std::wstring(kMail) + L"\\Netscape Messenger\\Protocols\\mailto\\shell\\open\\command");
  MakeKey(HKEY_LOCAL_MACHINE, std::wstring(kMail) + L"\\Other Messenger\\Protocols\\mailto\\shell\\open\\command");
  orn::EmailClientList list;
  list.Rebuild();
  ASSERT_EQ(Names(list), L"Netscape Messenger|Gmail|");
  EXPECT_EQ(std::wstring(list.clients[0].commandKey), L"Netscape Messenger\\Protocols\\mailto\\shell\\open\\command");
}

TEST_F(EmailTest, TheWebMailEntryOpensItsAddressAndAGoneClientNothing) {
  MarkerUrlScheme scheme(L"zephwebmail");
  ASSERT_TRUE(scheme.Ok());
  std::string texts = ReadFileBytes(TestDir() + L"Macros\\ActionHub.xml");
  const std::string address = "https://mail.google.com/mail/";
  ASSERT_NE(texts.find(address), std::string::npos);
  texts.replace(texts.find(address), address.size(), "zephwebmail:inbox");
  const std::wstring file = temp_.Path() + L"ActionHub.xml";
  ASSERT_TRUE(WriteFileBytes(file, texts));
  ASSERT_TRUE(orn::GetXMLParser()->SetCustomizationFile(file.c_str(), nullptr));
  EXPECT_EQ(std::wstring(orn::CHandlerEmail::WebMailAddress()), L"zephwebmail:inbox");
  // An address that names neither Google nor Gmail: the entry still comes
  // once, not once per registry view.
  MakeKey(HKEY_LOCAL_MACHINE, kMail32);
  orn::EmailClientList list;
  list.Rebuild();
  EXPECT_EQ(std::count_if(list.clients.begin(), list.clients.end(),
                          [](const orn::CEmailClientData& client) { return client.name == L"Gmail"; }),
            1)
      << Narrow(Names(list));
  auto* email = Make(L"Email", {{L"EmailClient", L"Gmail,zephwebmail:inbox"}});
  MarkerRun marker;
  EXPECT_EQ(email->Go(L"", nullptr), 1);
  ASSERT_TRUE(marker.Wait());
  EXPECT_NE(marker.GetW("cmdline").find(L"zephwebmail:inbox"), std::wstring::npos) << marker.Get("cmdline");
  // A chosen client whose key went answers 1 too; the default is not tried.
  SetValue(HKEY_LOCAL_MACHINE, std::wstring(kMail) + L"\\ZephMail\\shell\\open\\command", nullptr, client_);
  auto* gone = Make(L"Email", {{L"EmailClient", L"Gone,Gone\\shell\\open\\command"}});
  EXPECT_EQ(gone->Go(L"", nullptr), 1);
}

TEST_F(EmailTest, ThePanelSelectsTheChoiceAndWritesItAtAChangeAndAtClose) {
  for (const wchar_t* key : {L"Alpha", L"Beta"})
    SetValue(HKEY_LOCAL_MACHINE, std::wstring(kMail) + L"\\" + key + L"\\shell\\open\\command", nullptr, client_);
  SetValue(HKEY_CURRENT_USER, kMail, nullptr, L"Beta");
  const struct {
    const wchar_t* choice;
    std::wstring selected;
  } cases[] = {
      {L"Alpha,Alpha\\shell\\open\\command", L"Alpha"},
      {L"", L"Beta"},  // the user's default
      {L"Nobody,x", L""},  // item 0
  };
  for (const auto& c : cases) {
    auto* email = Make(L"Email", {{L"EmailClient", c.choice}});
    ASSERT_GT(email->CreateConfigWindow(Owner(), 4, 6), 0);
    HWND panel = email->GetConfigWindow()->GetSafeHwnd();
    HWND combo = GetDlgItem(panel, orn::CHandlerEmailDlg::IDC_CLIENTS);
    const int selected = static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0));
    EXPECT_EQ(ItemText(combo, selected), c.selected.empty() ? ItemText(combo, 0) : c.selected) << Narrow(c.choice);
    EXPECT_EQ(Param(email, L"EmailClient"), c.choice) << "opening writes nothing";
    EXPECT_EQ(email->DestroyConfigWindow(), 1);
  }
  auto* email = Make(L"Email");
  ASSERT_GT(email->CreateConfigWindow(Owner(), 0, 0), 0);
  HWND panel = email->GetConfigWindow()->GetSafeHwnd();
  wchar_t title[128] = {};
  GetWindowTextW(panel, title, 128);
  EXPECT_STREQ(title, orn::GetXMLParser()->LoadStringW(L"IDS_EMAIL_SELECTION"));
  const std::vector<std::wstring> items = Items(GetDlgItem(panel, orn::CHandlerEmailDlg::IDC_CLIENTS));
  const int alpha = static_cast<int>(std::find(items.begin(), items.end(), L"Alpha") - items.begin());
  Select(panel, orn::CHandlerEmailDlg::IDC_CLIENTS, alpha);
  EXPECT_EQ(Param(email, L"EmailClient"), L"Alpha,Alpha\\shell\\open\\command");
  email->SetParam(L"EmailClient", L"");
  SendMessageW(panel, WM_CLOSE, 0, 0);
  EXPECT_EQ(Param(email, L"EmailClient"), L"Alpha,Alpha\\shell\\open\\command");
  EXPECT_TRUE(static_cast<orn::CHandlerEmail*>(email)->Clients().clients.empty());
  email->DestroyConfigWindow();

  auto* hidden = Make(L"Email", {{L"ShowUIDlg", L"0"}});
  EXPECT_EQ(hidden->CreateConfigWindow(Owner(), 0, 0), 0);
  hidden->SetParam(L"ShowUIDlg", L"1");
  ASSERT_GT(hidden->CreateConfigWindow(Owner(), 0, 0), 0);
  HWND shown = hidden->GetConfigWindow()->GetSafeHwnd();
  hidden->SetParam(L"ShowUIDlg", L"0");
  EXPECT_EQ(hidden->DestroyConfigWindow(), 1);
  EXPECT_TRUE(IsWindow(shown)) << "left alone";
  hidden->SetParam(L"ShowUIDlg", L"1");
  hidden->DestroyConfigWindow();
}

// ---------------------------------------------------------------------------
class CalendarTest : public ClientsTest {
 protected:
  void SetUp() override {
    ClientsTest::SetUp();
    client_ = Marker(L"cal\\client.exe");
    Marker(L"win\\SYSTEM32\\control.exe");
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kCalendar);
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kCalendar32);
  }
  void Register(const wchar_t* root, const wchar_t* name, const std::wstring& arguments) {
    SetValue(HKEY_LOCAL_MACHINE, std::wstring(root) + L"\\" + name + L"\\shell\\open\\command", nullptr,
             L"\"" + client_ + L"\" " + arguments);
  }
  // The press's start: the record's command line.
  std::wstring Press(orn::IHandler* calendar) {
    WindowsFolder windows(temp_.Path() + L"win");
    MarkerRun marker;
    EXPECT_EQ(calendar->Go(L"", nullptr), 1);
    if (!marker.Wait()) return L"<nothing started>";
    return marker.GetW("cmdline");
  }

  RegKeyTreeGuard machine_{HKEY_LOCAL_MACHINE, kCalendar};
  RegKeyTreeGuard machine32_{HKEY_LOCAL_MACHINE, kCalendar32};
  std::wstring client_;
};

TEST_F(CalendarTest, TheFirstClientOfTheNativeViewStartsWithoutAChoice) {
  ASSERT_TRUE(orn::DesktopWindowManagerAvailable());
  MakeKey(HKEY_LOCAL_MACHINE, std::wstring(kCalendar) + L"\\Aardvark");  // no open command
  Register(kCalendar, L"Zulu", L"-zulu");
  Register(kCalendar, L"Mike", L"-mike");
  Register(kCalendar32, L"mike", L"-mike32");
  auto* calendar = Make<orn::HandlerCalendar>(L"Calendar");
  const std::wstring started = Press(calendar);
  EXPECT_NE(started.find(L"-mike"), std::wstring::npos) << Narrow(started);  // "Mike" enumerates before "Zulu"
  calendar->ListClients();
  ASSERT_EQ(calendar->clients.size(), 2u) << "one entry for Mike in both views";
  EXPECT_EQ(std::wstring(calendar->defaultName), L"Mike");
}

TEST_F(CalendarTest, AGoneChoiceOrNoCalendarKeyOpensTheDateAndTimePanel) {
  Register(kCalendar, L"Mike", L"-mike");
  auto* chosen = Make(L"Calendar", {{L"CalendarClient", L"Gone,Gone\\shell\\open\\command"}});
  std::wstring started = Press(chosen);
  EXPECT_NE(started.find(L"control.exe"), std::wstring::npos) << Narrow(started);
  EXPECT_NE(started.find(L"TimeDate.cpl"), std::wstring::npos) << Narrow(started);
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, kCalendar);
  auto* none = Make(L"Calendar");
  started = Press(none);
  EXPECT_NE(started.find(L"TimeDate.cpl"), std::wstring::npos) << Narrow(started);
}

TEST_F(CalendarTest, ThePanelListsSortedAndWritesOnlyAtAChangeAndClose) {
  Register(kCalendar, L"Zulu", L"");
  Register(kCalendar, L"Alpha", L"");
  Register(kCalendar32, L"Mike", L"");
  SetValue(HKEY_LOCAL_MACHINE, kCalendar, nullptr, L"Zulu");
  auto* calendar = Make<orn::HandlerCalendar>(L"Calendar");
  ASSERT_GT(calendar->CreateConfigWindow(Owner(), 0, 0), 0);
  HWND panel = calendar->GetConfigWindow()->GetSafeHwnd();
  HWND combo = GetDlgItem(panel, orn::CHandlerCalendarDlg::IDC_CLIENTS);
  EXPECT_EQ(Items(combo), (std::vector<std::wstring>{L"Alpha", L"Mike", L"Zulu"}));
  EXPECT_EQ(ItemText(combo, static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0))), L"Zulu") << "the default";
  EXPECT_EQ(Param(calendar, L"CalendarClient"), L"");
  Select(panel, orn::CHandlerCalendarDlg::IDC_CLIENTS, 1);
  EXPECT_EQ(Param(calendar, L"CalendarClient"), L"Mike,Mike\\shell\\open\\command");
  calendar->SetParam(L"CalendarClient", L"");
  SendMessageW(panel, WM_CLOSE, 0, 0);
  EXPECT_EQ(Param(calendar, L"CalendarClient"), L"Mike,Mike\\shell\\open\\command");
  EXPECT_TRUE(calendar->clients.empty());
  EXPECT_EQ(calendar->DestroyConfigWindow(), 1);
}

// Run by the next test in a child of this program for which dwmapi.dll is
// switched off (this process has it loaded already).
TEST_F(CalendarTest, DISABLED_WithoutTheWindowManagerOutlooksCalendarComesFirst) {
  ASSERT_FALSE(orn::DesktopWindowManagerAvailable());
  Register(kCalendar, L"Mike", L"-mike");
  auto* calendar = Make(L"Calendar");
  EXPECT_EQ(calendar->CreateConfigWindow(Owner(), 0, 0), 0);
  EXPECT_EQ(calendar->DestroyConfigWindow(), 0);
  {
    GuiApp outlook, other;
    ASSERT_TRUE(outlook.Start(L"zephguiapp.exe", {L"--window", L"ZephOutlook", L"--title", L"Calendar - Microsoft Outlook"}));
    ASSERT_TRUE(other.Start(L"zephguiapp.exe", {L"--window", L"ZephOther"}));
    ASSERT_TRUE(other.Activate());
    EXPECT_EQ(calendar->Go(L"", nullptr), 1);
    EXPECT_TRUE(WaitFor([&] { return GetForegroundWindow() == outlook.Window(); }));
  }
  const std::wstring appPath = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\outlook.exe";
  RegKeyTreeGuard registered(HKEY_LOCAL_MACHINE, appPath);
  SetValue(HKEY_LOCAL_MACHINE, appPath, nullptr, Marker(L"office\\outlook.exe"));
  std::wstring started = Press(calendar);
  EXPECT_NE(started.find(L"outlook.exe"), std::wstring::npos) << Narrow(started);
  EXPECT_NE(started.find(L"Outlook:Calendar"), std::wstring::npos) << Narrow(started);
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, appPath.c_str());
  started = Press(calendar);
  EXPECT_NE(started.find(L"TimeDate.cpl"), std::wstring::npos) << Narrow(started);
}

TEST(CalendarWithoutWindowManager, RunsInAChildWithoutTheLibrary) {
  RegValueGuard off(HKEY_CURRENT_USER, L"Software\\Wine\\AppDefaults\\actionhub_clients_test.exe\\DllOverrides",
                    L"dwmapi");
  ASSERT_TRUE(off.SetString(L""));
  TempDir dir;
  const std::wstring report = dir.Path() + L"child.xml";
  ChildProcess child;
  ASSERT_TRUE(child.Start(SelfPath(), L"\"" + SelfPath() +
                                          L"\" --gtest_also_run_disabled_tests "
                                          L"--gtest_filter=CalendarTest.DISABLED_WithoutTheWindowManager* "
                                          L"--gtest_output=xml:" + report));
  const auto code = child.Wait(120000);
  ASSERT_TRUE(code.has_value());
  const std::string xml = ReadFileBytes(report);
  EXPECT_NE(xml.find("tests=\"1\""), std::string::npos) << xml;
  EXPECT_EQ(*code, 0u) << xml;
}

// ---------------------------------------------------------------------------
// The system's version class is OrnUtil's, set for the test and put back.
class VersionPin {
 public:
  explicit VersionPin(OSInfo::OSType type) : saved_(OSInfo().version()) { OSInfo::os_ = type; }
  ~VersionPin() { OSInfo::os_ = saved_; }

 private:
  OSInfo::OSType saved_;
};

class GadgetsTest : public ClientsTest {
 protected:
  void SetUp() override {
    ClientsTest::SetUp();
    orn::cHandlerGadgets::ForgetWindowForTests();
    ASSERT_TRUE(hook_.Installed());
  }
  std::wstring Keys() {
    std::wstring keys;
    for (const KeyRecord& key : hook_.Drain()) keys += std::to_wstring(key.vk) + (key.up ? L"u " : L"d ");
    return keys;
  }

  KeyHook hook_;
  RegKeyTreeGuard sidebar_{HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\sidebar.exe"};
  RegKeyTreeGuard engine_{HKEY_LOCAL_MACHINE, L"SOFTWARE\\Yahoo\\WidgetEngine"};
  RegKeyTreeGuard userEngine_{HKEY_CURRENT_USER, L"Software\\Yahoo\\WidgetEngine"};
};

TEST_F(GadgetsTest, WindowsSevenSendsTheGadgetKeyOnlyWithTheSidebarRunning) {
  VersionPin seven(OSInfo::OS_WIN7);
  auto* gadgets = Make(L"Gadgets");
  Keys();
  EXPECT_EQ(gadgets->Go(L"", nullptr), 1);
  EXPECT_EQ(Keys(), L"");
  GuiApp sidebar;
  ASSERT_TRUE(sidebar.Start(L"sidebar.exe"));
  EXPECT_EQ(gadgets->Go(L"", nullptr), 1);
  EXPECT_EQ(Keys(), L"92d 71d 71u 92u ");
}

TEST_F(GadgetsTest, VistaTogglesBetweenTheEditorAndTheSidebar) {
  VersionPin vista(OSInfo::OS_VISTA);
  const std::wstring sidebarMarker = Marker(L"Sidebar\\sidebar.exe");
  SetValue(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\sidebar.exe", nullptr,
           L"\"" + sidebarMarker + L"\"");
  GuiApp editor;
  ASSERT_TRUE(editor.Start(L"zephguiapp.exe", {L"--window", L"ZephEditor", L"--title", L"editor"}));
  ASSERT_TRUE(editor.Activate());
  auto* gadgets = Make(L"Gadgets");
  {
    MarkerRun marker;
    EXPECT_EQ(gadgets->Go(L"", nullptr), 1);
    ASSERT_TRUE(marker.Wait());
    EXPECT_NE(marker.GetW("cmdline").find(L"sidebar.exe"), std::wstring::npos);
  }
  EXPECT_EQ(orn::cHandlerGadgets::RememberedWindow(), editor.Window());
  ShowWindow(editor.Window(), SW_MINIMIZE);
  ASSERT_TRUE(WaitFor([&] { return IsIconic(editor.Window()) != FALSE; }));
  GuiApp sidebar;
  ASSERT_TRUE(sidebar.Start(L"sidebar.exe"));
  ASSERT_TRUE(sidebar.Activate());
  EXPECT_EQ(gadgets->Go(L"", nullptr), 1);
  EXPECT_TRUE(WaitFor([&] { return !IsIconic(editor.Window()) && GetForegroundWindow() == editor.Window(); }));
}

TEST_F(GadgetsTest, TheEngineGetsItsKeysThenStartsOrItsDownloadPageOpens) {
  VersionPin xp(OSInfo::OS_WINXP);
  MarkerUrlScheme scheme(L"zephwidgets");
  ASSERT_TRUE(scheme.Ok());
  auto* gadgets = Make(L"Gadgets", {{L"YahooWidgetsDownload", L"zephwidgets:download"}});
  // Not installed, not running; on Vista without the Sidebar's registration
  // the same.
  for (OSInfo::OSType version : {OSInfo::OS_WINXP, OSInfo::OS_VISTA}) {
    VersionPin pin(version);
    MarkerRun marker;
    EXPECT_EQ(gadgets->Go(L"", nullptr), 1);
    ASSERT_TRUE(marker.Wait());
    EXPECT_NE(marker.GetW("cmdline").find(L"zephwidgets:download"), std::wstring::npos) << marker.Get("cmdline");
  }
  const std::wstring engine = Marker(L"Widgets\\engine.exe");
  SetValue(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Yahoo\\WidgetEngine", L"InstallPath", engine);
  SetDword(HKEY_CURRENT_USER, L"Software\\Yahoo\\WidgetEngine", L"KonsposeModifiers", 6);
  SetDword(HKEY_CURRENT_USER, L"Software\\Yahoo\\WidgetEngine", L"KonsposeKey", 0x77);
  GuiApp running;
  ASSERT_TRUE(running.Start(L"YahooWidgetEngine.exe"));
  Keys();
  for (const auto& [modifiers, keys] : {std::pair<DWORD, std::wstring>{6, L"17d 16d 119d 119u 16u 17u 119d 119u "},
                                        std::pair<DWORD, std::wstring>{8, L"119d 119u "}}) {
    SetDword(HKEY_CURRENT_USER, L"Software\\Yahoo\\WidgetEngine", L"KonsposeModifiers", modifiers);
    MarkerRun marker;
    EXPECT_EQ(gadgets->Go(L"", nullptr), 1);
    ASSERT_TRUE(marker.Wait());
    EXPECT_NE(marker.GetW("cmdline").find(L"engine.exe"), std::wstring::npos);
    EXPECT_EQ(Keys(), keys) << modifiers;
  }
}

// ---------------------------------------------------------------------------
class CalcResultTest : public ClientsTest {
 protected:
  void SetUp() override {
    ClientsTest::SetUp();
    GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, separator_, 8);
    host_.options.erase(L"PutCalcResultInClipboard");
    keyboard_.host = &host_;
    display_.host = &host_;
  }
  void TearDown() override {
    SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, separator_);
    ClientsTest::TearDown();
  }
  // The clipboard's text, or "<none>".
  static std::wstring ClipboardText() {
    if (!OpenClipboard(nullptr)) return L"<busy>";
    std::wstring text = L"<none>";
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
      text = static_cast<const wchar_t*>(GlobalLock(data));
      GlobalUnlock(data);
    }
    CloseClipboard();
    return text;
  }
  static void ClearClipboard() {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
  }

  wchar_t separator_[8] = {};
  zephhost::FakeKeyboardDevice keyboard_{0x100};
  zephhost::FakeDisplayDevice display_{0x200};
};

TEST_F(CalcResultTest, TheOptionDecidesAndTheLibrarysWindowOwnsTheClipboard) {
  auto* result = Make<orn::CHandlerCalculatorResult>(L"CalculatorResult");
  zephhost::FakeTrigger trigger(&keyboard_);
  const struct {
    const wchar_t* option;  // null: missing
    int answer;
    std::wstring text;
  } cases[] = {{nullptr, 1, L"3.5"}, {L"0", 0, L"<none>"}, {L"true", 0, L"<none>"}, {L"1", 1, L"3.5"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option ? Narrow(c.option) : "missing");
    if (c.option) host_.options[L"PutCalcResultInClipboard"] = c.option;
    ClearClipboard();
    EXPECT_EQ(result->Go(L"3.5", &trigger), c.answer);
    EXPECT_EQ(ClipboardText(), c.text);
    if (c.answer) {
      EXPECT_EQ(GetClipboardOwner(), result->OwnerWindow());
      EXPECT_NE(result->OwnerWindow(), nullptr);
    }
  }
}

TEST_F(CalcResultTest, NumberPadsTakeTheUsersSeparatorAndEmptyIsZero) {
  ASSERT_TRUE(SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, L","));
  auto* result = Make(L"CalculatorResult");
  zephhost::FakeTrigger pad(&keyboard_);
  keyboard_.numberPad = true;
  EXPECT_EQ(result->Go(L"3.5", &pad), 1);
  EXPECT_EQ(ClipboardText(), L"3,5");
  zephhost::FakeTrigger other(&display_);
  EXPECT_EQ(result->Go(L"3.5", &other), 1);
  EXPECT_EQ(ClipboardText(), L"3.5");
  EXPECT_EQ(result->Go(L"", nullptr), 1);
  EXPECT_EQ(ClipboardText(), L"0");
  // The display device's own setting, asked without its default.
  display_.putCalcResult = false;
  EXPECT_EQ(result->Go(L"7", &other), 1);
  EXPECT_FALSE(display_.askedDefault);
  EXPECT_EQ(ClipboardText(), L"0");
}

TEST_F(CalcResultTest, AHeldClipboardAnswersZero) {
  auto* result = Make(L"CalculatorResult");
  HANDLE held = CreateEventW(nullptr, TRUE, FALSE, nullptr), release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread holder([&] {
    const BOOL open = OpenClipboard(nullptr);
    SetEvent(held);
    WaitForSingleObject(release, kLongWaitMs);
    if (open) CloseClipboard();
  });
  WaitForSingleObject(held, kLongWaitMs);
  EXPECT_EQ(result->Go(L"2", nullptr), 0);
  SetEvent(release);
  holder.join();
  CloseHandle(held);
  CloseHandle(release);
}

TEST_F(CalcResultTest, ThePanelShowsAndWritesTheOption) {
  for (const auto& [option, checked] : {std::pair<const wchar_t*, UINT>{nullptr, BST_CHECKED},
                                        {L"0", BST_UNCHECKED}, {L"true", BST_CHECKED}}) {
    if (option) host_.options[L"PutCalcResultInClipboard"] = option;
    auto* panelHandler = Make(L"CalcResultOption");
    ASSERT_GT(panelHandler->CreateConfigWindow(Owner(), 0, 0), 0);
    EXPECT_EQ(panelHandler->CreateConfigWindow(Owner(), 0, 0), 0) << "a panel already there";
    HWND panel = panelHandler->GetConfigWindow()->GetSafeHwnd();
    EXPECT_EQ(IsDlgButtonChecked(panel, orn::CHandlerCalcResultOptionDialog::IDC_PUT), checked);
    EXPECT_EQ(panelHandler->DestroyConfigWindow(), 1);
  }
  host_.options.erase(L"PutCalcResultInClipboard");
  auto* panelHandler = Make(L"CalcResultOption");
  ASSERT_GT(panelHandler->CreateConfigWindow(Owner(), 0, 0), 0);
  HWND panel = panelHandler->GetConfigWindow()->GetSafeHwnd();
  for (const wchar_t* written : {L"0", L"1"}) {  // checked at first
    ASSERT_TRUE(zephtest::ClickAndHandle(panel, orn::CHandlerCalcResultOptionDialog::IDC_PUT));
    EXPECT_EQ(host_.options[L"PutCalcResultInClipboard"], written);
  }
  panelHandler->DestroyConfigWindow();
}

// ---------------------------------------------------------------------------
const char kAppSets[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<Configuration><HandlerSets>
  <HandlerSet Name="One"><Handler Class="Recorder"><Param Label="One"/></Handler></HandlerSet>
  <HandlerSet Name="Two"><Handler Class="Recorder"><Param Label="Two"/></Handler></HandlerSet>
</HandlerSets></Configuration>
)";
const char kApps[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<APPIDS>
  <APPID Name="appone.exe"><VERSIONS><VERSION Name="Default"><LANGIDS><LANGID Name="Default"><PLATFORMS>
    <PLATFORM Name="Default"><HANDLERSET Name="One"/></PLATFORM></PLATFORMS></LANGID></LANGIDS></VERSION></VERSIONS></APPID>
  <APPID Name="apptwo.exe"><VERSIONS><VERSION Name="Default"><LANGIDS><LANGID Name="Default"><PLATFORMS>
    <PLATFORM Name="Default"><HANDLERSET Name="Two"/></PLATFORM></PLATFORMS></LANGID></LANGIDS></VERSION></VERSIONS></APPID>
</APPIDS>
)";

class PerAppTest : public ClientsTest {
 protected:
  void SetUp() override {
    ClientsTest::SetUp();
    ASSERT_TRUE(host_.LoadMacroDll(L"hubtest_plugin"));
    log_ = BindExport<HubTestLogFn>(GetModuleHandleW(L"hubtest_plugin.dll"), "HubTest_Log")();
    log_->clear();
    const std::wstring configuration = temp_.Path() + L"configuration.xml";
    ASSERT_TRUE(WriteFileBytes(configuration, kAppSets));
    ASSERT_TRUE(host_.SetConfiguration(configuration));
    trigger_->SetContext(&host_, nullptr);
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    folder_ = self;
    folder_ = folder_.substr(0, folder_.rfind(L'\\') + 1);
    name_ = UniqueName(L"clientsapps_");
    ASSERT_TRUE(WriteFileBytes(folder_ + name_ + L".xml", kApps));
  }
  void TearDown() override {
    ClientsTest::TearDown();
    delete trigger_;
    DeleteFileW((folder_ + name_ + L".xml").c_str());
  }
  // The labels and arguments of the recorders' Go since the last call.
  std::vector<std::wstring> TakeRuns() { return TakeRecorderRuns(*log_); }

  std::vector<std::wstring>* log_ = nullptr;
  zephhost::FakeTrigger* trigger_ = new zephhost::FakeTrigger(nullptr);
  std::wstring folder_, name_;
};

TEST_F(PerAppTest, EachProgramInFrontRunsItsSetOnceThroughOneManager) {
  auto* apps = Make<orn::CHandlerThirdPartyApps>(L"ThirdPartyApps", {{L"XMLFile", name_}});
  GuiApp one, two;
  ASSERT_TRUE(one.Start(L"appone.exe"));
  ASSERT_TRUE(two.Start(L"apptwo.exe"));
  using Runs = std::vector<std::wstring>;
  ASSERT_TRUE(one.Activate());
  EXPECT_EQ(apps->Go(L"ButtonState=ButtonDown", trigger_), 1);
  orn::CThirdPartyAppsMgr* manager = apps->Manager();
  EXPECT_EQ(TakeRuns(), Runs{L"One ButtonState=ButtonDown"});
  ASSERT_TRUE(two.Activate());
  EXPECT_EQ(apps->Go(L"ButtonState=ButtonUp", trigger_), 1);
  EXPECT_EQ(TakeRuns(), Runs{L"Two ButtonState=ButtonUp"});
  EXPECT_EQ(apps->Go(L"ButtonState=ButtonDown", trigger_), 1);
  EXPECT_EQ(TakeRuns(), Runs{L"Two ButtonState=ButtonDown"}) << "the cached set, once";
  EXPECT_EQ(apps->Manager(), manager);

  auto* empty = Make<orn::CHandlerThirdPartyApps>(L"ThirdPartyApps");
  EXPECT_EQ(empty->Go(L"x", trigger_), 1);
  EXPECT_NE(empty->Manager(), nullptr);
}

}  // namespace
