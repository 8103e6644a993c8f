// The library's shared services seen through what they touch: the key
// parameter and modifier sets against the keyboard, the command and
// applications files read from disk (the latter running recording handlers
// of the test plug-in through the host's handler sets), the path macros
// against the system's folders, and help requests that start the viewer
// (a marker copy, "TarvHelp.exe", beside this program) as a process.
#include <gtest/gtest.h>
#include <shlobj.h>

#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "ActionHost.h"
#include "AppCmdParser.h"
#include "DesktopKit.h"
#include "FakeApplication.h"
#include "Handler.h"
#include "HelpLaunch.h"
#include "HubTestPlugin.h"
#include "KeyLParam.h"
#include "KeyPress.h"
#include "ProcAddress.h"
#include "RecorderRuns.h"
#include "TestSupport.h"
#include "ThirdPartyApps.h"
#include "VerInfo.h"

namespace {

using orn::Modifier::ModifierState;

std::wstring ExeFolder() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder = path;
  return folder.substr(0, folder.rfind(L'\\') + 1);
}

// ---------------------------------------------------------------------------
TEST(KeyLParamTest, BuildsTheNameQueryParameter) {
  orn::KeyLParam key;
  EXPECT_EQ(key.Init().Build(0x1D), 0x021D0001);
  EXPECT_EQ(key.Init().Build(0x2A), 0x022A0001);
  key.Init().keyDown = 0;  // a key up: bits 30 and 31
  EXPECT_EQ(static_cast<DWORD>(key.Build(0x1D)), 0xC21D0001u);
  wchar_t fromModel[64] = {}, fromSystem[64] = {};
  // Left and right Ctrl give one name with the don't-care bit.
  GetKeyNameTextW(static_cast<LONG>(orn::KeyLParam().Init().Build(0x1D)), fromModel, 64);
  GetKeyNameTextW(0x021D0001, fromSystem, 64);
  EXPECT_STREQ(fromModel, fromSystem);
}

TEST(ModifierStateTest, EdgeCases) {
  struct Case {
    DWORD a, b;
    bool consult;
    bool equal;
  };
  // Without consulting the system the either-side flag is always set and
  // bits 14 and 15 do not count; NT tells left from right, so consulting
  // it clears the flag and the whole word counts.
  const Case cases[] = {
      {0x0001, 0x0001, false, true},  {0x0001, 0x0002, false, false}, {0x4001, 0x0001, false, true},
      {0x2001, 0x0001, false, false}, {0x0001, 0x0001, true, true},   {0x4001, 0x0001, true, false},
      {0x10001, 0x0001, true, true},  // only the low 16 bits are kept
  };
  for (const Case& c : cases) {
    ModifierState a(c.a, c.consult), b(c.b, c.consult);
    EXPECT_EQ(a.Equals(b), c.equal) << std::hex << c.a << " " << c.b << " " << c.consult;
    EXPECT_EQ(a.Differs(b), !c.equal);
  }
  EXPECT_TRUE(ModifierState(0, false).Bits() & ModifierState::kEitherSide);
  EXPECT_FALSE(ModifierState(0x8000, true).Bits() & ModifierState::kEitherSide);

  ModifierState state(0, false);
  state.SetModifier(3, true);
  EXPECT_EQ(state.Bits(), 0x8008u);
  state.SetEitherSide(false);
  EXPECT_EQ(state.Bits(), 0x0008u);
  EXPECT_THROW(state.SetModifier(16, true), std::out_of_range);
  EXPECT_THROW(state.ReadKey(16), std::out_of_range);
  EXPECT_NO_THROW(state.SetModifier(15, true));
  // A bit without a key reads as up.
  state.SetModifier(5, true);
  state.ReadKey(5);
  EXPECT_FALSE(state.Bits() & 0x20);
}

TEST(ModifierStateTest, ReadsTheKeyboard) {
  ModifierState state(0, false);
  zephtest::KeyDown(VK_LSHIFT);
  EXPECT_TRUE(zephtest::WaitFor([&] {
    state.ReadKey(1);
    return (state.Bits() & 2) != 0;
  }));
  state.ReadKey(8);  // either side: the right bit reads the common Shift key
  EXPECT_TRUE(state.Bits() & 0x100);
  zephtest::KeyUp(VK_LSHIFT);
  EXPECT_TRUE(zephtest::WaitFor([&] {
    state.ReadKey(1);
    return (state.Bits() & 2) == 0;
  }));
}

