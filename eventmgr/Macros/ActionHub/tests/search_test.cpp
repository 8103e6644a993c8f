// The selected-text capture against a real edit control of a guiapp copy in
// front (the copy key sent as real input, the real clipboard read), the
// clipboard's formats before and after, and the desktop search object over
// its registry value with the address opened at the marker.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ActionHost.h"
#include "ComboKit.h"
#include "DialogDriver.h"
#include "ActionHubModule.h"
#include "GDesktopApp.h"
#include "HandlerSearch.h"
#include "GuiApp.h"
#include "Marker.h"
#include "RegTree.h"
#include "SearchHelper.h"
#include "SearchSettingsDlg.h"
#include "TestSupport.h"

namespace {

using Str = CStdStr<wchar_t>;

// Whatever the clipboard holds under a format, as bytes; "<none>" without.
std::string Stored(UINT format) {
  std::string bytes = "<none>";
  if (!zephtest::WaitFor([] { return OpenClipboard(nullptr) != FALSE; })) return "<not open>";
  if (HANDLE data = GetClipboardData(format)) {
    if (const void* p = GlobalLock(data)) {
      bytes.assign(static_cast<const char*>(p), GlobalSize(data));
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return bytes;
}

void Put(const std::vector<std::pair<UINT, std::string>>& formats) {
  ASSERT_TRUE(zephtest::WaitFor([] { return OpenClipboard(nullptr) != FALSE; }));
  EmptyClipboard();
  for (const auto& [format, bytes] : formats) {
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    memcpy(GlobalLock(memory), bytes.data(), bytes.size());
    GlobalUnlock(memory);
    SetClipboardData(format, memory);
  }
  CloseClipboard();
}

std::string Wide(const wchar_t* text) {
  return std::string(reinterpret_cast<const char*>(text), (wcslen(text) + 1) * sizeof(wchar_t));
}

class SearchHelperTest : public ::testing::Test {
 protected:
  // A window whose multi-line edit keeps the focus.
  static void SetUpTestSuite() {
    front_ = new zephtest::GuiApp;
    ASSERT_TRUE(front_->Start(L"zephguiapp.exe", {L"--window", L"ZephSearchFront", L"--child", L"EDIT", L"--style",
                                                  L"44", L"--rect", L"4,4,300,100", L"--focus"}));
  }
  static void TearDownTestSuite() {
    delete front_;
    front_ = nullptr;
  }

  static HWND Edit() { return front_->Window(1); }

  // Selects the whole text in the edit with the program in front.
  static void Select(const std::wstring& text) {
    SendMessageW(Edit(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    SendMessageW(Edit(), EM_SETSEL, 0, -1);
    ASSERT_TRUE(front_->Activate());
  }

  // The program gets 70 ms for the copy key, which a loaded machine can
  // exceed (the search handler retries too): a few tries.
  static Str Capture() {
    Str text;
    for (int attempt = 0; attempt < 5 && text.empty(); ++attempt) {
      orn::TarvSearchHelper helper;
      helper.GetSearchText(text);
      helper.Clear();
    }
    return text;
  }

  static zephtest::GuiApp* front_;
};

zephtest::GuiApp* SearchHelperTest::front_ = nullptr;

TEST_F(SearchHelperTest, SelectionsAreEscapedForAnAddress) {
  struct Case {
    std::wstring selection;
    const wchar_t* escaped;
  };
  const Case cases[] = {
      {L"a b", L"a%20b"},
      {L"x=y&z", L"x%3Dy%26z"},
      {L"\u00E9", L"%C3%A9"},
      {L"\u20AC", L"%E2%82%AC"},
      {L"\U0001F600", L"%F0%9F%98%80"},
      {L"50%", L"50%25"},
      {L"%26", L"%2526"},
      {L"a|b~", L"a%7Cb%7E"},
      {L"{x}", L"%7Bx%7D"},
      {L"line\r\n", L"line%0D%0A"},
      {L"-._*()Az09", L"-._*()Az09"},
  };
  for (const Case& c : cases) {
    Select(c.selection);
    EXPECT_EQ(Capture(), Str(c.escaped)) << zephtest::Narrow(c.selection);
  }
}

TEST_F(SearchHelperTest, BlanksOnlyGiveNothing) {
  Select(L"   \t ");
  orn::TarvSearchHelper helper;
  Str text = L"x";
  helper.GetSearchText(text);
  EXPECT_EQ(text, Str());
  // The same edit answers the key: a real selection right after comes through.
  Select(L"q");
  EXPECT_EQ(Capture(), Str(L"q"));
}

TEST_F(SearchHelperTest, EveryGlobalMemoryFormatIsBackAfterTheCapture) {
  const UINT privateFormat = RegisterClipboardFormatW(L"ZephSearchPrivate");
  const std::string privateBytes("\x01\x02\x00\xFFprivate", 11);
  Put({{CF_UNICODETEXT, Wide(L"the user's text")}, {privateFormat, privateBytes}});
  Select(L"picked");
  EXPECT_EQ(Capture(), Str(L"picked"));
  EXPECT_EQ(Stored(CF_UNICODETEXT), Wide(L"the user's text"));
  EXPECT_EQ(Stored(privateFormat), privateBytes);
  EXPECT_EQ(Stored(CF_TEXT).substr(0, 16), std::string("the user's text", 16));
}

TEST_F(SearchHelperTest, NoProgramAnsweringGivesNothingAndTheClipboardIsBack) {
  zephtest::GuiApp plain;
  ASSERT_TRUE(plain.Start(L"zephguiapp.exe", {L"--window", L"ZephSearchPlain"}));
  ASSERT_TRUE(plain.Activate());
  const UINT privateFormat = RegisterClipboardFormatW(L"ZephSearchPrivate");
  Put({{CF_UNICODETEXT, Wide(L"kept")}, {privateFormat, std::string("p", 1)}});
  orn::TarvSearchHelper helper;
  Str text = L"x";
  helper.GetSearchText(text);
  EXPECT_EQ(text, Str());
  EXPECT_EQ(Stored(CF_UNICODETEXT), Wide(L"kept"));
  EXPECT_EQ(Stored(privateFormat), std::string("p", 1));
}

// ---------------------------------------------------------------------------
constexpr wchar_t kApiKey[] = L"Software\\Google\\Google Desktop\\API";

void SetSearchUrl(const wchar_t* url) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kApiKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(key, L"search_url", 0, REG_SZ, reinterpret_cast<const BYTE*>(url),
                 static_cast<DWORD>((wcslen(url) + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
}

TEST(DesktopSearchAppTest, TheAddressIsReadUntilItIsThereAndTheTextAppended) {
  zephtest::RegKeyTreeGuard guard(HKEY_CURRENT_USER, L"Software\\Google");
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Google");
  zephtest::MarkerUrlScheme scheme(L"zephdesksearch");
  ASSERT_TRUE(scheme.Ok());

  orn::CGDesktopApp app;
  EXPECT_FALSE(orn::CGDesktopApp::IsInstalled()) << "no key";
  EXPECT_FALSE(app.Search(L"a%20b"));

  SetSearchUrl(L"");
  EXPECT_TRUE(orn::CGDesktopApp::IsInstalled()) << "an empty value exists";
  EXPECT_FALSE(app.Search(L"a%20b")) << "an empty address is not ready";

  SetSearchUrl(L"zephdesksearch://desk/?q=");
  zephtest::MarkerRun marker;
  EXPECT_TRUE(app.Search(L"a%20b")) << "the registry is read again";
  ASSERT_TRUE(marker.Wait());
  EXPECT_NE(marker.GetW("cmdline").find(L"zephdesksearch://desk/?q=a%20b"), std::wstring::npos)
      << zephtest::Narrow(marker.GetW("cmdline"));
}

}  // namespace

// ---------------------------------------------------------------------------
// The search handler in this program (its seams are this copy's), over a
// "search.xml" of the test's program folder, with the host's journal.

namespace {

const char kSearchXml[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<Search>
  <String Id="IDS_WEB">On the web</String>
  <String Id="IDS_DESK">On this computer</String>
  <String Id="IDS_ENGINE_A">Engine A</String>
  <SEARCHTYPES>
    <SEARCHTYPE Name="IDS_WEB" Type="INTERNET" Default="IDS_WEB">
      <APP Name="A" HelpString="IDS_ENGINE_A" DefaultURL="zephsearch://a/" DefaultCGIParamPrefix="?q="
           DefaultCGIParamSuffix="&amp;d=1" SearchEngineDescription="A's words">
        <PREFERENCE Name="US" URL="zephsearch://a-us/" CGIParamPrefix="?us=" CGIParamSuffix="&amp;s=us" LCID="1033"/>
        <PREFERENCE Name="Empty" URL="" CGIParamPrefix="" CGIParamSuffix="" LCID="2057"/>
        <PREFERENCE Name="DE" URL="zephsearch://a-de/" LCID="1031"/>
      </APP>
      <APP Name="B" HelpString="Engine B" DefaultURL="zephsearch://b/" DefaultCGIParamPrefix="?b=">
        <PREFERENCE Name="B1" URL="zephsearch://b1/" LCID="1033"/>
        <PREFERENCE Name="B2" URL="zephsearch://b2/" LCID="1036"/>
        <PREFERENCE Name="NoUrl"/>
        <PREFERENCE Name="After" URL="zephsearch://after/"/>
      </APP>
      <APP Name="YIQ" HelpString="Yiq" DefaultURL="zephsearch://yiq/" DefaultCGIParamPrefix="?y="/>
      <APP Name="Wide" HelpString="Wide" DefaultURL="zephsearch://wide/">@WIDE@</APP>
    </SEARCHTYPE>
    <SEARCHTYPE Name="IDS_DESK" Type="DESKTOP">
      <APP Name="GOOGLEDESKTOP" HelpString="Desktop G" SearchEngineDescription="G's words"/>
      <APP Name="X1DESKTOP" HelpString="X1"/>
    </SEARCHTYPE>
  </SEARCHTYPES>
</Search>
)";

std::string SearchXml() {
  // 49 other children, then the preferences at positions 49 and 50.
  std::string wide;
  for (int i = 0; i < 49; ++i) wide += "<X/>";
  wide += R"(<PREFERENCE Name="P49" URL="zephsearch://p49/"/><PREFERENCE Name="P50" URL="zephsearch://p50/"/>)";
  std::string text = kSearchXml;
  text.replace(text.find("@WIDE@"), 6, wide);
  return text;
}

using Params = std::vector<std::pair<const wchar_t*, const wchar_t*>>;

std::vector<std::wstring> g_helpPaths;
HWND WINAPI RecordHelp(HWND, const wchar_t* path, UINT command, DWORD_PTR) {
  g_helpPaths.push_back(path + std::wstring(L" #") + std::to_wstring(command));
  return nullptr;
}

constexpr int kEngines = 17019, kPreferences = 17021;

class SearchHandlerTest : public SearchHelperTest {
 protected:
  void SetUp() override {
    WriteXml(SearchXml());
    previousFolder_ = orn::CHandlerSearch::SetProgramFolder(folder_.Path());
    previousHelp_ = orn::CHandlerSearch::SetHtmlHelp(&RecordHelp);
    g_helpPaths.clear();
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Google");
    ASSERT_TRUE(scheme_.Ok());
  }
  void TearDown() override {
    for (orn::CHandlerSearch* handler : handlers_) delete handler;
    orn::CHandlerSearch::SetProgramFolder(previousFolder_);
    orn::CHandlerSearch::SetHtmlHelp(previousHelp_);
  }
  void WriteXml(const std::string& text) {
    std::ofstream((folder_.Path() + L"search.xml").c_str(), std::ios::binary | std::ios::trunc) << text;
  }
  orn::CHandlerSearch* Make(const Params& params) {
    auto* handler = new orn::CHandlerSearch;
    handlers_.push_back(handler);
    handler->SetContext(&host_, nullptr);
    for (const auto& [name, value] : params) EXPECT_EQ(handler->SetParam(name, value), 1);
    handler->OnParamsLoaded();
    return handler;
  }
  // A press's work, and the address the marker was started with.
  std::wstring Press(orn::CHandlerSearch* handler, const wchar_t* argument = L"ButtonState=ButtonShortPress") {
    zephtest::MarkerRun marker;
    EXPECT_EQ(handler->Go(argument, nullptr), 1);
    if (!marker.Wait()) return L"<nothing started>";
    std::wstring line = marker.GetW("cmdline");
    const size_t at = line.find(L"zephsearch:");
    return at == std::wstring::npos ? line : line.substr(at, line.find(L'"', at) - at);
  }
  static std::wstring Param(orn::IHandler* handler, const wchar_t* name) {
    CStdStr<wchar_t> value;
    handler->GetParam(name, value);
    return value;
  }
  const std::wstring kHelpPath() const {
    return folder_.Path() + L"keyboard_tp.CHM ::/html/kbd_setting_up_search.htm #0";
  }

  zephtest::TempDir folder_;
  zephtest::RegKeyTreeGuard google_{HKEY_CURRENT_USER, L"Software\\Google"};
  zephtest::MarkerUrlScheme scheme_{L"zephsearch"};
  zephhost::FakeEventMgr host_{zephtest::TestDir()};
  std::vector<orn::CHandlerSearch*> handlers_;
  std::wstring previousFolder_;
  orn::CHandlerSearch::HtmlHelpFn previousHelp_ = nullptr;
};

const Params kConfiguredA = {{L"SupportedInternetSearchApps", L"A,B,YIQ"}, {L"SearchApp", L"A"},
                             {L"SearchType", L"INTERNET"}, {L"IsConfigured", L"YES"}};

Params With(Params params, const wchar_t* name, const wchar_t* value) {
  for (auto& p : params)
    if (wcscmp(p.first, name) == 0) {
      p.second = value;
      return params;
    }
  params.push_back({name, value});
  return params;
}

TEST_F(SearchHandlerTest, AShortPressOpensTheEnginesAddressForTheSelection) {
  Select(L"a b");
  EXPECT_EQ(Press(Make(With(kConfiguredA, L"Preference", L"US"))), L"zephsearch://a-us/?us=a%20b&s=us");
  Select(L"x=y");
  EXPECT_EQ(Press(Make(With(kConfiguredA, L"Preference", L"Empty"))), L"zephsearch://a/?q=x%3Dy&d=1")
      << "empty attributes take the engine's defaults";
  Select(L"x=y");  // the marker took the foreground
  EXPECT_EQ(Press(Make(With(kConfiguredA, L"Preference", L"Unknown"))), L"zephsearch://a/?q=x%3Dy&d=1");
  Select(L"x=y");
  EXPECT_EQ(Press(Make(With(kConfiguredA, L"Preference", L"DE"))), L"zephsearch://a-de/?q=x%3Dy&d=1");
}

TEST_F(SearchHandlerTest, WithoutASelectionTheEngineOpensAndYiqItsHomePageSetting) {
  zephtest::GuiApp plain;
  ASSERT_TRUE(plain.Start(L"zephguiapp.exe", {L"--window", L"ZephSearchPlain"}));
  ASSERT_TRUE(plain.Activate());
  EXPECT_EQ(Press(Make(With(kConfiguredA, L"Preference", L"US"))), L"zephsearch://a-us/");

  const std::wstring texts = folder_.Path() + L"texts.xml";
  std::ofstream(texts.c_str(), std::ios::binary)
      << "<T><String Id=\"IDS_YIQ_HOME_PAGE\">zephsearch://yiq-home/</String></T>";
  ASSERT_TRUE(orn::GetXMLParser()->SetCustomizationFile(texts.c_str(), nullptr));
  EXPECT_EQ(Press(Make(With(kConfiguredA, L"SearchApp", L"YIQ"))), L"zephsearch://yiq-home/");
  orn::GetXMLParser()->SetCustomizationFile(L"", nullptr);
}

TEST_F(SearchHandlerTest, YiqStartsTsearchByItsFullPathQuoted) {
  const std::wstring program = folder_.Path() + L"tsearch.exe";
  ASSERT_TRUE(CopyFileW(zephtest::MarkerRun::Program().c_str(), program.c_str(), FALSE));
  Select(L"a b");
  zephtest::MarkerRun marker;
  EXPECT_EQ(Make(With(kConfiguredA, L"SearchApp", L"yiq"))->Go(L"ButtonState=ButtonShortPress", nullptr), 1);
  ASSERT_TRUE(marker.Wait());
  EXPECT_EQ(marker.GetW("cmdline"), L"\"" + program + L"\" /zephsearch://yiq/?y=a%20b");
}

TEST_F(SearchHandlerTest, DesktopSearchThroughItsAddressOrTheHelpTopic) {
  const Params desktop = {{L"SupportedDesktopSearchApps", L"GOOGLEDESKTOP,X1DESKTOP"},
                          {L"SearchApp", L"GOOGLEDESKTOP"},
                          {L"SearchType", L"DESKTOP"},
                          {L"IsConfigured", L"YES"}};
  Select(L"a b");
  // Not installed: the help topic, nothing started.
  EXPECT_EQ(Make(desktop)->Go(L"ButtonState=ButtonShortPress", nullptr), 1);
  EXPECT_EQ(g_helpPaths, std::vector<std::wstring>{kHelpPath()});

  SetSearchUrl(L"zephsearch://desk/?q=");
  EXPECT_EQ(Press(Make(desktop)), L"zephsearch://desk/?q=a%20b");

  g_helpPaths.clear();
  EXPECT_EQ(Make(With(desktop, L"SearchApp", L"NOTLISTED"))->Go(L"ButtonState=ButtonShortPress", nullptr), 1);
  EXPECT_EQ(g_helpPaths, std::vector<std::wstring>{kHelpPath()}) << "an application not in the list";
}

TEST_F(SearchHandlerTest, SearchXmlRules) {
  orn::CHandlerSearch* handler = Make({{L"SupportedInternetSearchApps", L"A, ,B"}});
  ASSERT_EQ(handler->m_internetApps.size(), 1u) << "the empty name ends the list";
  EXPECT_EQ(handler->m_internetApps[0].Name, CStdStr<wchar_t>(L"A"));

  handler = Make({{L"SupportedInternetSearchApps", L"B,Wide"}});
  handler->LoadSearchXml();
  ASSERT_TRUE(handler->m_loaded);
  auto names = [](const orn::CSearchApp& app) {
    std::vector<std::wstring> out;
    for (const auto& entry : app.preferences)
      if (!entry.Name.empty()) out.push_back(entry.Name);
    return out;
  };
  EXPECT_EQ(names(handler->m_internetApps[0]), (std::vector<std::wstring>{L"B1", L"B2"}))
      << "a preference without URL ends its application";
  EXPECT_EQ(names(handler->m_internetApps[1]), std::vector<std::wstring>{L"P49"}) << "position 50 is dropped";
  EXPECT_EQ(handler->m_internetApps[1].preferences[49].URL, CStdStr<wchar_t>(L"zephsearch://p49/"));
  EXPECT_EQ(handler->m_internetTypeName, CStdStr<wchar_t>(L"On the web"));

  // A SEARCHTYPE without Type: not loaded, and the next press reads again.
  std::string broken = SearchXml();
  broken.replace(broken.find(R"( Type="INTERNET")"), 16, "");
  WriteXml(broken);
  orn::CHandlerSearch* configured = Make(With(kConfiguredA, L"Preference", L"US"));
  Select(L"q");
  EXPECT_EQ(configured->Go(L"ButtonState=ButtonShortPress", nullptr), 1);
  EXPECT_FALSE(configured->m_loaded);
  WriteXml(SearchXml());
  EXPECT_EQ(Press(configured), L"zephsearch://a-us/?us=q&s=us");
  EXPECT_TRUE(configured->m_loaded);
}

TEST_F(SearchHandlerTest, ALongPressAndOkSaveTheChoiceAndTheUserSettingsOnce) {
  orn::CHandlerSearch* handler = Make({{L"SupportedInternetSearchApps", L"A,B"}, {L"SearchApp", L"B"},
                                       {L"SearchType", L"INTERNET"}});
  std::vector<std::wstring> engines, preferences;
  std::wstring first;
  DialogDriver driver(GetCurrentThreadId(), [&](HWND dialog) {
    engines = Items(GetDlgItem(dialog, kEngines));
    preferences = Items(GetDlgItem(dialog, kPreferences));
    first = Selected(GetDlgItem(dialog, kPreferences));
    Choose(dialog, kPreferences, 1);
  }, IDOK);
  Select(L"s");
  EXPECT_EQ(handler->Go(L"ButtonState=ButtonLongPress", nullptr), 1);
  ASSERT_TRUE(driver.Join());
  EXPECT_EQ(engines, (std::vector<std::wstring>{L"  Engine A", L"  Engine B"})) << "internet only: no headings";
  EXPECT_EQ(preferences, (std::vector<std::wstring>{L"B1", L"B2"}));
  EXPECT_EQ(first, L"B1") << "the US-English preference without a choice";
  handler->OnParamsSaving();
  EXPECT_EQ(Param(handler, L"SupportedInternetSearchApps"), L"A,B,");
  EXPECT_EQ(Param(handler, L"Preference"), L"B2");
  EXPECT_EQ(Param(handler, L"IsConfigured"), L"YES");
  EXPECT_EQ(host_.JournalOf(L"SaveUserSettings").size(), 1u);
}

TEST_F(SearchHandlerTest, AFirstUnconfiguredSearchAsksThenSearches) {
  orn::CHandlerSearch* handler = Make({{L"SupportedInternetSearchApps", L"A"}, {L"SearchApp", L"A"},
                                       {L"SearchType", L"INTERNET"}, {L"Preference", L"US"}});
  DialogDriver driver(GetCurrentThreadId(), nullptr, IDOK);
  Select(L"w");
  EXPECT_EQ(Press(handler), L"zephsearch://a-us/?us=w&s=us");
  EXPECT_TRUE(driver.Join());
  EXPECT_EQ(host_.JournalOf(L"SaveUserSettings").size(), 1u);
}

// ---------------------------------------------------------------------------
LCID German() { return 1031; }

TEST_F(SearchHandlerTest, SettingsDialogLocaleAndDefaults) {
  const auto previous = orn::CHandlerSearchSettingsDlg::SetSystemLocale(&German);
  struct Case {
    const wchar_t* configured;
    const wchar_t* preference;
    const wchar_t* selected;
  };
  for (const Case& c : {Case{L"", L"", L"DE"}, Case{L"YES", L"Gone", L"US"}, Case{L"", L"Empty", L"Empty"}}) {
    orn::CHandlerSearch* handler = Make({{L"SupportedInternetSearchApps", L"A"}, {L"SearchApp", L"A"},
                                         {L"IsConfigured", c.configured}, {L"Preference", c.preference}});
    std::wstring selected;
    DialogDriver driver(GetCurrentThreadId(), [&](HWND dialog) { selected = Selected(GetDlgItem(dialog, kPreferences)); },
                        IDCANCEL);
    EXPECT_EQ(orn::RunSearchSettingsDialog(nullptr, handler), IDCANCEL);
    ASSERT_TRUE(driver.Join());
    EXPECT_EQ(selected, c.selected) << zephtest::Narrow(c.configured) << " " << zephtest::Narrow(c.preference);
  }
  orn::CHandlerSearchSettingsDlg::SetSystemLocale(previous);
}

TEST_F(SearchHandlerTest, SettingsDialogHeadingsDesktopAndCancel) {
  SetSearchUrl(L"zephsearch://desk/?q=");
  orn::CHandlerSearch* both = Make({{L"SupportedInternetSearchApps", L"A"},
                                    {L"SupportedDesktopSearchApps", L"GOOGLEDESKTOP,X1DESKTOP"},
                                    {L"SearchApp", L"A"},
                                    {L"SearchType", L"INTERNET"}});
  std::vector<std::wstring> engines;
  bool okOnHeading = true, okOnG = false, okOnX1 = true;
  std::wstring typeOnDesktop;
  DialogDriver driver(GetCurrentThreadId(), [&](HWND dialog) {
    engines = Items(GetDlgItem(dialog, kEngines));
    Choose(dialog, kEngines, 0);
    okOnHeading = IsWindowEnabled(GetDlgItem(dialog, IDOK)) != FALSE;
    Choose(dialog, kEngines, 3);
    okOnG = IsWindowEnabled(GetDlgItem(dialog, IDOK)) != FALSE;
    typeOnDesktop = both->m_searchType;
    Choose(dialog, kEngines, 4);
    okOnX1 = IsWindowEnabled(GetDlgItem(dialog, IDOK)) != FALSE;
  }, IDCANCEL);
  EXPECT_EQ(orn::RunSearchSettingsDialog(nullptr, both), IDCANCEL);
  ASSERT_TRUE(driver.Join());
  EXPECT_EQ(engines, (std::vector<std::wstring>{L"On the web", L"  Engine A", L"On this computer", L"  Desktop G",
                                                L"  X1"}));
  EXPECT_FALSE(okOnHeading) << "a heading";
  EXPECT_TRUE(okOnG);
  EXPECT_FALSE(okOnX1) << "no preferences and not the desktop search application";
  EXPECT_EQ(typeOnDesktop, L"DESKTOP");
  EXPECT_EQ(both->m_searchApp, CStdStr<wchar_t>(L"A")) << "Cancel restores";
  EXPECT_EQ(both->m_searchType, CStdStr<wchar_t>(L"INTERNET"));

  orn::CHandlerSearch* desktopOnly = Make({{L"SupportedDesktopSearchApps", L"X1DESKTOP"}});
  std::wstring firstItem;
  DialogDriver second(GetCurrentThreadId(), [&](HWND dialog) {
    firstItem = Items(GetDlgItem(dialog, kEngines)).at(0);
  }, IDCANCEL);
  EXPECT_EQ(orn::RunSearchSettingsDialog(nullptr, desktopOnly), IDCANCEL);
  ASSERT_TRUE(second.Join());
  EXPECT_EQ(firstItem, L"  X1");
  EXPECT_EQ(desktopOnly->m_searchType, CStdStr<wchar_t>(L"DESKTOP")) << "the first item is a desktop engine";
}

// Work done inside the dialog's loop, on its thread.
std::function<void()> g_inLoop;
void CALLBACK RunInLoop(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  g_inLoop();
}

TEST_F(SearchHandlerTest, ASecondDialogCancelsItselfAndTheHandlersEndClosesOne) {
  orn::CHandlerSearch* handler = Make({{L"SupportedInternetSearchApps", L"A"}, {L"SearchApp", L"A"}});
  INT_PTR secondResult = 0;
  bool secondShown = true;
  g_inLoop = [&] {
    orn::CHandlerSearch other;
    other.SetContext(&host_, nullptr);
    secondResult = orn::RunSearchSettingsDialog(nullptr, &other);
    secondShown = other.m_settingsWindow != nullptr;
  };
  SetTimer(nullptr, 0, 50, &RunInLoop);
  DialogDriver driver(GetCurrentThreadId(), [&](HWND) {
    zephtest::WaitFor([&] { return secondResult != 0; });
  }, IDCANCEL);
  EXPECT_EQ(orn::RunSearchSettingsDialog(nullptr, handler), IDCANCEL);
  ASSERT_TRUE(driver.Join());
  EXPECT_EQ(secondResult, IDCANCEL);
  EXPECT_FALSE(secondShown);

  auto* doomed = new orn::CHandlerSearch;
  doomed->SetContext(&host_, nullptr);
  doomed->SetParam(L"SupportedInternetSearchApps", L"A");
  doomed->OnParamsLoaded();
  HWND window = nullptr;
  g_inLoop = [&] {
    window = doomed->m_settingsWindow;
    delete doomed;
  };
  SetTimer(nullptr, 0, 50, &RunInLoop);
  EXPECT_EQ(orn::RunSearchSettingsDialog(nullptr, doomed), IDCANCEL) << "closed by the handler's end";
  EXPECT_NE(window, nullptr);
  EXPECT_FALSE(IsWindow(window));
}

}  // namespace
