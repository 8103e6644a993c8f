// The picture and messenger handlers in this program (the library's panels
// linked in, its program-folder and help seams): "externalapps.xml" of the
// test's folder, installations as registry fixtures pointing at marker
// copies, what is started read at the marker.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "ComboKit.h"
#include "DesktopKit.h"
#include "ExternalApps.h"
#include "HandlerMessenger.h"
#include "HandlerPicture.h"
#include "HandlerVoIP.h"
#include "ActionHost.h"
#include "ActionHubModule.h"
#include "FakeQCMWrapper.h"
#include "MessengerStatus.h"
#include "HelpLaunch.h"
#include "FakeServer.h"
#include "GuiApp.h"
#include "Marker.h"
#include "PanelOwner.h"
#include "RegTree.h"
#include "StatusWnd.h"
#include "TestEndpoint.h"
#include "TestSupport.h"

namespace {

using Str = CStdStr<wchar_t>;
using zephtest::Narrow;

// Journal of the help calls of one test. It is a global because the help seam takes a plain
// function pointer, which has nowhere to keep a pointer to the fixture. CommunicationTest::SetUp
// empties it, and tests that open several pages clear it in between.
std::vector<std::wstring> g_help;
// Stands in for the HtmlHelp call. The recorded text is the path alone when owner, command and
// data are all zero, and gets the suffix " #odd" otherwise. A test that compares the entry with a
// bare path therefore checks those three arguments as well.
HWND WINAPI RecordHelp(HWND owner, const wchar_t* path, UINT command, DWORD_PTR data) {
  g_help.push_back(std::wstring(path) + (owner || command || data ? L" #odd" : L""));
  return nullptr;
}

// A null name writes the key's default value, which is how the App Paths and protocol commands are
// registered below. RegSetKeyValueW creates the key when it does not exist yet. The ASSERT leaves
// this helper and not the calling test, which records the failure and runs on.
void SetDefault(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& value) {
  // The size is in bytes and counts the terminating null, as REG_SZ data requires: a value of 3
  // characters is stored with (3 + 1) * 2 = 8 bytes.
  ASSERT_EQ(RegSetKeyValueW(root, key.c_str(), name, REG_SZ, value.c_str(),
                            static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
}

// The result of GetParam is not looked at. A parameter that leaves the local string untouched
// reads as empty, so an expected empty text covers both "set to nothing" and "not set".
std::wstring Param(orn::CHandler& handler, const wchar_t* name) {
  Str value;
  handler.GetParam(name, value);
  return value.c_str();
}

// The marker's arguments: its command line after the program and the
// blanks that follow it (the launcher puts one before the split-off
// arguments, which begin with their own).
std::wstring Arguments(const std::wstring& commandLine) {
  // A quoted program ends after its second quote, an unquoted one at the first blank. For
  // "C:\p.exe" in quotes, followed by two blanks and /x /y, the closing quote is at index 9, end
  // becomes 10, the loop moves it to 12 and the result is "/x /y".
  size_t end = commandLine[0] == L'"' ? commandLine.find(L'"', 1) + 1 : commandLine.find(L' ');
  // An unquoted line without a blank is a program without arguments. The text "<nothing started>"
  // of the press helpers does hold blanks and yields "started>", so a press that started nothing
  // cannot pass for a program run with no arguments.
  if (end == std::wstring::npos) return L"";
  while (end < commandLine.size() && commandLine[end] == L' ') ++end;
  return commandLine.substr(end);
}

// Base of the fixtures here. For the length of a test it points the program folder at a temporary
// directory, so that the handlers read the "externalapps.xml" written there, and sends help calls
// to RecordHelp. Both setters return the value they replace, which TearDown puts back.
class CommunicationTest : public ::testing::Test {
 protected:
  // One owner window for every panel of the program: letting a shown
  // top-level window go costs about 2 s under Wine.
  static PanelOwner& SharedOwner() {
    // Created at the first use and kept until the process ends. Panels of several tests are
    // created on the same window, so a test must not destroy it.
    static PanelOwner* owner = new PanelOwner;
    return *owner;
  }
  void SetUp() override {
    // Runs before a test creates its handlers, because they look for "externalapps.xml" and the
    // help files in this folder.
    previousFolder_ = orn::SetProgramFolder(folder_.Path());
    previousHelp_ = orn::SetHtmlHelp(&RecordHelp);
    g_help.clear();
  }
  void TearDown() override {
    // The seams are put back here, while folder_ still exists. It is a member and goes with the
    // fixture object, after TearDown, so the program folder does not point at a removed directory
    // in between.
    orn::SetProgramFolder(previousFolder_);
    orn::SetHtmlHelp(previousHelp_);
  }
  // A marker copy at folder\relative.
  std::wstring Program(const std::wstring& relative) {
    // The folder path ends in a backslash, so the relative part is appended as it is. It must have
    // exactly one folder level, as in "b\b.exe", since CreateDirectoryW makes just the last
    // directory of a path.
    const std::wstring path = folder_.Path() + relative;
    const size_t slash = path.rfind(L'\\');
    // The result is ignored because the folder may exist already, as with "icq\icq.exe" and
    // "icq\icqlite.exe". A real failure shows at the copy that follows. That check is an EXPECT
    // because a fatal assertion cannot be used in a function that returns a value.
    CreateDirectoryW(path.substr(0, slash).c_str(), nullptr);
    EXPECT_TRUE(CopyFileW(zephtest::MarkerRun::Program().c_str(), path.c_str(), FALSE)) << Narrow(path);
    return path;
  }
  void WriteApps(const std::string& entries, const std::string& list = "Pictures") {
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before a handler reads it. Each call replaces the whole file. The entries go in unescaped,
    // so callers pass text that is already valid XML.
    std::ofstream((folder_.Path() + L"externalapps.xml").c_str(), std::ios::binary | std::ios::trunc)
        << "<?xml version=\"1.0\"?>\n<Apps><" << list << ">" << entries << "</" << list << "><Other/></Apps>\n";
  }
  // The marker's command line after a press; "<nothing started>" without.
  std::wstring Press(orn::IHandler& handler) {
    // The marker run is set up before the press, so that it is there when the program starts. Go
    // is expected to return 1 whether or not a program starts; what happened is told by the
    // returned text alone.
    zephtest::MarkerRun marker;
    EXPECT_EQ(handler.Go(nullptr, nullptr), 1);
    // The wait has a limit, so a press that starts nothing gives a readable text in the failed
    // comparison instead of blocking the test.
    if (!marker.Wait(3000)) return L"<nothing started>";
    return marker.GetW("cmdline");
  }

  // A directory per test. The marker copies, the XML file and the decoy files made by one test are
  // not found by the next.
  zephtest::TempDir folder_;
  std::wstring previousFolder_;
  orn::HtmlHelpFn previousHelp_ = nullptr;
};

// ---------------------------------------------------------------------------
constexpr wchar_t kPicKey[] = L"SOFTWARE\\ZephPictureTest";

// Adds handlers whose entries are named "PictureApp" inside "Pictures", and installations as
// values under kPicKey. Installed and Missing return the XML text of an entry, which a test joins
// and hands to WriteApps.
class PictureTest : public CommunicationTest {
 protected:
  void SetUp() override {
    CommunicationTest::SetUp();
    // Removes what an interrupted run may have left under the key. A leftover installation would
    // make an entry count as installed that the test means to be absent.
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kPicKey);
  }
  // The two tag names are set first and the caller's parameters after them, so a caller can
  // replace a default. The help page test does this when it passes MAIN_XML_TAG as "Missing".
  std::unique_ptr<orn::CHandlerPicture> Make(const std::vector<std::pair<const wchar_t*, std::wstring>>& params) {
    auto handler = std::make_unique<orn::CHandlerPicture>();
    handler->SetParam(L"MAIN_XML_TAG", L"Pictures");
    handler->SetParam(L"APP_TAG_NAME", L"PictureApp");
    for (const auto& [name, value] : params) EXPECT_EQ(handler->SetParam(name, value.c_str()), 1) << Narrow(name);
    return handler;
  }
  // Registers an installation under HKLM: value "Loc" of kPicKey\name.
  std::string Installed(const char* name, const std::wstring& value, const char* extra = "") {
    // The registry value is written while the caller is still joining the entries, so it exists
    // before the XML file does. Installed("B", path) writes value "Loc" of the subkey B and
    // returns an entry with Name "B" and the text "Text B".
    SetDefault(HKEY_LOCAL_MACHINE, std::wstring(kPicKey) + L"\\" + zephtest::Widen(name), L"Loc", value);
    return std::string("<PictureApp Name=\"") + name + "\" LookIn=\"REGISTRY_LOCAL_MACHINE\" path=\"" +
           Narrow(kPicKey) + "\\" + name + "\" key=\"Loc\" HELP_STRING=\"Text " + name + "\" " + extra + "/>";
  }
  // The entry carries all the required attributes, with an empty key, so it is accepted into the
  // list. Its file does not exist, so it does not count as installed.
  static std::string Missing(const char* name) {
    return std::string("<PictureApp Name=\"") + name + "\" LookIn=\"FILE\" path=\"C:\\nowhere\\x.exe\" key=\"\"/>";
  }
  // The choice is held by the panel object and can be read without creating the panel's window.
  static std::wstring Chosen(orn::CHandlerPicture& handler) { return handler.Panel().m_chosen.Name.c_str(); }

  zephtest::RegKeyTreeGuard guard_{HKEY_LOCAL_MACHINE, kPicKey};
};

// B and C are installed and A is not, and B comes first in the file. B is thus the result whenever
// no preference applies, and a result of C proves that a preference was used. For "X,c,B", X is
// not listed and c matches C, which wins although B is named too.
TEST_F(PictureTest, TheChoiceFollowsClientThenDefClientThenTheFirst) {
  const std::wstring b = Program(L"b\\b.exe"), c = Program(L"c\\c.exe");
  WriteApps(Missing("A") + Installed("B", b) + Installed("C", c));
  struct Case {
    const wchar_t* client;
    const wchar_t* defClient;
    const wchar_t* chosen;
  } const cases[] = {
      {L"c", L"", L"C"},        // the user's choice, case ignored
      {L"A", L"X,c,B", L"C"},   // not installed: the first installed preference
      {L"A", L"A,,C", L"C"},    // a run of commas is one separator
      {L"", L"C", L"B"},        // a one-character list is ignored
      {L"", L"X, ,C", L"B"},    // a blank name stops the list
      {L"Z", L"", L"B"},
  };
  // Each case gets its own handler, so no list or choice is carried over from the case before.
  for (const Case& k : cases) {
    auto handler = Make({{L"Client", k.client}, {L"DefClient", k.defClient}});
    handler->Panel().BuildPictureProgramList();
    EXPECT_EQ(Chosen(*handler), k.chosen) << Narrow(k.client) << " / " << Narrow(k.defClient);
  }
  // A press starts the chosen program through the file launcher.
  auto handler = Make({{L"Client", L"A"}, {L"DefClient", L"X,C"}});
  // No list is built beforehand: the press reads the file itself. Client A is not installed and X
  // is unknown, so C is started. Paths are compared without case, as Windows file names are.
  EXPECT_EQ(_wcsicmp(Press(*handler).c_str(), (L"\"" + c + L"\"").c_str()), 0);
  EXPECT_TRUE(g_help.empty());
}

// The entries differ in one property each, so the two lists built below show which property
// decides. m_entries holds what was accepted from the file and m_available what resolved to an
// installed program.
TEST_F(PictureTest, EntriesNeedNameLookInAndKeyAndResolveTheirOwnWay) {
  const std::wstring d = Program(L"d\\d.exe");
  const std::wstring spaced = Program(L"Zeph Pics\\p.exe");
  // Cutting the unquoted path "Zeph Pics\p.exe" at its first blank would give "Zeph". With a file
  // of that name in place such a cut would find something, so the test can tell it from taking the
  // path whole.
  std::ofstream((folder_.Path() + L"Zeph").c_str()) << "a file named like the first word";
  // "Args" has its arguments in the path and an empty COMMANDLINE_ARGS, which leaves "/x /y" in
  // force. "Own" has both, and its "/own" replaces the "/x" of the path. "Folder" names a
  // directory in the registry and the program in EXE_NAME.
  WriteApps("<PictureApp Name=\"NoKey\" LookIn=\"FILE\" path=\"" + Narrow(d) + "\"/>" +
            "<picturEapp Name=\"Folder\" LookIn=\"REGISTRY_LOCAL_MACHINE\" path=\"" + Narrow(kPicKey) +
            "\\Folder\" key=\"Loc\" EXE_NAME=\"d.exe\"/>" +
            "<Other Name=\"Skipped\" LookIn=\"FILE\" path=\"" + Narrow(d) + "\" key=\"\"/>" +
            "<PictureApp Name=\"Args\" LookIn=\"FILE\" path=\"" + Narrow(d) + " /x /y\" key=\"\" COMMANDLINE_ARGS=\"\"/>" +
            "<PictureApp Name=\"Own\" LookIn=\"FILE\" path=\"" + Narrow(d) + " /x\" key=\"\" COMMANDLINE_ARGS=\"/own\"/>" +
            "<PictureApp Name=\"Spaced\" LookIn=\"FILE\" path=\"" + Narrow(spaced) + "\" key=\"\"/>" +
            "<PictureApp Name=\"Hive\" LookIn=\"REGISTRY_CLASSES_ROOT\" path=\"x\" key=\"\"/>");
  // The value ends in a backslash, so that EXE_NAME "d.exe" appended to it gives the path of the
  // marker copy d\d.exe.
  SetDefault(HKEY_LOCAL_MACHINE, std::wstring(kPicKey) + L"\\Folder", L"Loc", folder_.Path() + L"d\\");

  auto handler = Make({});
  handler->Panel().BuildPictureProgramList();
  std::vector<std::wstring> all, available;
  for (const auto& e : handler->Panel().m_entries) all.push_back(e.Name.c_str());
  for (const auto& e : handler->Panel().m_available) available.push_back(e.Name.c_str());
  EXPECT_EQ(all, (std::vector<std::wstring>{L"Folder", L"Args", L"Own", L"Spaced", L"Hive"}))
      << "without key, and of another tag, skipped; the tag's case ignored";
  EXPECT_EQ(available, (std::vector<std::wstring>{L"Folder", L"Args", L"Own", L"Spaced"}))
      << "the classes root is the VoIP reader's";

  // No Client is set, so the first available entry is started. That is "Folder", which makes this
  // the check of the directory joined with EXE_NAME.
  EXPECT_EQ(_wcsicmp(Press(*handler).c_str(), (L"\"" + d + L"\"").c_str()), 0) << "EXE_NAME after the folder";
  struct Case {
    const wchar_t* client;
    std::wstring arguments;
  } const cases[] = {{L"Args", L"/x /y"}, {L"Own", L"/own"}, {L"Spaced", L""}};
  for (const Case& k : cases) {
    auto one = Make({{L"Client", k.client}});
    const std::wstring line = Press(*one);
    EXPECT_EQ(Arguments(line), k.arguments) << Narrow(k.client) << ": " << Narrow(line);
    if (std::wstring(k.client) == L"Spaced") {
      EXPECT_NE(line.find(L"Zeph Pics\\p.exe"), std::wstring::npos)
          << "an unquoted path naming a file is taken whole, not cut at the existing \"Zeph\": " << Narrow(line);
    }
  }
}

// The program folder here is the real one from the environment, outside the temporary directory,
// so the test needs write access there and removes its folder itself at the end. LookIn is "file"
// in small letters, which shows that its value is compared without case.
TEST_F(PictureTest, ProgramDirExpands) {
  wchar_t programFiles[MAX_PATH] = {};
  // GetEnvironmentVariableW returns 0 for a variable that is not set. Stopping here keeps the test
  // from creating folders from an empty path.
  ASSERT_GT(GetEnvironmentVariableW(L"ProgramFiles", programFiles, MAX_PATH), 0u);
  const std::wstring dir = std::wstring(programFiles) + L"\\ZephPicDir";
  CreateDirectoryW(dir.c_str(), nullptr);
  const std::wstring program = dir + L"\\pd.exe";
  ASSERT_TRUE(CopyFileW(zephtest::MarkerRun::Program().c_str(), program.c_str(), FALSE));
  WriteApps("<PictureApp Name=\"P\" LookIn=\"file\" path=\"$PROGRAMDIR\\ZephPicDir\\pd.exe /m\" key=\"\"/>");
  auto handler = Make({});
  const std::wstring line = Press(*handler);
  // The line is cut to the length of the path plus 2 for its quotes, so that the program is
  // compared apart from the argument "/m", which is checked separately.
  EXPECT_EQ(_wcsicmp(line.substr(0, program.size() + 2).c_str(), (L"\"" + program + L"\"").c_str()), 0)
      << Narrow(line);
  EXPECT_EQ(Arguments(line), L"/m");
  zephtest::RemoveTree(dir + L"\\");
}

// Both names must be present and must be plain: a separator, a colon or ".." in either one opens
// nothing. The single accepted pair, "pics" and "start", gives the page "html/start.htm" in
// "pics.chm" of the program folder. Go returns 1 in each case, so the journal is what tells them
// apart.
TEST_F(PictureTest, WithoutAnEntryTheHelpPageOfBaseNamesOnly) {
  WriteApps(Missing("A"));
  struct Case {
    const wchar_t* file;
    const wchar_t* page;
    bool shown;
  } const cases[] = {
      {L"pics", L"start", true}, {L"pics", L"", false},     {L"", L"start", false},   {L"..\\x", L"start", false},
      {L"a/b", L"start", false}, {L"pics", L"c:x", false},  {L"pics", L"..", false},
  };
  for (const Case& k : cases) {
    g_help.clear();
    auto handler = Make({{L"HelpFile", k.file}, {L"HelpURL", k.page}});
    EXPECT_EQ(handler->Go(nullptr, nullptr), 1);
    EXPECT_FALSE(handler->Panel().m_chosen.IsSet());
    const std::vector<std::wstring> expected =
        k.shown ? std::vector<std::wstring>{folder_.Path() + L"pics.chm ::/html/start.htm"} : std::vector<std::wstring>{};
    EXPECT_EQ(g_help, expected) << Narrow(k.file) << " / " << Narrow(k.page);
  }
  // No list element: the reading fails and is tried again at the next press.
  auto handler = Make({{L"MAIN_XML_TAG", L"Missing"}});
  // The overridden tag is not in the file, so there is no list to read. m_notRead stays true,
  // which is the mark for another attempt, whereas an existing list without an installed program
  // counts as read.
  handler->Panel().BuildPictureProgramList();
  EXPECT_TRUE(handler->Panel().m_notRead);
}

// Three programs share two texts, so the list has two items and an item's index is not the index
// of its program: item 1 is E, not C. What gets stored is the entry's Name, not the text shown.
TEST_F(PictureTest, ThePanelListsEachTextOnceAndFillsAnEmptyClient) {
  const std::wstring b = Program(L"b\\b.exe"), c = Program(L"c\\c.exe"), e = Program(L"e\\e.exe");
  WriteApps(Installed("B", b) + Installed("C", c, "") + Installed("E", e));
  // C shows the same text as B.
  SetDefault(HKEY_LOCAL_MACHINE, std::wstring(kPicKey) + L"\\C", L"Loc", c);
  WriteApps(Installed("B", b) + "<PictureApp Name=\"C\" LookIn=\"REGISTRY_LOCAL_MACHINE\" path=\"" + Narrow(kPicKey) +
            "\\C\" key=\"Loc\" HELP_STRING=\"Text B\"/>" + Installed("E", e));
  PanelOwner& owner = SharedOwner();
  {
    auto handler = Make({});
    // CreateConfigWindow returns a positive value when a panel was made. It returns 0 when the
    // handler offers none, which the last block provokes by setting ShowUIDlg to "0".
    ASSERT_GT(handler->CreateConfigWindow(&owner, 0, 0), 0);
    HWND list = GetDlgItem(handler->Panel().GetSafeHwnd(), orn::CHandlerPictureDlg::IDC_PROGRAMS);
    EXPECT_EQ(Items(list), (std::vector<std::wstring>{L"Text B", L"Text E"}));
    EXPECT_EQ(Selected(list), L"Text B");
    EXPECT_EQ(Param(*handler, L"Client"), L"B") << "an empty choice is filled in";
    Choose(handler->Panel().GetSafeHwnd(), orn::CHandlerPictureDlg::IDC_PROGRAMS, 1);
    EXPECT_EQ(Param(*handler, L"Client"), L"E");
    EXPECT_EQ(handler->DestroyConfigWindow(), 1);
  }
  {
    auto handler = Make({{L"Client", L"c"}});
    ASSERT_GT(handler->CreateConfigWindow(&owner, 0, 0), 0);
    HWND list = GetDlgItem(handler->Panel().GetSafeHwnd(), orn::CHandlerPictureDlg::IDC_PROGRAMS);
    // The stored "c" finds entry C without regard to case. Its text was already added for B, so
    // B's item is selected while the chosen program remains C. The shown selection alone does not
    // tell which program a press starts.
    EXPECT_EQ(Selected(list), L"Text B") << "C's item is the one with its text";
    EXPECT_EQ(Chosen(*handler), L"C");
  }
  {
    auto handler = Make({{L"ShowUIDlg", L"0"}});
    EXPECT_EQ(handler->CreateConfigWindow(&owner, 0, 0), 0);
  }
}

// ---------------------------------------------------------------------------
constexpr wchar_t kAppPaths[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";

// Detection of messengers looks at fixed registry places, so SetUp empties those places first. A
// test then sees just the clients it installs, whatever the machine has.
class MessengerTest : public CommunicationTest {
 protected:
  void SetUp() override {
    CommunicationTest::SetUp();
    for (const wchar_t* name : {L"MobilePhoneSuite.exe", L"aim.exe", L"icq.exe", L"icqlite.exe", L"msmsgs.exe",
                                L"msnmsgr.exe"})
      RegDeleteTreeW(HKEY_LOCAL_MACHINE, (std::wstring(kAppPaths) + name).c_str());
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\aim");
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\ymsgr");
  }
  // The program's path is the default value of its key below App Paths, hence the null name.
  void Install(const wchar_t* exe, const std::wstring& value) {
    SetDefault(HKEY_LOCAL_MACHINE, std::wstring(kAppPaths) + exe, nullptr, value);
  }
  // One text per detected client, name and command joined by "=", in the order of detection. That
  // order matters because a press without a usable stored command starts the first one.
  static std::vector<std::wstring> Detected(orn::CHandlerMessengerDlg& dlg) {
    std::vector<std::wstring> list;
    for (const auto& c : dlg.m_clients) list.push_back(c.name + L"=" + c.commandLine);
    return list;
  }

  // The guards are members and so are constructed before SetUp deletes anything below these keys.
  // A place that SetUp or a test comes to change needs a guard here as well.
  zephtest::RegKeyTreeGuard paths_{HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths"};
  zephtest::RegKeyTreeGuard aim_{HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\aim"};
  zephtest::RegKeyTreeGuard ymsgr_{HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\ymsgr"};
};

// The parameter holds a name, a comma and a command. Just the first comma separates, so the
// arguments "/a, b,,c" arrive with their commas and their blank. No client is registered at this
// point, which shows that a stored command is run without detection.
TEST_F(MessengerTest, TheStoredCommandKeepsItsCommasAndANameAloneStartsTheFirstInstalled) {
  const std::wstring msn = Program(L"msn\\msnmsgr.exe"), icq = Program(L"icq\\icq.exe");
  orn::CHandlerMessenger handler;
  handler.SetParam(L"MessengerClient", (L"MSN Messenger,\"" + msn + L"\" /a, b,,c").c_str());
  EXPECT_EQ(Arguments(Press(handler)), L"/a, b,,c");

  Install(L"msnmsgr.exe", msn);
  Install(L"icq.exe", icq);
  // A name without a command is not looked up: with both installed, "MSN Messenger" starts ICQ,
  // the first in the order of detection.
  handler.SetParam(L"MessengerClient", L"MSN Messenger");
  EXPECT_EQ(_wcsicmp(Press(handler).c_str(), (L"\"" + icq + L"\"").c_str()), 0) << "ICQ comes before MSN";

  handler.SetParam(L"MessengerClient", L"");
  // The same handler is used after the key is gone and starts MSN, so the installed clients are
  // looked up again at a press.
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, (std::wstring(kAppPaths) + L"icq.exe").c_str());
  EXPECT_EQ(_wcsicmp(Press(handler).c_str(), (L"\"" + msn + L"\"").c_str()), 0);

  RegDeleteTreeW(HKEY_LOCAL_MACHINE, (std::wstring(kAppPaths) + L"msnmsgr.exe").c_str());
  // A new handler is taken so that no choice from the earlier presses remains. Go still returns 1,
  // and the empty command in the panel object shows that nothing was chosen.
  orn::CHandlerMessenger fresh;
  EXPECT_EQ(fresh.Go(nullptr, nullptr), 1) << "nothing installed, nothing stored: nothing to start";
  EXPECT_TRUE(static_cast<orn::CHandlerMessengerDlg*>(fresh.GetConfigWindow())->m_chosen.commandLine.empty());
}

// AIM and Yahoo are found through their protocol commands, and the whole command with its
// arguments is kept. The ICQ key points at a file that does not exist, so the second key,
// "icqlite.exe", supplies the program. Windows Messenger has no such second key here and drops
// out.
TEST_F(MessengerTest, ProtocolHandlersAndSecondKeysCountAndKeepTheirArguments) {
  const std::wstring aim = Program(L"aim\\aim.exe"), yahoo = Program(L"y\\ypager.exe"),
                     icqlite = Program(L"icq\\icqlite.exe");
  const std::wstring aimCommand = L"\"" + aim + L"\" -url \"%1\"";
  SetDefault(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\aim\\shell\\open\\command", nullptr, aimCommand);
  SetDefault(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\ymsgr\\shell\\open\\command", nullptr,
             L"\"" + yahoo + L"\" -Open");
  Install(L"icq.exe", L"C:\\gone\\icq.exe");
  Install(L"icqlite.exe", icqlite);
  Install(L"msmsgs.exe", L"C:\\gone\\msmsgs.exe");

  orn::CHandlerMessenger handler;
  orn::CHandlerMessengerDlg& dlg = *static_cast<orn::CHandlerMessengerDlg*>(handler.GetConfigWindow());
  dlg.DetectMessengerClients();
  EXPECT_EQ(Detected(dlg), (std::vector<std::wstring>{L"AOL Instant Messenger=" + aimCommand,
                                                      L"Yahoo! Messenger=\"" + yahoo + L"\" -Open",
                                                      L"ICQ=" + icqlite}));
  EXPECT_EQ(Arguments(Press(handler)), L"-url \"%1\"") << "the protocol command's arguments are passed on";
}

// The items follow the order of detection and not of installation: MSN is registered first but
// listed second. The stored ICQ is not installed, so the first item is selected while the
// parameter keeps its old value.
TEST_F(MessengerTest, ThePanelSelectsTheFirstForAnUninstalledNameAndStoresOnlyOnAChoice) {
  const std::wstring msn = Program(L"msn\\msnmsgr.exe"), wm = Program(L"wm\\msmsgs.exe");
  Install(L"msnmsgr.exe", msn);
  Install(L"msmsgs.exe", wm);
  PanelOwner& owner = SharedOwner();
  orn::CHandlerMessenger handler;
  handler.SetParam(L"MessengerClient", L"ICQ,C:\\gone\\icq.exe");
  ASSERT_GT(handler.CreateConfigWindow(&owner, 0, 0), 0);
  HWND panel = handler.GetConfigWindow()->GetSafeHwnd();
  HWND list = GetDlgItem(panel, orn::CHandlerMessengerDlg::IDC_CLIENTS);
  EXPECT_EQ(Items(list), (std::vector<std::wstring>{L"Windows Messenger", L"MSN Messenger"}));
  EXPECT_EQ(Selected(list), L"Windows Messenger");
  EXPECT_EQ(Param(handler, L"MessengerClient"), L"ICQ,C:\\gone\\icq.exe") << "unchanged until a choice";
  // Closing the panel counts as a choice: the item selected at that moment is stored with its
  // command, which replaces the ICQ entry.
  SendMessageW(panel, WM_CLOSE, 0, 0);
  EXPECT_EQ(Param(handler, L"MessengerClient"), L"Windows Messenger," + wm);
  handler.DestroyConfigWindow();

  handler.SetParam(L"MessengerClient", (L"MSN Messenger," + msn).c_str());
  ASSERT_GT(handler.CreateConfigWindow(&owner, 0, 0), 0);
  list = GetDlgItem(handler.GetConfigWindow()->GetSafeHwnd(), orn::CHandlerMessengerDlg::IDC_CLIENTS);
  EXPECT_EQ(Selected(list), L"MSN Messenger");
  Choose(handler.GetConfigWindow()->GetSafeHwnd(), orn::CHandlerMessengerDlg::IDC_CLIENTS, 0);
  EXPECT_EQ(Param(handler, L"MessengerClient"), L"Windows Messenger," + wm);
}

// ---------------------------------------------------------------------------
// The status handler over the installed messengers and the fake client of
// the communication manager. No "msnmsgr.exe" runs here, so the Microsoft
// clients report nothing.

class MessengerStatusTest : public MessengerTest {
 protected:
  // The library's texts (the Skype statuses by name).
  static void SetUpTestSuite() {
    // The parser is reached through a global function, so one load serves all tests of the suite.
    // Without the file the Skype statuses would have no names, and the tests set and read them by
    // name.
    ASSERT_TRUE(orn::GetXMLParser()->SetCustomizationFile((zephtest::TestDir() + L"Macros\\ActionHub.xml").c_str(),
                                                          nullptr));
  }
  static void TearDownTestSuite() { orn::GetXMLParser()->SetCustomizationFile(L"", nullptr); }
  // The order counts. OnParamsLoaded builds the list of applications from the registry and from
  // the host's client as they are at that moment, so a test installs programs and sets
  // host_.qcmWrapper before it calls Make. Later changes show in a new handler.
  std::unique_ptr<orn::CHandlerMessengerStatus> Make(const wchar_t* action, const std::wstring& details = L"") {
    auto handler = std::make_unique<orn::CHandlerMessengerStatus>();
    handler->SetContext(&host_, nullptr);
    handler->SetParam(L"Action", action);
    handler->SetParam(L"MessengerDetails", details.c_str());
    handler->OnParamsLoaded();
    return handler;
  }
  static std::vector<std::wstring> Processes(const orn::CHandlerMessengerStatus& handler) {
    std::vector<std::wstring> names;
    for (const auto& app : handler.Apps()) names.push_back(app->processName.c_str());
    return names;
  }
  // Returns null for a process that is not in the list. The object belongs to the handler, so the
  // pointer must not be used after the handler is gone.
  static orn::IMessengerActions* Of(const orn::CHandlerMessengerStatus& handler, const wchar_t* process) {
    for (const auto& app : handler.Apps())
      if (app->processName == process) return app->actions.get();
    return nullptr;
  }
  // The details parameter is brought up to date by OnParamsSaving, not by the status setters, so
  // it has to be called before the parameter is read.
  static std::wstring Saved(orn::CHandlerMessengerStatus& handler) {
    handler.OnParamsSaving();
    return Param(handler, L"MessengerDetails");
  }

  // The fake client below is not connected to the host by default; a test does that through
  // host_.qcmWrapper. As qcm_ is declared later it is destroyed first, and the tests of this suite
  // that connect it set the pointer back to null at their end.
  zephhost::FakeEventMgr host_{zephtest::TestDir()};
  zephhost::FakeQCMWrapper qcm_;
};

TEST_F(MessengerStatusTest, SkypeAloneIsSteeredUnlessAnotherClientIsReported) {
  Install(L"msnmsgr.exe", Program(L"msn\\msnmsgr.exe"));
  SetDefault(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\ymsgr\\shell\\open\\command", nullptr,
             L"\"" + Program(L"y\\YahooMessenger.exe") + L"\" -Open");
  {
    auto handler = Make(L"ToggleStatus");
    EXPECT_EQ(Processes(*handler), (std::vector<std::wstring>{L"YAHOOMESSENGER.EXE", L"MSNMSGR.EXE"}))
        << "without a client of the communication manager";
  }
  host_.qcmWrapper = &qcm_;
  // Skype is reported as running and AIM Triton as uninstalled, which does not count as another
  // client. Skype is therefore the sole application, although Yahoo and MSN are installed in the
  // registry.
  qcm_.states = {{L"Skype", orn::qcm::kRunning}, {L"AIM Triton", orn::qcm::kUninstalled}};
  auto handler = Make(L"ToggleStatus");
  EXPECT_EQ(Processes(*handler), std::vector<std::wstring>{L"SKYPE.EXE"});

  qcm_.skypeStatus = 2;
  EXPECT_EQ(handler->Go(nullptr, nullptr), 1);
  EXPECT_EQ(qcm_.journal, (std::vector<std::wstring>{L"GetSkypeStatus", L"SetSkypeStatus 1"}))
      << "online: the second status, \"Offline\", by its listed number";
  qcm_.journal.clear();
  // Status 3 is neither of the two toggled ones. The toggle goes to the second status just from
  // the first, and from anything else to the first, so 3 leads to 2 as 1 would.
  qcm_.skypeStatus = 3;
  handler->Go(nullptr, nullptr);
  EXPECT_EQ(qcm_.journal, (std::vector<std::wstring>{L"GetSkypeStatus", L"SetSkypeStatus 2"}));

  qcm_.journal.clear();
  // With "Away" as the second status, the same toggle from 2 now sends 3. The number comes from
  // the name's place in the loaded list.
  ASSERT_TRUE(Of(*handler, L"SKYPE.EXE")->SetSecondStatus(L"Away"));
  qcm_.skypeStatus = 2;
  handler->Go(nullptr, nullptr);
  EXPECT_EQ(qcm_.journal.back(), L"SetSkypeStatus 3");

  // An exited Yahoo is still a reported client. It ends the case of Skype alone, so the clients
  // from the registry return and Skype comes after them.
  qcm_.states[L"Yahoo! Messenger"] = orn::qcm::kExited;
  auto both = Make(L"ToggleStatus");
  EXPECT_EQ(Processes(*both), (std::vector<std::wstring>{L"YAHOOMESSENGER.EXE", L"MSNMSGR.EXE", L"SKYPE.EXE"}));
  host_.qcmWrapper = nullptr;
}

TEST_F(MessengerStatusTest, NoClientReportingGivesTheNoticeOnlyWithATrigger) {
  Install(L"msnmsgr.exe", Program(L"msn\\msnmsgr.exe"));
  Install(L"msmsgs.exe", Program(L"wm\\msmsgs.exe"));
  auto handler = Make(L"togglestatus");
  ASSERT_EQ(Processes(*handler), (std::vector<std::wstring>{L"MSMSGS.EXE", L"MSNMSGR.EXE"}));
  // No status can be read and no command delivered, so each call reports failure. For
  // IsInFirstStatus the false result means that the state is unknown; it says nothing about
  // inFirst.
  for (const auto& app : handler->Apps()) {
    bool inFirst = false;
    EXPECT_FALSE(app->actions->IsInFirstStatus(inFirst));
    EXPECT_FALSE(app->actions->ToggleStatus());
    EXPECT_FALSE(app->actions->SetStatus(true));
    EXPECT_FALSE(app->actions->StartWebcam());
    EXPECT_FALSE(app->actions->PostConversationCommand());
  }
  // The press itself succeeds even though no client reacted. The notice depends on a trigger being
  // passed: none is recorded here, and exactly one after the second press.
  EXPECT_EQ(handler->Go(nullptr, nullptr), 1);
  EXPECT_TRUE(host_.JournalOf(L"ShowNotification").empty());
  zephhost::FakeTrigger trigger(nullptr);
  trigger.SetContext(&host_, nullptr);
  EXPECT_EQ(handler->Go(nullptr, &trigger), 1);
  EXPECT_EQ(host_.JournalOf(L"ShowNotification").size(), 1u);
}

TEST_F(MessengerStatusTest, DetailsAreReadInTriplesAndWrittenOnlyForToggling) {
  Install(L"msnmsgr.exe", Program(L"msn\\msnmsgr.exe"));
  host_.qcmWrapper = &qcm_;
  // AIM Triton is reported as running so that MSN stays in the list beside Skype. Reported alone,
  // Skype would be the single application and the triple for MSN would have no owner.
  qcm_.states = {{L"Skype", orn::qcm::kRunning}, {L"AIM Triton", orn::qcm::kRunning}};
  {
    // Each triple is first status, second status, process. "&Online" loses its "&" and is
    // accepted, while "Appear O&ffline" becomes a name that MSN does not know, so its former
    // second status stays. "skype.exe" matches without case and is written back in capitals, with
    // a separator at the end.
    auto handler = Make(L"ToggleStatus", L"&Online | Appear O&ffline | MSNMSGR.EXE | Busy | Away | skype.exe");
    EXPECT_EQ(Of(*handler, L"MSNMSGR.EXE")->GetFirstStatusName(), Str(L"Online"));
    EXPECT_EQ(Of(*handler, L"MSNMSGR.EXE")->GetSecondStatusName(), Str(L"Appear O&ffline"))
        << "\"Appear Offline\" is none of the names: the second status stays";
    EXPECT_EQ(Of(*handler, L"SKYPE.EXE")->GetFirstStatusName(), Str(L"Busy"));
    EXPECT_EQ(Saved(*handler), L"Online | Appear O&ffline | MSNMSGR.EXE | Busy | Away | SKYPE.EXE | ");
  }
  {
    auto handler = Make(L"ToggleStatus", L"Busy | Away");
    EXPECT_EQ(Of(*handler, L"SKYPE.EXE")->GetFirstStatusName(), Str(L"Online")) << "a triple without its process";
    auto stops = Make(L"ToggleStatus", L"Busy |  | SKYPE.EXE");
    EXPECT_EQ(Of(*stops, L"SKYPE.EXE")->GetFirstStatusName(), Str(L"Online")) << "an empty name stops the reading";
  }
  {
    // For an action other than toggling the stored text passes through unchanged, even when it is
    // no list of triples.
    auto handler = Make(L"StartAudio", L"kept as stored");
    EXPECT_EQ(Saved(*handler), L"kept as stored");
  }
  {
    auto handler = Make(L"ToggleStatus");
    orn::IMessengerActions* skype = Of(*handler, L"SKYPE.EXE");
    // The name holds both the separator and a backslash. Saving and loading it again must give
    // back the same name, or one status would be read as two fields.
    ASSERT_TRUE(skype->SetFirstStatus(L"On|line \\ me"));
    const std::wstring saved = Saved(*handler);
    auto again = Make(L"ToggleStatus", saved);
    EXPECT_EQ(Of(*again, L"SKYPE.EXE")->GetFirstStatusName(), Str(L"On|line \\ me")) << Narrow(saved);
    EXPECT_EQ(Of(*again, L"SKYPE.EXE")->GetSecondStatusName(), Str(L"Offline"));
    EXPECT_EQ(Of(*again, L"MSNMSGR.EXE")->GetFirstStatusName(), Str(L"Online")) << "its \"&\" removed";
    // A lone backslash in a stored value is an ordinary character, so values written without
    // escaping still load.
    auto plain = Make(L"ToggleStatus", L"A\\B | Offline | SKYPE.EXE | ");
    EXPECT_EQ(Of(*plain, L"SKYPE.EXE")->GetFirstStatusName(), Str(L"A\\B")) << "a value without escapes";
  }
  host_.qcmWrapper = nullptr;
}

// The result tells whether the name was taken whole. With 260 characters it is false and the first
// 259 are stored all the same, so a caller cannot treat false as "nothing changed". Exactly 259
// gives true.
TEST_F(MessengerStatusTest, StatusNamesAreCutTo259AndOfflineSelectsBusy) {
  orn::CSkypeMessengerActions skype(nullptr);
  const std::wstring longName(260, L'n');
  EXPECT_FALSE(skype.SetFirstStatus(longName.c_str()));
  EXPECT_EQ(skype.GetFirstStatusName(), Str(longName.substr(0, 259).c_str()));
  EXPECT_TRUE(skype.SetFirstStatus(longName.substr(0, 259).c_str()));
  bool inFirst = false;
  EXPECT_FALSE(skype.IsInFirstStatus(inFirst)) << "no host, no client";

  orn::HandlerMsnMessenger msn;
  EXPECT_TRUE(msn.SetFirstStatus(L"Online"));
  EXPECT_FALSE(msn.SetSecondStatus(L"online")) << "names compare with case";
  EXPECT_TRUE(msn.SetSecondStatus(L"Offline"));
  EXPECT_EQ(msn.GetSecondStatusName(), Str(L"Offline"));
}

// No messenger is installed and none is in front, so no window can take the command. The press
// falls back to starting "snaplauncher.exe", which the marker reports by its command line.
TEST_F(MessengerStatusTest, AWebcamPressWithAnotherProgramInFrontStartsTheCameraProgram) {
  auto handler = Make(L"StartWebcam");
  zephtest::MarkerRun marker;
  EXPECT_EQ(handler->Go(nullptr, nullptr), 1);
  ASSERT_TRUE(marker.Wait());
  EXPECT_NE(marker.GetW("cmdline").find(L"snaplauncher.exe"), std::wstring::npos) << Narrow(marker.GetW("cmdline"));
}

TEST_F(MessengerStatusTest, YahooWindowsInFrontGetTheirWebcamCommands) {
  // The registered path is that of the copy started below, so the detected client and the running
  // process are the same program.
  SetDefault(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\ymsgr\\shell\\open\\command", nullptr,
             L"\"" + zephtest::GuiApp::Copy(L"YahooMessenger.exe") + L"\" -Open");
  zephtest::GuiApp yahoo;
  // The windows are numbered in the order of the arguments: 0 is the buddy list and 1 the
  // conversation.
  ASSERT_TRUE(yahoo.Start(L"YahooMessenger.exe", {L"--window", L"YahooBuddyMain", L"--window", L"IMClass"}));
  auto handler = Make(L"StartWebcam");
  ASSERT_EQ(Processes(*handler), std::vector<std::wstring>{L"YAHOOMESSENGER.EXE"});
  const auto commands = [&](int window) {
    std::vector<WPARAM> ids;
    for (const auto& m : yahoo.Messages(WM_COMMAND))
      if (m.window == window) ids.push_back(m.wParam);
    return ids;
  };
  ASSERT_TRUE(yahoo.Activate(0));
  EXPECT_EQ(handler->Go(nullptr, nullptr), 1);
  EXPECT_EQ(commands(0), std::vector<WPARAM>{33193});
  ASSERT_TRUE(yahoo.Activate(1));
  EXPECT_EQ(handler->Go(nullptr, nullptr), 1);
  EXPECT_EQ(commands(1), std::vector<WPARAM>{32767});
  // The first window is counted again, to show that the second press went to the conversation
  // alone.
  EXPECT_EQ(commands(0), std::vector<WPARAM>{33193});
}

// ---------------------------------------------------------------------------
// The messenger stand-in: a copy "msnmsgr.exe" whose main window (0) and
// conversation window (1, "IMWindowClass") record what reaches them. It
// serves the messenger's class across processes through the type library
// it registers. One runs for the suite: a server ended by its process id
// stays registered with the system, so it is stopped first.
class MsnServerTest : public MessengerStatusTest {
 protected:
  // The guards stand before the app, so they are constructed before it starts and registers its
  // library and are destroyed after it.
  struct Server {
    zephtest::RegKeyTreeGuard library{HKEY_LOCAL_MACHINE,
                                      L"SOFTWARE\\Classes\\TypeLib\\{3E0F0C8A-7B54-4C2B-A1E6-5A0D2B6C9F11}"};
    zephtest::RegKeyTreeGuard messenger{HKEY_LOCAL_MACHINE,
                                        L"SOFTWARE\\Classes\\Interface\\{249E2D41-44DD-4D64-9B6B-D5FD76BD85B1}"};
    zephtest::RegKeyTreeGuard window{HKEY_LOCAL_MACHINE,
                                     L"SOFTWARE\\Classes\\Interface\\{74FE476D-BFE8-45C2-9035-D15E330A246D}"};
    zephtest::GuiApp app;
  };
  // A static function hides the one of the base class, so the base version is called explicitly.
  // Without that call the Skype texts would not be loaded for this suite.
  static void SetUpTestSuite() {
    MessengerStatusTest::SetUpTestSuite();
    server_ = new Server;
    ASSERT_TRUE(server_->app.Start(L"msnmsgr.exe", {L"--window", L"MSBLWindowClass", L"--window", L"IMWindowClass",
                                                    L"--messenger", L"2"}));
    ASSERT_TRUE(server_->app.HasLine("messenger 0x00000000"));
  }
  static void TearDownTestSuite() {
    // A message registered under the same name has the same number in both processes. With 1 as
    // its last argument it asks the server to stop; SetStatus sends it with 0 and the status. The
    // app is deleted after it has reported the stop.
    PostMessageW(server_->app.Window(0), RegisterWindowMessageW(L"ZephMessengerStatus"), 0, 1);
    EXPECT_TRUE(server_->app.WaitForLine("messenger stopped"));
    delete server_;
    server_ = nullptr;
    MessengerStatusTest::TearDownTestSuite();
  }
  void SetUp() override {
    MessengerStatusTest::SetUp();
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    Install(L"msnmsgr.exe", zephtest::GuiApp::Copy(L"msnmsgr.exe"));
    ASSERT_TRUE(msn_.Window(0)) << "the server did not start";
    // The server lives on between tests and keeps its status, so each test starts by setting 2,
    // the online status.
    SetStatus(2);
    // The app's record also holds the commands of earlier tests. Remembering its length here lets
    // Commands skip them.
    seen_ = msn_.Messages(WM_COMMAND).size();
  }
  // The command identifiers window `index` received in this test, once
  // what was posted to it before has been handled.
  std::vector<WPARAM> Commands(size_t index) {
    // Commands arrive in the other process with a delay, so the window is first given time to work
    // off its messages. The result covers the whole test and not just the time since the last
    // call, which is why the expected lists grow from one check to the next.
    EXPECT_TRUE(msn_.Settle(index));
    const auto messages = msn_.Messages(WM_COMMAND);
    std::vector<WPARAM> ids;
    for (size_t i = seen_; i < messages.size(); ++i)
      if (messages[i].window == static_cast<int>(index)) ids.push_back(messages[i].wParam);
    return ids;
  }
  void SetStatus(long status) {
    // The same status may have been reported before, since each SetUp sets 2. Looking for the line
    // would then succeed at once, so the lines are counted: with two present, the wait ends at the
    // third.
    const std::string line = "messenger status " + std::to_string(status);
    const auto earlier = msn_.Lines();
    const size_t before = static_cast<size_t>(std::count(earlier.begin(), earlier.end(), line));
    PostMessageW(msn_.Window(0), RegisterWindowMessageW(L"ZephMessengerStatus"), static_cast<WPARAM>(status), 0);
    ASSERT_TRUE(zephtest::PumpUntil([&] {
      const auto lines = msn_.Lines();
      return static_cast<size_t>(std::count(lines.begin(), lines.end(), line)) > before;
    }));
  }

  static Server* server_;
  zephtest::GuiApp& msn_ = server_->app;  // SetUp stops a test without it first
  size_t seen_ = 0;
};
MsnServerTest::Server* MsnServerTest::server_ = nullptr;

// From status 2 the toggle sends the command for the second status, and after the server is set to
// 1 the one for the first. Both go to window 0, and the last check shows that the conversation
// window got nothing.
TEST_F(MsnServerTest, TheStatusIsReadAcrossProcessesAndTheToggleGoesToTheMainWindow) {
  auto handler = Make(L"ToggleStatus");
  ASSERT_EQ(Processes(*handler), std::vector<std::wstring>{L"MSNMSGR.EXE"});
  bool inFirst = false;
  ASSERT_TRUE(Of(*handler, L"MSNMSGR.EXE")->IsInFirstStatus(inFirst));
  EXPECT_TRUE(inFirst) << "status 2 is the first status, \"Online\"";
  EXPECT_EQ(handler->Go(nullptr, nullptr), 1);
  EXPECT_EQ(Commands(0), std::vector<WPARAM>{40167}) << "to \"Appear offline\"";
  SetStatus(1);
  EXPECT_EQ(handler->Go(nullptr, nullptr), 1);
  EXPECT_EQ(Commands(0), (std::vector<WPARAM>{40167, 40166}));
  EXPECT_TRUE(Commands(1).empty());
}

// Wine answers GetWindowInfo's active caption only for the active window of
// the caller's input queue: the test shares the stand-in's.
class SharedInput {
 public:
  // The object must live through the presses, because the input queues are joined for just that
  // time. Attaching can fail, which a test checks with Ok before it relies on the active window.
  explicit SharedInput(HWND window)
      : other_(GetWindowThreadProcessId(window, nullptr)),
        attached_(AttachThreadInput(GetCurrentThreadId(), other_, TRUE) != FALSE) {}
  ~SharedInput() {
    if (attached_) AttachThreadInput(GetCurrentThreadId(), other_, FALSE);
  }
  bool Ok() const { return attached_; }

 private:
  // Declared before attached_ because members are initialised in the order of declaration and the
  // attach call uses this thread number.
  DWORD other_;
  bool attached_;
};

TEST_F(MsnServerTest, TheWebcamGoesToTheActiveConversationElseToTheActiveMainWindow) {
  auto handler = Make(L"StartWebcam");
  SharedInput input(msn_.Window(0));
  ASSERT_TRUE(input.Ok());
  ASSERT_TRUE(msn_.Activate(0));
  EXPECT_EQ(handler->Go(nullptr, nullptr), 1);
  EXPECT_EQ(Commands(0), std::vector<WPARAM>{40279});
  ASSERT_TRUE(msn_.Activate(1));
  EXPECT_EQ(handler->Go(nullptr, nullptr), 1);
  EXPECT_EQ(Commands(1), std::vector<WPARAM>{40279});
  // Asked again after the press on the conversation: one entry means that the main window did not
  // get the second command as well.
  EXPECT_EQ(Commands(0), std::vector<WPARAM>{40279});
}

// Windows Messenger is reached through the same server; its version picks
// the commands, and from 4.7.0.3000 on for every later object too.
TEST_F(MsnServerTest, WindowsMessenger3000AndLaterUsesTheNewerCommands) {
  SharedInput input(msn_.Window(0));
  ASSERT_TRUE(input.Ok());
  ASSERT_TRUE(msn_.Activate(0));
  // A marker file with version 4.7.0.2999 stands for the last version using the older commands.
  // This part must come first, since once version 3000 has been seen the newer commands stay in
  // use for the process.
  Install(L"msmsgs.exe", zephtest::TestDir() + L"zephmarker_v4_7_0_2999.exe");
  {
    orn::HandlerWindowsMessenger older;
    EXPECT_TRUE(older.SetStatus(false));
    EXPECT_TRUE(older.StartWebcam());
  }
  EXPECT_EQ(Commands(0), (std::vector<WPARAM>{40167, 40274}));
  Install(L"msmsgs.exe", zephtest::TestDir() + L"zephmarker_v4_7_0_3000.exe");
  {
    orn::HandlerWindowsMessenger newer;
    EXPECT_TRUE(newer.SetStatus(false));
    EXPECT_TRUE(newer.StartWebcam());
  }
  // With the key removed this object finds no version of its own, yet it sends 41012 and not the
  // older 40166. The earlier finding outlives the object that made it.
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, (std::wstring(kAppPaths) + L"msmsgs.exe").c_str());
  orn::HandlerWindowsMessenger later;
  EXPECT_TRUE(later.SetStatus(true));
  EXPECT_EQ(Commands(0), (std::vector<WPARAM>{40167, 40274, 41013, 41086, 41012}));
}

// ---------------------------------------------------------------------------
// The VoIP handler over the fake client (its server entries recorded in
// its journal), the host's keyboard of model 0x2000053 with a child
// display, and a trigger of that keyboard.

class VoIPTest : public MessengerStatusTest {
 protected:
  using Params = std::vector<std::pair<const wchar_t*, std::wstring>>;
  // The client is connected here, before a test calls Make, because a handler looks at it while
  // loading. "Skype" is the application that calls are made with, and "Skype Call" the name under
  // which its properties are set.
  void SetUp() override {
    MessengerStatusTest::SetUp();
    keyboard_.childDisplay = &display_;
    trigger_.SetContext(&host_, &keyboard_);
    host_.qcmWrapper = &qcm_;
    qcm_.SetApplicationNames(L"Skype", L"Skype Call");
  }
  // Hides the Make of the base class, as Press and Saved below hide theirs: this handler takes its
  // action from VOIPAction. Parameters are set before OnParamsLoaded, which acts on them.
  std::unique_ptr<orn::CHandlerVoIP> Make(const wchar_t* action, const Params& params = {}) {
    auto handler = std::make_unique<orn::CHandlerVoIP>();
    handler->SetContext(&host_, nullptr);
    handler->SetParam(L"VOIPAction", action);
    for (const auto& [name, value] : params) EXPECT_EQ(handler->SetParam(name, value.c_str()), 1) << Narrow(name);
    handler->OnParamsLoaded();
    return handler;
  }
  // The journal of one press and release.
  std::vector<std::wstring> Press(orn::CHandlerVoIP& handler, const wchar_t* argument = L"ButtonState=ButtonDown") {
    // Cleared at the start, so the result holds just the calls of this press. Stop follows Go as
    // the release does, which ends a running long press measurement.
    qcm_.journal.clear();
    EXPECT_EQ(handler.Go(argument, &trigger_), 1);
    handler.Stop(L"ButtonState=ButtonUp", &trigger_, 0);
    return qcm_.journal;
  }
  static std::wstring Saved(orn::CHandlerVoIP& handler, const wchar_t* name) {
    handler.OnParamsSaving();
    return Param(handler, name);
  }

  zephhost::FakeKeyboardDevice keyboard_{0x77, 0x2000053};
  zephhost::FakeDisplayDevice display_{0x78};
  zephhost::FakeTrigger trigger_{&keyboard_};
};

using Journal = std::vector<std::wstring>;

TEST_F(VoIPTest, EachFunctionIsOneCallOfTheClient) {
  // Calling and chatting by contact use the stored client, as in "CallContact bob Skype", but a
  // number is dialled with the active application: "Other" is stored and "Skype" dials. Without
  // the number or contact it needs a function calls nothing, except "Call", which answers or shows
  // the client.
  struct Case {
    const wchar_t* action;
    Params params;
    Journal journal;
  } const cases[] = {
      {L"Call", {}, {L"AnswerOrShow"}},
      {L"call", {{L"CALLTO_ID", L"bob"}, {L"VoIPClient", L"Skype"}}, {L"CallContact bob Skype"}},
      {L"Hangup", {}, {L"HangUp"}},
      {L"CallNumber", {{L"CALL_NUMBER", L"555"}, {L"VoIPClient", L"Other"}}, {L"DialNumber 555 Skype"}},
      {L"CallNumber", {}, {}},
      {L"Dial", {}, {L"ShowActiveApplication"}},
      {L"chat", {{L"CALLTO_ID", L"bob"}, {L"VoIPClient", L"Yahoo"}}, {L"OpenConversation bob Yahoo"}},
      {L"chat", {}, {}},
      {L"Preset", {{L"preset_action", L"Other"}, {L"CALLTO_ID", L"bob"}, {L"CALL_NUMBER", L"5"}}, {}},
      {L"Launch3", {}, {}},
  };
  for (const Case& k : cases) {
    auto handler = Make(k.action, k.params);
    EXPECT_EQ(Press(*handler, L"ButtonState=ButtonShortPress"), k.journal) << Narrow(k.action);
  }
  auto handler = Make(L"CallNumber", {{L"CALL_NUMBER", L"555"}, {L"VoIPClient", L"Other"}});
  // Read before and after a press: dialling replaced the stored "Other" by the application that
  // was used, and the number stayed as it was.
  EXPECT_EQ(Saved(*handler, L"VoIPClient"), L"Other");
  Press(*handler);
  EXPECT_EQ(Saved(*handler, L"VoIPClient"), L"Skype") << "the call changed the application";
  EXPECT_EQ(Param(*handler, L"CALL_NUMBER"), L"555");

  EXPECT_EQ(orn::CHandlerVoIP::ActionCode(L"LAUNCH2"), orn::CHandlerVoIP::kLaunch2);
  EXPECT_EQ(orn::CHandlerVoIP::ActionCode(L"volumeup"), orn::CHandlerVoIP::kVolumeUp);
  EXPECT_EQ(Make(L"EXTHEADSET")->Code(), orn::CHandlerVoIP::kExtHeadset);

  // The journal still holds the calls of the press above and is emptied, so that the final check
  // covers the two presses without a trigger and without a client.
  qcm_.journal.clear();
  auto call = Make(L"Call");
  EXPECT_EQ(call->Go(L"", nullptr), 1) << "without a trigger";
  host_.qcmWrapper = nullptr;
  EXPECT_EQ(call->Go(L"", &trigger_), 1) << "without a client";
  EXPECT_TRUE(qcm_.journal.empty());
}

TEST_F(VoIPTest, PresetDialsAtEveryPressAndAHoldStoresOnlyAPresentConversation) {
  // The long press time is as short as it can be set here. Dialling must not wait for it, and
  // pumping messages afterwards would bring out a long press still pending.
  auto dial = Make(L"Preset", {{L"preset_action", L"dial"}, {L"CALL_NUMBER", L"123"}, {L"LongPressTime", L"1"}});
  EXPECT_EQ(Press(*dial), Journal{L"DialNumber 123 Skype"}) << "at the press, untimed";
  EXPECT_EQ(Press(*dial), Journal{L"DialNumber 123 Skype"});
  zephtest::PumpMessages();
  EXPECT_EQ(qcm_.journal, Journal{L"DialNumber 123 Skype"}) << "no long press came";

  auto preset = Make(L"Preset", {{L"preset_action", L"Call"}, {L"LongPressTime", L"20"}});
  const auto hold = [&] {
    // The long press arrives through the message loop, so the button is held until the client is
    // asked for the conversation's contact and released after that.
    qcm_.journal.clear();
    EXPECT_EQ(preset->Go(L"ButtonState=ButtonDown", &trigger_), 1);
    EXPECT_TRUE(zephtest::PumpUntil([&] { return !qcm_.journal.empty(); }));
    preset->Stop(L"ButtonState=ButtonUp", &trigger_, 0);
    return qcm_.journal;
  };
  EXPECT_EQ(hold(), Journal{L"ConversationContact Skype"});
  EXPECT_TRUE(host_.JournalOf(L"SaveUserSettings").empty()) << "no conversation: nothing stored";
  EXPECT_EQ(Saved(*preset, L"CALLTO_ID"), L"");

  qcm_.conversationContact = L"alice";
  EXPECT_EQ(hold(), Journal{L"ConversationContact Skype"});
  EXPECT_EQ(host_.JournalOf(L"SaveUserSettings").size(), 1u);
  EXPECT_EQ(Saved(*preset, L"CALLTO_ID"), L"alice");
  EXPECT_EQ(Param(*preset, L"VoIPClient"), L"Skype");

  // A time this long cannot run out between press and release, so the press counts as a tap. The
  // number of saves stays at 1, since a tap stores nothing.
  preset->SetParam(L"LongPressTime", L"60000");
  EXPECT_EQ(Press(*preset), Journal{L"CallContact alice Skype"}) << "a tap calls the stored contact";
  EXPECT_EQ(host_.JournalOf(L"SaveUserSettings").size(), 1u);
}

TEST_F(VoIPTest, ExtHeadsetSendsTheMuteStateWhateverTheText) {
  auto handler = Make(L"ExtHeadset");
  qcm_.deviceFlag = VARIANT_TRUE;
  qcm_.deviceValue = -1;
  // Each property is written twice, first 0 and then -1. A true flag leads to the value being
  // read, and a value of -1 to the last two entries. With value 0 the first four remain; with a
  // false flag the value is not read either.
  const Journal all{L"GetDeviceFlag 0",
                    L"GetDeviceValue 0",
                    L"SetApplicationProperty Skype Call 11 VT_I2 0",
                    L"SetApplicationProperty Skype Call 11 VT_I2 -1",
                    L"SetDeviceValue 0 VT_I2 0",
                    L"SetDeviceValue 0 VT_I2 -1"};
  EXPECT_EQ(Press(*handler, L"1"), all);
  EXPECT_EQ(Press(*handler, L""), all);
  qcm_.deviceValue = 0;
  EXPECT_EQ(Press(*handler, L"1"), Journal(all.begin(), all.begin() + 4)) << "the headset flag is off";
  qcm_.deviceFlag = VARIANT_FALSE;
  qcm_.deviceValue = -1;
  EXPECT_EQ(Press(*handler, L"1"), Journal({all[0], all[2], all[3]})) << "entry 42 does not point to 44";
}

// The "Callwell" headset as the fake's default audio device.
class VoIPAudioTest : public VoIPTest {
 protected:
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // The fake server must stand before the endpoint is created, because COM has to find the fake
    // instead of the system's enumerator. The Ready check stops the test otherwise, before a real
    // device's volume could be changed.
    server_ = std::make_unique<zephtest::FakeServer>(zephtest::AudioEndpointsSpec(L"Tarvello Callwell Headset"), log_);
    endpoint_ = std::make_unique<zephtest::TestEndpoint>();
    ASSERT_TRUE(endpoint_->Ready()) << "the fake enumerator is not the one COM creates";
    VoIPTest::SetUp();
    status_ = orn::GetStatusWnd();
    ASSERT_NE(status_, nullptr);
    // The status window is one for the program and may still be visible from an earlier test,
    // which would satisfy Shown without a new message.
    status_->Hide();
  }
  void TearDown() override {
    status_->Hide();
    // Released in the reverse order: the endpoint uses objects that the fake server supplies.
    endpoint_.reset();
    server_.reset();
    VoIPTest::TearDown();
  }
  bool Shown() const { return status_->IsWindowVisible() != FALSE; }
  void Painted() {
    ASSERT_TRUE(Shown());
    // Text, colour and bars are read from the last drawing, so the test waits until no part of the
    // window is waiting to be painted.
    ASSERT_TRUE(zephtest::PumpUntil([&] { return !GetUpdateRect(status_->GetSafeHwnd(), nullptr, FALSE); }));
  }

  zephtest::FakeServerLog log_;
  std::unique_ptr<zephtest::FakeServer> server_;
  std::unique_ptr<zephtest::TestEndpoint> endpoint_;
  orn::CStatusWnd* status_ = nullptr;
};

TEST_F(VoIPAudioTest, MuteTogglesTheMicrophoneAndTellsTheClientOrTheDisplay) {
  // Started from a known state, as the key toggles. The first press mutes, sends indicator 3 and
  // shows red; the second unmutes, sends 4 and shows green, followed by the same four calls as for
  // the external headset.
  endpoint_->SetMute(false);
  qcm_.deviceFlag = VARIANT_TRUE;
  qcm_.deviceValue = -1;
  auto handler = Make(L"Mute");
  EXPECT_EQ(Press(*handler), (Journal{L"GetDeviceFlag 0", L"GetDeviceValue 0", L"SetCallIndicator 3"}));
  EXPECT_TRUE(endpoint_->Muted());
  Painted();
  EXPECT_EQ(status_->DrawnText(), L"Microphone mute");
  EXPECT_EQ(status_->Colour(), RGB(255, 0, 0));
  status_->Hide();

  EXPECT_EQ(Press(*handler), (Journal{L"GetDeviceFlag 0", L"GetDeviceValue 0", L"SetCallIndicator 4",
                                      L"SetApplicationProperty Skype Call 11 VT_I2 0",
                                      L"SetApplicationProperty Skype Call 11 VT_I2 -1", L"SetDeviceValue 0 VT_I2 0",
                                      L"SetDeviceValue 0 VT_I2 -1"}));
  EXPECT_FALSE(endpoint_->Muted());
  Painted();
  EXPECT_EQ(status_->Colour(), RGB(0, 255, 0));
  status_->Hide();

  // Without a client the keyboard's display shows the state.
  host_.qcmWrapper = nullptr;
  // Four presses in all: the third mutes again and the fourth unmutes, so the display receives
  // 4864 and then 4352. The keyboard forbids messages, which keeps the status window hidden but
  // does not stop the display.
  host_.model2000053 = &keyboard_;
  keyboard_.osdAllowed = FALSE;
  Press(*handler);
  EXPECT_TRUE(endpoint_->Muted());
  Press(*handler);
  EXPECT_EQ(display_.displayControls, (std::vector<LONG>{4864, 4352}));
  EXPECT_FALSE(Shown()) << "the device forbids messages";
  host_.model2000053 = nullptr;
}

TEST_F(VoIPAudioTest, TheVolumeMeterHas32BarsForTheWholeRange) {
  auto up = Make(L"VOLUMEUP"), down = Make(L"volumedown");
  // One bar is 65535 / 32, about 2047. From 64000 a step up would give 66047 and is limited to
  // 65535, all 32 bars. From 4094 a step down leaves about 2047, just short of a full bar, so none
  // is drawn.
  endpoint_->SetVolume(64000);
  Press(*up);
  EXPECT_EQ(endpoint_->Volume(), 65535u);
  Painted();
  EXPECT_EQ(status_->FullBars(), 32);
  EXPECT_EQ(status_->DrawnText(), L"Headset volume");

  endpoint_->SetVolume(4094);
  Press(*down);
  EXPECT_NEAR(static_cast<double>(endpoint_->Volume()), 2047.0, 2.0);
  Painted();
  EXPECT_EQ(status_->FullBars(), 0);

  status_->Hide();
  keyboard_.osdAllowed = FALSE;
  Press(*down);
  EXPECT_FALSE(Shown());
  EXPECT_TRUE(qcm_.journal.empty()) << "the volume keys do not ask the client";
}

// ---------------------------------------------------------------------------
// "Launch": the programs of "externalapps.xml" (installations as registry
// values pointing at marker copies).
constexpr wchar_t kVoIPKey[] = L"SOFTWARE\\ZephVoIPTest";

// Launching reads the program list while the handler is loaded, so the tests write the XML file
// before they call MakeLaunch.
class VoIPProgramTest : public VoIPTest {
 protected:
  void SetUp() override {
    VoIPTest::SetUp();
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kVoIPKey);
  }
  std::unique_ptr<orn::CHandlerVoIP> MakeLaunch(Params params) {
    // The defaults go to the front and the caller's parameters are set after them, so a caller can
    // replace one, as the test with the help file "..\x" does.
    params.insert(params.begin(), {{L"VOIP_MAIN_XML_TAG", L"VoIPApps"}, {L"VOIP_APP_TAG_NAME", L"VoIPApp"},
                                   {L"VOIPHelpFile", L"voip"}, {L"VOIPHelpURL", L"start"}});
    return Make(L"Launch", params);
  }
  // An entry whose installation is value "Loc" of kVoIPKey\key.
  std::string Installed(const char* name, const char* key, const std::wstring& value) {
    // Name and registry key are separate here, so that two entries can share a name and still have
    // their own installation and text.
    SetDefault(HKEY_LOCAL_MACHINE, std::wstring(kVoIPKey) + L"\\" + zephtest::Widen(key), L"Loc", value);
    return std::string("<VoIPApp Name=\"") + name + "\" LookIn=\"REGISTRY_LOCAL_MACHINE\" path=\"" +
           Narrow(kVoIPKey) + "\\" + key + "\" key=\"Loc\" HELP_STRING=\"Text " + key + "\"/>";
  }
  std::wstring Launched(orn::CHandlerVoIP& handler) {
    zephtest::MarkerRun marker;
    EXPECT_EQ(handler.Go(L"", &trigger_), 1);
    if (!marker.Wait(3000)) return L"<nothing started>";
    return marker.GetW("cmdline");
  }

  zephtest::RegKeyTreeGuard guard_{HKEY_LOCAL_MACHINE, kVoIPKey};
};

TEST_F(VoIPProgramTest, WithoutSupportedAppsOnlyTheHelpPage) {
  const std::wstring phone = Program(L"phone\\phone.exe");
  WriteApps(Installed("Phone", "Phone", phone), "VoIPApps");
  // The program is installed, but a program must also be named in SupportedApps to be offered.
  // Without that list the press opens the help page, and the panel is created with no items.
  auto handler = MakeLaunch({});
  EXPECT_EQ(handler->Go(L"", &trigger_), 1);
  EXPECT_EQ(g_help, Journal{folder_.Path() + L"voip.chm ::/html/start.htm"});
  PanelOwner& owner = SharedOwner();
  ASSERT_GT(handler->CreateConfigWindow(&owner, 0, 0), 0);
  EXPECT_EQ(handler->ShownPanel(), &handler->Programs());
  EXPECT_TRUE(Items(GetDlgItem(handler->Programs().GetSafeHwnd(), orn::CHandlerVOIPDlg::IDC_PROGRAMS)).empty());

  g_help.clear();
  auto allowed = MakeLaunch({{L"SupportedApps", L"Phone"}});
  EXPECT_EQ(_wcsicmp(Launched(*allowed).c_str(), (L"\"" + phone + L"\"").c_str()), 0);
  EXPECT_TRUE(g_help.empty());

  // The help names are base names.
  auto climbing = MakeLaunch({{L"VOIPHelpFile", L"..\\x"}});
  EXPECT_EQ(climbing->Go(L"", &trigger_), 1);
  EXPECT_TRUE(g_help.empty());
}

TEST_F(VoIPProgramTest, ARegisteredValueIsTakenWholeWhenItNamesAFileAndSplitOtherwise) {
  const std::wstring spaced = Program(L"Zeph Phone\\phone.exe"), plain = Program(L"plain\\phone.exe");
  std::ofstream((folder_.Path() + L"Zeph").c_str()) << "a file named like the first word";
  // The first value is an unquoted path with a blank that names an existing file and is used
  // whole. The second is no file name as it stands, so it is split into the program and "/call
  // me".
  WriteApps(Installed("Spaced", "Spaced", spaced) + Installed("Args", "Args", L"\"" + plain + L"\" /call me"),
            "VoIPApps");
  auto whole = MakeLaunch({{L"SupportedApps", L"Spaced,Args"}});
  const std::wstring line = Launched(*whole);
  EXPECT_NE(line.find(L"Zeph Phone\\phone.exe"), std::wstring::npos) << Narrow(line);
  EXPECT_EQ(Arguments(line), L"");
  auto split = MakeLaunch({{L"SupportedApps", L"Spaced,Args"}, {L"VoIPClient", L"args"}});
  EXPECT_EQ(Arguments(Launched(*split)), L"/call me");
}

TEST_F(VoIPProgramTest, AolOpensTheAimSchemeAndTheLaterOfTwoNamesIsSelected) {
  zephtest::MarkerUrlScheme aim(L"aim");
  ASSERT_TRUE(aim.Ok());
  const std::wstring one = Program(L"one\\phone.exe"), two = Program(L"two\\phone.exe"),
                     aol = Program(L"aol\\aim.exe");
  WriteApps(Installed("Phone", "One", one) + Installed("Phone", "Two", two) + Installed("AOL", "Aol", aol) +
                "<VoIPApp Name=\"Gone\" LookIn=\"FILE\" path=\"C:\\nowhere\\g.exe\" key=\"\"/>",
            "VoIPApps");
  auto handler = MakeLaunch({{L"SupportedApps", L"Phone, AOL,Gone"}, {L"VoIPClient", L"aol"}});
  // The entry called AOL is opened through the "aim" URL scheme, even though its own program is
  // installed. The two checks tell the ways apart: the line has "aim:" and no "aim.exe".
  const std::wstring line = Launched(*handler);
  EXPECT_NE(line.find(L"aim:"), std::wstring::npos) << Narrow(line);
  EXPECT_EQ(line.find(L"aim.exe"), std::wstring::npos) << "not through its program: " << Narrow(line);

  auto phone = MakeLaunch({{L"SupportedApps", L"Phone,AOL"}, {L"VoIPClient", L"phone"}});
  EXPECT_EQ(_wcsicmp(Launched(*phone).c_str(), (L"\"" + one + L"\"").c_str()), 0) << "the first is chosen";
  PanelOwner& owner = SharedOwner();
  ASSERT_GT(phone->CreateConfigWindow(&owner, 0, 0), 0);
  HWND list = GetDlgItem(phone->Programs().GetSafeHwnd(), orn::CHandlerVOIPDlg::IDC_PROGRAMS);
  EXPECT_EQ(Items(list), (Journal{L"Text One", L"Text Two", L"Text Aol"}));
  // The press takes the first of the two entries named Phone, whereas filling the list moves the
  // selection on to the later one. Tests and callers must not infer the started program from the
  // selection.
  EXPECT_EQ(Selected(list), L"Text Two") << "the later of the two";
  Choose(phone->Programs().GetSafeHwnd(), orn::CHandlerVOIPDlg::IDC_PROGRAMS, 2);
  EXPECT_EQ(Param(*phone, L"VoIPClient"), L"AOL");
  EXPECT_EQ(phone->m_application, Str(L"AOL"));
  EXPECT_EQ(phone->DestroyConfigWindow(), 1);
  EXPECT_EQ(phone->ShownPanel(), nullptr);

  // A chosen entry that no longer resolves: the help page, not another.
  auto moved = MakeLaunch({{L"SupportedApps", L"Phone,AOL"}, {L"DefClient", L"x,AOL"}});
  // The choice is made at loading: x is unknown, so the second preference applies. When its key is
  // then deleted, the press opens the help page and does not fall back to the installed Phone.
  EXPECT_EQ(moved->Programs().m_chosen.Name, Str(L"AOL"));
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, (std::wstring(kVoIPKey) + L"\\Aol").c_str());
  EXPECT_EQ(moved->Go(L"", &trigger_), 1);
  EXPECT_EQ(g_help.size(), 1u);
}

TEST_F(VoIPTest, TheNumberAndPresetPanelsEditTheNumberAndThePresetAction) {
  PanelOwner& owner = SharedOwner();
  EXPECT_EQ(Make(L"Call")->CreateConfigWindow(&owner, 0, 0), 0) << "no panel for calls";
  EXPECT_EQ(Make(L"CallNumber", {{L"ShowUIDlg", L"0"}})->CreateConfigWindow(&owner, 0, 0), 0);

  auto number = Make(L"CallNumber", {{L"CALL_NUMBER", L"555"}});
  ASSERT_GT(number->CreateConfigWindow(&owner, 0, 0), 0);
  HWND panel = number->ShownPanel()->GetSafeHwnd();
  EXPECT_EQ(zephtest::WindowText(GetDlgItem(panel, orn::CHandlerVOIPDialNoDlg::IDC_NUMBER)), L"555");
  SetDlgItemTextW(panel, orn::CHandlerVOIPDialNoDlg::IDC_NUMBER, L"0123");
  // The panel is still open and the text was put straight into the control, so saving has to fetch
  // it from there.
  EXPECT_EQ(Saved(*number, L"CALL_NUMBER"), L"0123");
  number->DestroyConfigWindow();

  auto preset = Make(L"Preset", {{L"CALL_NUMBER", L"42"}, {L"preset_action", L"dial"}});
  ASSERT_GT(preset->CreateConfigWindow(&owner, 0, 0), 0);
  panel = preset->ShownPanel()->GetSafeHwnd();
  HWND list = GetDlgItem(panel, orn::CHandlerVOIPContactDlg::IDC_CHOICE);
  HWND edit = GetDlgItem(panel, orn::CHandlerVOIPContactDlg::IDC_NUMBER);
  HWND description = GetDlgItem(panel, orn::CHandlerVOIPContactDlg::IDC_DESCRIPTION);
  EXPECT_EQ(Items(list), (Journal{L"Call the stored contact", L"Call a number"}));
  EXPECT_EQ(Selected(list), L"Call a number");
  EXPECT_TRUE(IsWindowVisible(edit));
  EXPECT_EQ(zephtest::WindowText(edit), L"42");
  EXPECT_EQ(zephtest::WindowText(description), L"A tap calls this number:");
  // Opening the panel writes the action back in its own spelling: "dial" was given and "Dial" is
  // stored.
  EXPECT_EQ(Param(*preset, L"preset_action"), L"Dial");
  Choose(panel, orn::CHandlerVOIPContactDlg::IDC_CHOICE, 0);
  EXPECT_FALSE(IsWindowVisible(edit));
  EXPECT_EQ(Param(*preset, L"preset_action"), L"Call");
  EXPECT_NE(zephtest::WindowText(description).find(L"Hold the button"), std::wstring::npos);
  Choose(panel, orn::CHandlerVOIPContactDlg::IDC_CHOICE, 1);
  SetWindowTextW(edit, L"77");
  EXPECT_EQ(Saved(*preset, L"CALL_NUMBER"), L"77");
  preset->DestroyConfigWindow();

  // Without a stored action the panel selects nothing and must not store a default, or opening it
  // would already change the button.
  auto unset = Make(L"Preset");
  ASSERT_GT(unset->CreateConfigWindow(&owner, 0, 0), 0);
  EXPECT_EQ(Selected(GetDlgItem(unset->ShownPanel()->GetSafeHwnd(), orn::CHandlerVOIPContactDlg::IDC_CHOICE)), L"<none>");
  EXPECT_EQ(Param(*unset, L"preset_action"), L"") << "no selection, nothing applied";
}

// "Launch2": the applications the client reports.
TEST_F(VoIPTest, Launch2OffersExactNamesAndThePanelSelectsByPrefix) {
  qcm_.states = {{L"Skype", orn::qcm::kRunning},
                 {L"AIM Triton", orn::qcm::kExited},
                 {L"Sky", orn::qcm::kSuccess},
                 {L"Yahoo! Messenger", orn::qcm::kUninstalled}};
  auto handler = Make(L"LAUNCH2", {{L"SupportedApps", L"Skype, Sky,Yahoo! Messenger,AIM Triton"},
                                    {L"VoIPClient", L"skype"},
                                    {L"DefClient", L"Yahoo! Messenger,Sky"}});
  // The offered names follow the order of SupportedApps. Running, exited and successful states
  // count as present; the uninstalled Yahoo drops out.
  EXPECT_EQ(handler->Applications().m_offered, (std::vector<Str>{L"Skype", L"Sky", L"AIM Triton"}));
  // "skype" differs from "Skype" in case and is passed over, the first default is not offered, and
  // so the second, "Sky", is taken. Loading also tells the client which application is active.
  EXPECT_EQ(handler->m_application, Str(L"Sky")) << "a name of another case is not offered";
  EXPECT_EQ(Str(qcm_.m_activeApplication), Str(L"Sky"));
  EXPECT_EQ(Press(*handler), Journal{L"ShowApplication Sky"});

  // The panel finds the name as a prefix, from the second item on.
  auto panel = Make(L"Launch2", {{L"SupportedApps", L"AIM Triton,Skype,Sky"}, {L"VoIPClient", L"Sky"}});
  PanelOwner& owner = SharedOwner();
  ASSERT_GT(panel->CreateConfigWindow(&owner, 0, 0), 0);
  EXPECT_EQ(panel->ShownPanel(), &panel->Applications());
  EXPECT_EQ(panel->GetConfigWindow(), &panel->Applications());
  HWND list = GetDlgItem(panel->Applications().GetSafeHwnd(), orn::CHandlerVOIPDlg2::IDC_PROGRAMS);
  EXPECT_EQ(Items(list), (Journal{L"AIM Triton", L"Skype", L"Sky"}));
  EXPECT_EQ(Selected(list), L"Skype");
  EXPECT_EQ(panel->m_application, Str(L"Sky")) << "until a choice";
  Choose(panel->Applications().GetSafeHwnd(), orn::CHandlerVOIPDlg2::IDC_PROGRAMS, 0);
  EXPECT_EQ(panel->m_application, Str(L"AIM Triton"));
  EXPECT_EQ(Str(qcm_.m_activeApplication), Str(L"AIM Triton"));
  EXPECT_EQ(Saved(*panel, L"VoIPClient"), L"AIM Triton");
  panel->DestroyConfigWindow();

  // Without the server interfaces "Launch2" calls; without an offered
  // application it fails.
  qcm_.states.clear();
  auto none = Make(L"Launch2");
  // Here Go returns 0, unlike the other presses in this fixture that find nothing to do: no
  // application is offered, so the launch fails.
  EXPECT_EQ(none->Go(L"", &trigger_), 0);
  EXPECT_EQ(none->m_application, Str(L""));
  // The handler made at the start still has its application, but the interface for showing it is
  // gone, so the same press now answers a call or shows the client.
  qcm_.DropServers();
  EXPECT_EQ(Press(*handler), Journal{L"AnswerOrShow"});
}

}  // namespace