// ---------------------------------------------------------------------------
// Counts the parses of the document.
class CountingAppCmdParser : public orn::CAppCmdParser {
 public:
  BOOL ParseFile(const wchar_t* path) override {
    ++parses;
    return CAppCmdParser::ParseFile(path);
  }
  int parses = 0;
};

const char kAppCmd[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<AppCmd>
  <Language Name="ENU">
    <Command Name="Plain"/>
    <App Name="winword.exe">
      <Command ID="12abc" Name="Twelve"/>
      <COMMAND ID="7" Name="Seven"/>
    </App>
  </Language>
</AppCmd>
)";

const wchar_t* NameAttribute(COXParserElement* element) {
  const COXAttribute* name = element ? element->FindAttribute(L"Name") : nullptr;
  return name ? name->GetStringValue() : L"";
}

TEST(AppCmdParserTest, ParsesOnlyWhenTheFileChanged) {
  zephtest::TempDir dir;
  const std::wstring path = dir.Path() + L"AppCmd.xml";
  ASSERT_TRUE(zephtest::WriteFileBytes(path, kAppCmd));
  CountingAppCmdParser parser;
  EXPECT_EQ(parser.SetFile(path.c_str(), L"AppCmd"), 1);
  EXPECT_EQ(parser.SetFile(path.c_str(), L"AppCmd"), 1);
  EXPECT_EQ(parser.parses, 1);

  HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  FILETIME written{};
  GetFileTime(file, nullptr, nullptr, &written);
  ULARGE_INTEGER later{{written.dwLowDateTime, written.dwHighDateTime}};
  later.QuadPart += 10'000'000;  // one second on
  written = {later.LowPart, later.HighPart};
  ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &written));
  CloseHandle(file);
  EXPECT_EQ(parser.ReloadIfChanged(), 1);
  EXPECT_EQ(parser.parses, 2);

  // A file that went keeps the document.
  ASSERT_TRUE(DeleteFileW(path.c_str()));
  EXPECT_EQ(parser.ReloadIfChanged(), 0);
  EXPECT_EQ(parser.parses, 2);
  EXPECT_STREQ(NameAttribute(parser.FindElement(L"command", 7, nullptr)), L"Seven");

  // A malformed file gives the parse's failure.
  ASSERT_TRUE(zephtest::WriteFileBytes(path, "<AppCmd><Command></AppCmd>"));
  EXPECT_EQ(parser.ReloadIfChanged(), 0);
  EXPECT_EQ(parser.parses, 3);
  EXPECT_EQ(orn::GetAppCmdParser().SetFile((dir.Path() + L"missing.xml").c_str(), nullptr), 0);

  // Another file that cannot be read leaves no document of the old one.
  ASSERT_TRUE(zephtest::WriteFileBytes(path, kAppCmd));
  ASSERT_EQ(parser.ReloadIfChanged(), 1);
  ASSERT_NE(parser.FindElement(L"command", 7, nullptr), nullptr);
  EXPECT_EQ(parser.SetFile((dir.Path() + L"missing.xml").c_str(), nullptr), 0);
  EXPECT_EQ(parser.FindElement(L"command", 7, nullptr), nullptr);
}

TEST(AppCmdParserTest, FindsElementsByNameAndIdentifier) {
  zephtest::TempDir dir;
  const std::wstring path = dir.Path() + L"AppCmd.xml";
  ASSERT_TRUE(zephtest::WriteFileBytes(path, kAppCmd));
  orn::CAppCmdParser parser;
  ASSERT_EQ(parser.SetFile(path.c_str(), nullptr), 1);
  struct Case {
    const wchar_t* name;
    int id;
    const wchar_t* found;  // its Name, null for none
  };
  const Case cases[] = {
      {L"Command", -1, L"Plain"},  // the first, without an "ID"
      {L"command", 12, L"Twelve"},  // "12abc" reads as 12
      {L"Command", 7, L"Seven"},
      {L"Command", 0, nullptr},  // no "ID" never matches
      {L"Command", 13, nullptr},
      {L"Missing", -1, nullptr},
  };
  for (const Case& c : cases) {
    COXParserElement* element = parser.FindElement(c.name, c.id, nullptr);
    if (!c.found)
      EXPECT_EQ(element, nullptr) << zephtest::Narrow(c.name) << " " << c.id;
    else
      EXPECT_STREQ(NameAttribute(element), c.found) << zephtest::Narrow(c.name) << " " << c.id;
  }
  // Below a start element only.
  COXParserElement* app = parser.FindElement(L"App", -1, nullptr);
  ASSERT_NE(app, nullptr);
  EXPECT_STREQ(NameAttribute(parser.FindElement(L"Command", -1, app)), L"Twelve");
}

// ---------------------------------------------------------------------------
std::wstring Folder(int csidl) {
  wchar_t path[MAX_PATH] = {};
  SHGetSpecialFolderPathW(nullptr, path, csidl, FALSE);
  return path;
}

TEST(PathMacrosTest, ExpandsEachMacro) {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  std::wstring tempFolder = temp;
  ASSERT_EQ(tempFolder.back(), L'\\');
  tempFolder.pop_back();
  std::wstring here = ExeFolder();
  here.pop_back();
  HKEY key = nullptr;
  wchar_t programs[MAX_PATH] = L"C:\\Program Files";
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion", 0, KEY_READ, &key) == 0) {
    DWORD size = sizeof programs;
    RegQueryValueExW(key, L"ProgramFilesDir", nullptr, nullptr, reinterpret_cast<BYTE*>(programs), &size);
    RegCloseKey(key);
  }
  const std::pair<std::wstring, std::wstring> cases[] = {
      {L"$DESKTOP\\a.lnk", Folder(CSIDL_DESKTOPDIRECTORY) + L"\\a.lnk"},
      {L"$PROGRAMMENU", Folder(CSIDL_PROGRAMS)},
      {L"$PROGRAMDIR\\x", std::wstring(programs) + L"\\x"},
      {L"$HERE\\TarvHelp.exe", here + L"\\TarvHelp.exe"},
      {L"$TEMP\\f.txt", tempFolder + L"\\f.txt"},
      {L"$WINDOWS", Folder(CSIDL_WINDOWS)},
      {L"$SYSTEM\\drivers", Folder(CSIDL_SYSTEM) + L"\\drivers"},
      {L"$PROGRAMMENU;$PROGRAMDIR", Folder(CSIDL_PROGRAMS) + L";" + programs},
      {L"$TEMP$TEMP", tempFolder + tempFolder},
      {L"C:\\plain\\path.txt", L"C:\\plain\\path.txt"},
      {L"$temp stays", L"$temp stays"},  // macros are case-sensitive
  };
  for (const auto& [text, expanded] : cases) {
    CStdStr<wchar_t> value = text;
    orn::ExpandPathMacros(value);
    EXPECT_EQ(std::wstring(value), expanded) << zephtest::Narrow(text);
  }
}

// ---------------------------------------------------------------------------
// A handler with the help parameters.
class HelpHandler : public orn::CHandler {
 public:
  HelpHandler() {
    DefineParamText(L"HelpFile", L"");
    DefineParamText(L"HelpTitle", L"");
  }
  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override {
    out = L"Class=\"HelpHandler\" ";
    return 1;
  }
  int Go(const wchar_t*, orn::ITrigger*) override { return 1; }
};

struct Start {
  DWORD pid;
  DWORD tick;
  std::wstring commandLine;
};

const char kHelpConfiguration[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<Configuration><String Id="IDS_HELP_TITLE">Wheel help</String></Configuration>
)";

class HelpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::wstring configuration = dir_.Path() + L"configuration.xml";
    ASSERT_TRUE(zephtest::WriteFileBytes(configuration, kHelpConfiguration));
    ASSERT_TRUE(host_.SetConfiguration(configuration));
    host_.devicesXMLRoot = L"C:\\Devices\\";
    handler_->SetContext(&host_, nullptr);
    handler_->SetParam(L"HelpFile", L"help\\wheel.htm");
    handler_->SetParam(L"HelpTitle", L"IDS_HELP_TITLE");
    starts_ = dir_.Path() + L"starts.txt";
    SetEnvironmentVariableW(L"ZEPH_MARKER_STARTS", starts_.c_str());
    zephtest::MoveCursor(Middle());
  }
  void TearDown() override {
    for (const Start& s : Starts()) zephtest::KillProcessById(s.pid);
    SetEnvironmentVariableW(L"ZEPH_MARKER_STARTS", nullptr);
    handler_->Release();
  }
  static POINT Middle() {
    const RECT work = zephtest::ScreenArea();
    return {(work.left + work.right) / 2, (work.top + work.bottom) / 2};
  }
  std::vector<Start> Starts() const {
    std::vector<Start> starts;
    std::istringstream lines(zephtest::ReadFileBytes(starts_));
    for (std::string line; std::getline(lines, line);) {
      std::istringstream fields(line);
      std::string word;
      Start s{};
      fields >> word >> s.pid >> s.tick;
      std::string rest;
      std::getline(fields, rest);
      s.commandLine = zephtest::Widen(rest.empty() ? rest : rest.substr(1));
      starts.push_back(s);
    }
    return starts;
  }
  bool WaitForStarts(size_t count) {
    return zephtest::WaitFor([&] { return Starts().size() >= count; });
  }

  zephtest::TempDir dir_;
  zephhost::FakeEventMgr host_{ExeFolder()};
  HelpHandler* handler_ = new HelpHandler;
  std::wstring starts_;
};

TEST_F(HelpTest, StartsTheViewerWithPageAndTitle) {
  orn::ShowHandlerHelp(handler_);
  ASSERT_TRUE(WaitForStarts(1));
  const std::vector<Start> starts = Starts();
  ASSERT_EQ(starts.size(), 1u);
  const std::wstring tail = L" \"C:\\Devices\\help\\wheel.htm \"  \"Wheel help\"";
  const std::wstring& line = starts[0].commandLine;
  ASSERT_GE(line.size(), tail.size());
  EXPECT_EQ(line.substr(line.size() - tail.size()), tail) << zephtest::Narrow(line);
  EXPECT_NE(line.find(L"TarvHelp.exe"), std::wstring::npos) << zephtest::Narrow(line);
}

TEST_F(HelpTest, NearTheEdgeStartsTwiceUnlessTheViewerRuns) {
  const RECT work = zephtest::ScreenArea();
  const POINT nearRight{work.right - 100, (work.top + work.bottom) / 2};
  const POINT nearBottom{(work.left + work.right) / 2, work.bottom - 10};
  for (const POINT at : {nearRight, nearBottom}) {
    const size_t before = Starts().size();
    zephtest::MoveCursor(at);
    // The second start waits 300 ms after the first (which a process's own
    // start-up time would blur, so the call is timed).
    const double began = zephhost::NowMs();
    orn::ShowHandlerHelp(handler_);
    EXPECT_GE(zephhost::NowMs() - began, 300.0);
    ASSERT_TRUE(WaitForStarts(before + 2));
    EXPECT_EQ(Starts().size(), before + 2);
  }
  // A running viewer takes the page itself: one start.
  HANDLE viewer = CreateMutexW(nullptr, FALSE, L"TARV__HELP");
  ASSERT_NE(viewer, nullptr);
  const size_t before = Starts().size();
  orn::ShowHandlerHelp(handler_);
  zephtest::MoveCursor(Middle());
  orn::ShowHandlerHelp(handler_);  // a second request, away from the edge: one more
  ASSERT_TRUE(WaitForStarts(before + 2));
  EXPECT_EQ(Starts().size(), before + 2);
  CloseHandle(viewer);
}

TEST_F(HelpTest, NothingStartsWithoutFileRootOrViewer) {
  handler_->SetParam(L"HelpFile", L"");
  orn::ShowHandlerHelp(handler_);
  handler_->SetParam(L"HelpFile", L"help\\wheel.htm");
  host_.devicesXMLRoot.clear();
  orn::ShowHandlerHelp(handler_);
  host_.devicesXMLRoot = L"C:\\Devices\\";
  const std::wstring viewer = ExeFolder() + L"TarvHelp.exe";
  ASSERT_TRUE(MoveFileW(viewer.c_str(), (viewer + L".away").c_str()));
  orn::ShowHandlerHelp(handler_);
  ASSERT_TRUE(MoveFileW((viewer + L".away").c_str(), viewer.c_str()));
  HelpHandler* orphan = new HelpHandler;  // no host
  orphan->SetParam(L"HelpFile", L"help\\wheel.htm");
  orn::ShowHandlerHelp(orphan);
  orphan->Release();
  orn::ShowHandlerHelp(nullptr);
  // Only the request that has every piece starts the viewer.
  orn::ShowHandlerHelp(handler_);
  ASSERT_TRUE(WaitForStarts(1));
  EXPECT_EQ(Starts().size(), 1u);
}

// ---------------------------------------------------------------------------
using Runs = std::vector<std::wstring>;

const char kSetsConfiguration[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<Configuration>
  <HandlerSets>
    <HandlerSet Name="NT"><Handler Class="Recorder"><Param Label="NT"/></Handler></HandlerSet>
    <HandlerSet Name="Any"><Handler Class="Recorder"><Param Label="Any"/></Handler></HandlerSet>
    <HandlerSet Name="Eleven"><Handler Class="Recorder"><Param Label="Eleven"/></Handler>
      <Handler Class="Recorder"><Param Label="Eleven2"/></Handler></HandlerSet>
    <HandlerSet Name="German"><Handler Class="Recorder"><Param Label="German"/></Handler></HandlerSet>
    <HandlerSet Name="DefaultVersion"><Handler Class="Recorder"><Param Label="DefaultVersion"/></Handler></HandlerSet>
  </HandlerSets>
</Configuration>
)";

const char kApps[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<Root><appids>
  <APPID Name="word.exe">
    <VERSIONS>
      <VERSION Name="10.0"><LANGIDS><LANGID Name="ENU"><PLATFORMS>
        <PLATFORM Name="VER_PLATFORM_WIN32_WINDOWS"><HANDLERSET Name="Any"/></PLATFORM>
      </PLATFORMS></LANGID></LANGIDS></VERSION>
      <VERSION Name="11.0"><LANGIDS>
        <LANGID Name="DEU"><PLATFORMS><PLATFORM Name="Default"><HANDLERSET Name="German"/></PLATFORM></PLATFORMS></LANGID>
        <LANGID Name="enu"><PLATFORMS>
          <PLATFORM Name="VER_PLATFORM_WIN32_NT"><HANDLERSET Name="Eleven"/><HANDLERSET Name="Any"/></PLATFORM>
          <PLATFORM Name="Default"><HANDLERSET Name="Any"/></PLATFORM>
        </PLATFORMS></LANGID>
      </LANGIDS></VERSION>
    </VERSIONS>
    <VERSIONS>
      <VERSION Name="12.0"><LANGIDS><LANGID Name="Default"><PLATFORMS>
        <PLATFORM Name="Default"><HANDLERSET Name="Any"/></PLATFORM>
        <PLATFORM Name="VER_PLATFORM_WIN32_NT"><HANDLERSET Name="NT"/></PLATFORM>
      </PLATFORMS></LANGID></LANGIDS></VERSION>
    </VERSIONS>
  </APPID>
  <APPID Name="calc.exe">
    <VERSIONS>
      <VERSION Name="Default"><LANGIDS><LANGID Name="ENU"><PLATFORMS>
        <PLATFORM Name="VER_PLATFORM_WIN32_NT"><HANDLERSET Name="DefaultVersion"/></PLATFORM>
      </PLATFORMS></LANGID></LANGIDS></VERSION>
      <VERSION Name="6.1"><LANGIDS><LANGID Name="ENU"><PLATFORMS>
        <PLATFORM Name="Default"><HANDLERSET Name="NT"/></PLATFORM>
      </PLATFORMS></LANGID></LANGIDS></VERSION>
    </VERSIONS>
  </APPID>
  <APPID Name="paint.exe"><VERSIONS><VERSION Name="Default"><LANGIDS><LANGID Name="Default"><PLATFORMS>
    <PLATFORM Name="Default"><HANDLERSET Name="NoSuchSet"/></PLATFORM>
  </PLATFORMS></LANGID></LANGIDS></VERSION></VERSIONS></APPID>
</appids></Root>
)";

class ThirdPartyAppsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host_.LoadMacroDll(L"hubtest_plugin"));
    log_ = BindExport<HubTestLogFn>(GetModuleHandleW(L"hubtest_plugin.dll"), "HubTest_Log")();
    log_->clear();
    const std::wstring configuration = dir_.Path() + L"configuration.xml";
    ASSERT_TRUE(zephtest::WriteFileBytes(configuration, kSetsConfiguration));
    ASSERT_TRUE(host_.SetConfiguration(configuration));
    trigger_->SetContext(&host_, nullptr);
    // The file lies beside the main program, under a name of this run.
    name_ = zephtest::UniqueName(L"thirdpartyapps_");
    ASSERT_TRUE(zephtest::WriteFileBytes(ExeFolder() + name_ + L".xml", kApps));
  }
  void TearDown() override {
    manager_.reset();
    delete trigger_;
    DeleteFileW((ExeFolder() + name_ + L".xml").c_str());
  }
  orn::CThirdPartyAppsMgr& Manager() {
    if (!manager_) manager_ = std::make_unique<orn::CThirdPartyAppsMgr>(name_.c_str());
    return *manager_;
  }
  // The labels of the handlers whose Go ran since the last call, in order,
  // each with its argument.
  std::vector<std::wstring> TakeRuns() { return TakeRecorderRuns(*log_); }
  int Select(const wchar_t* exe, WORD major, WORD minor, const wchar_t* event = L"ButtonState=ButtonDown") {
    FakeApplication app(exe, major, minor);
    return Manager().SelectApplication(&app, event, trigger_);
  }

  zephtest::TempDir dir_;
  zephhost::FakeEventMgr host_{ExeFolder()};
  std::vector<std::wstring>* log_ = nullptr;
  zephhost::FakeTrigger* trigger_ = new zephhost::FakeTrigger(nullptr);
  std::wstring name_;
  std::unique_ptr<orn::CThirdPartyAppsMgr> manager_;
};

TEST_F(ThirdPartyAppsTest, TheFirstMatchingLevelsSelectTheSet) {
  ASSERT_EQ(Manager().PlatformCode(), orn::CThirdPartyAppsMgr::kWindowsNT);
  struct Case {
    const wchar_t* exe;
    WORD major, minor;
    int answer;
    Runs runs;
  };
  const Case cases[] = {
      // The NT platform comes before "Default"; its first HANDLERSET counts.
      {L"word.exe", 11, 0, 1, {L"Eleven ButtonState=ButtonDown", L"Eleven2 ButtonState=ButtonDown"}},
      {L"WORD.EXE", 12, 0, 1, {L"Any ButtonState=ButtonDown"}},  // "Default" first wins; second VERSIONS searched
      {L"word.exe", 10, 0, 1, {}},                                 // only a 9x platform
      {L"calc.exe", 6, 1, 1, {L"DefaultVersion ButtonState=ButtonDown"}},  // "Default" before "6.1"
      {L"notepad.exe", 1, 0, 1, {}},                                       // no APPID names it
      {L"paint.exe", 1, 0, 1, {}},                                         // a set the host does not know
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Select(c.exe, c.major, c.minor), c.answer) << zephtest::Narrow(c.exe);
    EXPECT_EQ(TakeRuns(), c.runs) << zephtest::Narrow(c.exe) << " " << c.major;
  }
}

TEST_F(ThirdPartyAppsTest, ASecondPressRunsTheCachedSetOnce) {
  EXPECT_EQ(Select(L"word.exe", 12, 0), 1);
  EXPECT_EQ(TakeRuns(), Runs{L"Any ButtonState=ButtonDown"});
  // The file may change: a combination made before keeps its set.
  ASSERT_TRUE(zephtest::WriteFileBytes(ExeFolder() + name_ + L".xml", "<broken"));
  EXPECT_EQ(Select(L"word.exe", 12, 0, L"ButtonState=ButtonUp"), 1);
  EXPECT_EQ(TakeRuns(), Runs{L"Any ButtonState=ButtonUp"});
}

TEST_F(ThirdPartyAppsTest, MissingPiecesAnswerZero) {
  EXPECT_EQ(Manager().SelectApplication(nullptr, L"x", trigger_), 0);
  // An APPID without "Name" ends the search before the ones after it.
  ASSERT_TRUE(zephtest::WriteFileBytes(ExeFolder() + name_ + L".xml", R"(<APPIDS><APPID><VERSIONS/></APPID>
    <APPID Name="late.exe"><VERSIONS><VERSION Name="Default"><LANGIDS><LANGID Name="Default"><PLATFORMS>
      <PLATFORM Name="Default"><HANDLERSET Name="Any"/></PLATFORM></PLATFORMS></LANGID></LANGIDS></VERSION>
    </VERSIONS></APPID></APPIDS>)"));
  EXPECT_EQ(Select(L"late.exe", 1, 0), 0);
  EXPECT_EQ(TakeRuns(), Runs{});
  ASSERT_TRUE(zephtest::WriteFileBytes(ExeFolder() + name_ + L".xml", "<Root><Other/></Root>"));
  EXPECT_EQ(Select(L"word.exe", 11, 0), 0);
  // Without a trigger nothing is made.
  FakeApplication app(L"word.exe", 11, 0);
  ASSERT_TRUE(zephtest::WriteFileBytes(ExeFolder() + name_ + L".xml", kApps));
  EXPECT_EQ(Manager().SelectApplication(&app, L"x", nullptr), 1);
  EXPECT_EQ(TakeRuns(), Runs{});
}

}  // namespace
