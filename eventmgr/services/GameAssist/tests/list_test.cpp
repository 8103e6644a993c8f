// The game list through GameAssist's exports: loading both lists, adding and
// removing with the user file written, observers, and deciding whether real
// processes are games, with the activation cache in between.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "GameAssist.h"
#include "GameTestSupport.h"
#include "GuiApp.h"

using gametest::GameFolders;
using gametest::ListXml;
using zephtest::ReadFileBytes;

namespace {

constexpr wchar_t kEngine[] = L"zephgameengine.dll";

GameModuleList Modules(std::initializer_list<const wchar_t*> names) {
  GameModuleList list;
  for (const wchar_t* n : names) list.push_back(n);
  return list;
}

std::vector<std::wstring> Names(const CGameList& list) {
  std::vector<std::wstring> names;
  for (const CGameDefinition& game : list.m_Definitions) names.push_back(game.Name().c_str());
  return names;
}

class RecordingObserver : public CObserver {
 public:
  RecordingObserver(std::vector<std::pair<int, CSubject*>>& log, int id) : log_(log), id_(id) {}
  void Update(CSubject* subject) override { log_.push_back({id_, subject}); }

 private:
  std::vector<std::pair<int, CSubject*>>& log_;
  int id_;
};

// The helper in its host role: a window; it loads the game library on request.
class LibraryHost {
 public:
  bool Start() {
    const std::wstring program = gametest::HelperPath();
    if (!child_.Start(program, L"\"" + program + L"\" host " + kEngine)) return false;
    return zephtest::WaitFor([&] {
      window_ = FindWindowW(L"ZephGameHost", nullptr);
      DWORD pid = 0;
      if (window_) GetWindowThreadProcessId(window_, &pid);
      return pid == child_.Pid();
    });
  }
  bool LoadEngine() const { return SendMessageW(window_, gametest::kHelperLoadLibrary, 0, 0) == 1; }
  DWORD Pid() const { return child_.Pid(); }

 private:
  zephtest::ChildProcess child_;
  HWND window_ = nullptr;
};

class GameListTest : public ::testing::Test {
 protected:
  GameFolders folders_;
};

TEST_F(GameListTest, LoadsUserGamesAheadOfDefaultOnesAndWritesBackTheUserFile) {
  const std::string user = ListXml({{"A", {"M1.EXE", "M2.EXE"}}, {"B", {"M1B.EXE", "M2B.EXE"}}});
  ASSERT_TRUE(folders_.WriteUserFile(user));
  ASSERT_TRUE(zephtest::WriteFileBytes(folders_.DefaultFile(), ListXml({{"A", {"M1.EXE"}}, {"Shipped", {"s.exe"}}})));
  {
    CGameList list;
    list.Initialize();
    ASSERT_EQ(Names(list), (std::vector<std::wstring>{L"B", L"A", L"Shipped", L"A"}));
    EXPECT_EQ(list.m_Definitions[0].ModuleNames(), Modules({L"M2B.EXE", L"M1B.EXE"}));
    EXPECT_EQ(list.m_Definitions[1].ModuleNames(), Modules({L"M2.EXE", L"M1.EXE"}));
    EXPECT_EQ(list.m_Definitions[2].ModuleNames(), Modules({L"S.EXE"}));
    EXPECT_EQ(list.m_Definitions[1].IsUserDefined(), 1);
    EXPECT_EQ(list.m_Definitions[3].IsUserDefined(), 0);
    ASSERT_TRUE(DeleteFileW(folders_.UserFile().c_str()));
  }
  // The destructor wrote the user's games back in file order, and only them.
  EXPECT_EQ(ReadFileBytes(folders_.UserFile()), user);
}

TEST_F(GameListTest, TheUserFileIsWrittenAtTheEndOnlyWhenItWasReadOrMissing) {
  const std::string truncated = ListXml({{"A", {"M1.EXE"}}}).substr(0, 60);
  const std::string foreign = "<GameList><Game Name='A'><ModuleName ModuleName='m1.exe'/></Game></GameList>";
  const struct {
    const char* what;
    bool exists;
    std::string bytes;
    bool initialize;
    size_t loaded;
    std::string after;
  } cases[] = {
      {"truncated", true, truncated, true, 0, truncated},
      {"never initialised", true, foreign, false, 0, foreign},
      {"missing", false, "", true, 0, ListXml({})},
      {"read", true, foreign, true, 1, ListXml({{"A", {"M1.EXE"}}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DeleteFileW(folders_.UserFile().c_str());
    if (c.exists) {
      ASSERT_TRUE(folders_.WriteUserFile(c.bytes));
    }
    {
      CGameList list;
      if (c.initialize) list.Initialize();
      EXPECT_EQ(list.m_Definitions.size(), c.loaded);
    }
    EXPECT_EQ(ReadFileBytes(folders_.UserFile()), c.after);
  }
}

TEST_F(GameListTest, AddingAndRemovingWriteTheUserFileOnlyWhenItWasReadOrMissing) {
  const std::string truncated = ListXml({{"A", {"M1.EXE"}}}).substr(0, 60);
  const std::string foreign = "<GameList><Game Name='A'><ModuleName ModuleName='m1.exe'/></Game></GameList>";
  const struct {
    const char* what;
    bool exists;
    std::string bytes;
    bool initialize;
    std::string added;    // the file after one game is added
    std::string removed;  // and after it is removed again
  } cases[] = {
      {"truncated", true, truncated, true, truncated, truncated},
      {"never initialised", true, foreign, false, foreign, foreign},
      {"missing", false, "", true, ListXml({{"New", {"New"}}}), ListXml({})},
      {"read", true, foreign, true, ListXml({{"A", {"M1.EXE"}}, {"New", {"New"}}}), ListXml({{"A", {"M1.EXE"}}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DeleteFileW(folders_.UserFile().c_str());
    if (c.exists) {
      ASSERT_TRUE(folders_.WriteUserFile(c.bytes));
    }
    CGameList list;
    if (c.initialize) list.Initialize();
    list.AddGameDefinition(L"New", 1);
    ASSERT_EQ(Names(list).front(), L"New");
    EXPECT_EQ(ReadFileBytes(folders_.UserFile()), c.added);
    list.RemoveGameDefinition(0);
    EXPECT_EQ(ReadFileBytes(folders_.UserFile()), c.removed);
  }
}

TEST_F(GameListTest, AddingSkipsAFirstModuleAlreadyListedAndNotifiesAlways) {
  CGameList list;
  list.Initialize();  // no user file yet
  std::vector<std::pair<int, CSubject*>> log;
  RecordingObserver first(log, 1), second(log, 2);
  list.Attach(&first);
  list.Attach(&second);

  list.AddGameDefinition(L"Race", Modules({L"RACE.EXE", L"ENGINE.DLL"}), 1);
  list.AddGameDefinition(L"Nameless", Modules({}), 1);  // a definition with no first module
  list.AddGameDefinition(L"race again", Modules({L"race.exe"}), 1);
  list.AddGameDefinition(L"Shares a later module", Modules({L"OTHER.EXE", L"RACE.EXE"}), 1);
  list.AddGameDefinition(L"ENGINE.DLL", 0);  // only a later module of Race
  EXPECT_EQ(Names(list), (std::vector<std::wstring>{L"ENGINE.DLL", L"Shares a later module", L"Nameless", L"Race"}));
  EXPECT_EQ(list.m_Definitions[0].ModuleNames(), Modules({L"ENGINE.DLL"}));
  EXPECT_EQ(list.m_Definitions[0].IsUserDefined(), 0);
  // Every call notified both observers, in attach order, with the list.
  ASSERT_EQ(log.size(), 10u);
  for (size_t i = 0; i < log.size(); ++i) {
    EXPECT_EQ(log[i].first, i % 2 ? 2 : 1);
    EXPECT_EQ(log[i].second, static_cast<CSubject*>(&list));
  }
  // Each insertion wrote the user's games (the default one left out), in
  // the reverse of memory's order, as a loaded file would come back.
  EXPECT_EQ(ReadFileBytes(folders_.UserFile()),
            ListXml({{"Race", {"ENGINE.DLL", "RACE.EXE"}}, {"Nameless", {}}, {"Shares a later module",
                                                                              {"RACE.EXE", "OTHER.EXE"}}}));
  list.Detach(&first);
  list.Detach(&second);
}

TEST_F(GameListTest, RemovingOutsideTheListChangesNothing) {
  CGameList list;
  list.Initialize();
  list.AddGameDefinition(L"A", 1);
  list.AddGameDefinition(L"B", 1);
  list.AddGameDefinition(L"C", 1);
  std::vector<std::pair<int, CSubject*>> log;
  RecordingObserver observer(log, 1);
  list.Attach(&observer);
  const std::string before = ReadFileBytes(folders_.UserFile());
  ASSERT_FALSE(before.empty());
  for (int index : {-1, 3, 1000}) {
    SCOPED_TRACE(index);
    EXPECT_NO_THROW(list.RemoveGameDefinition(index));
    EXPECT_EQ(Names(list), (std::vector<std::wstring>{L"C", L"B", L"A"}));
  }
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(ReadFileBytes(folders_.UserFile()), before);

  list.RemoveGameDefinition(1);
  EXPECT_EQ(Names(list), (std::vector<std::wstring>{L"C", L"A"}));
  EXPECT_EQ(log.size(), 1u);
  EXPECT_EQ(ReadFileBytes(folders_.UserFile()), ListXml({{"A", {"A"}}, {"C", {"C"}}}));
  list.Detach(&observer);
}

TEST_F(GameListTest, ModuleListStartsWithTheUpperCaseProgramName) {
  CGameList list;
  GameModuleList modules;
  CStdStr<wchar_t> name;
  ASSERT_EQ(list.GetModuleList(GetCurrentProcessId(), modules, name), 1);
  EXPECT_EQ(name, L"GAMEASSIST_LIST_TEST.EXE");
  ASSERT_FALSE(modules.empty());
  EXPECT_EQ(modules.front(), name);
  EXPECT_NE(std::find_if(modules.begin(), modules.end(),
                         [](const CStdStr<wchar_t>& m) { return _wcsicmp(m.c_str(), L"GameAssist.dll") == 0; }),
            modules.end());
  // A process that is not there: its empty name only.
  ASSERT_EQ(list.GetModuleList(0x7FFFFFF0, modules, name), 1);
  EXPECT_TRUE(name.empty());
  EXPECT_EQ(modules, Modules({L""}));
}

TEST_F(GameListTest, ALibraryLoadedAfterTheFirstActivationCountsOnlyOnceTheRecordIsGone) {
  CGameList list;
  list.AddGameDefinition(L"Engine game", Modules({L"ZEPHGAMEENGINE.DLL"}), 1);
  LibraryHost host;
  ASSERT_TRUE(host.Start());

  CProcessInformation record;
  EXPECT_EQ(list.ProcessActivation(host.Pid(), record), 0);
  EXPECT_EQ(record.m_processId, host.Pid());
  EXPECT_EQ(record.m_name, L"GAMEASSIST_HELPER.EXE");

  ASSERT_TRUE(host.LoadEngine());
  GameModuleList modules;
  CStdStr<wchar_t> name;
  ASSERT_TRUE(zephtest::WaitFor([&] {
    list.GetModuleList(host.Pid(), modules, name);
    return std::count(modules.begin(), modules.end(), CStdStr<wchar_t>(kEngine)) == 1;
  }));
  // The record is kept: the cached answer, not the process, decides.
  CProcessInformation again;
  EXPECT_EQ(list.ProcessActivation(host.Pid(), again), 0);
  EXPECT_EQ(again.m_name, L"GAMEASSIST_HELPER.EXE");

  // 31 other processes fill the cache to 32 records; the 32nd other one
  // (the 33rd distinct process) drops the oldest, the helper's.
  const DWORD absent = 0x7FFF0000;
  for (DWORD i = 0; i < 31; ++i) {
    CProcessInformation other;
    EXPECT_EQ(list.ProcessActivation(absent + 4 * i, other), 0);
    EXPECT_TRUE(other.m_name.empty());
  }
  EXPECT_EQ(list.ProcessActivation(host.Pid(), again), 0);
  CProcessInformation thirtySecond;
  list.ProcessActivation(absent + 4 * 31, thirtySecond);
  EXPECT_EQ(list.ProcessActivation(host.Pid(), again), 1);
  EXPECT_EQ(again.m_name, L"Engine game");
  EXPECT_EQ(again.m_isGame, 1);

  // Any process that loaded the library is the game: this one too.
  ASSERT_NE(LoadLibraryW(kEngine), nullptr);
  EXPECT_EQ(list.ProcessActivation(GetCurrentProcessId(), record), 1);
  FreeLibrary(GetModuleHandleW(kEngine));
}

TEST_F(GameListTest, AddingOrRemovingEmptiesTheCacheAndTheNewestDefinitionWins) {
  CGameList list;
  LibraryHost host;
  ASSERT_TRUE(host.Start());
  CProcessInformation record;
  EXPECT_EQ(list.ProcessActivation(host.Pid(), record), 0);
  list.AddGameDefinition(L"By program", Modules({L"gameassist_helper.exe"}), 1);
  EXPECT_EQ(list.ProcessActivation(host.Pid(), record), 1);
  EXPECT_EQ(record.m_name, L"By program");

  ASSERT_TRUE(host.LoadEngine());
  ASSERT_TRUE(zephtest::WaitFor([&] {
    GameModuleList modules;
    CStdStr<wchar_t> name;
    list.GetModuleList(host.Pid(), modules, name);
    return std::count(modules.begin(), modules.end(), CStdStr<wchar_t>(kEngine)) == 1;
  }));
  list.AddGameDefinition(L"By library", Modules({L"ZEPHGAMEENGINE.DLL"}), 1);
  EXPECT_EQ(list.ProcessActivation(host.Pid(), record), 1);
  EXPECT_EQ(record.m_name, L"By library");  // first in the scan

  list.RemoveGameDefinition(0);
  list.RemoveGameDefinition(0);
  CProcessInformation none;
  EXPECT_EQ(list.ProcessActivation(host.Pid(), none), 0);
  EXPECT_EQ(none.m_name, L"GAMEASSIST_HELPER.EXE");
}

TEST_F(GameListTest, ProcessZeroIsTheSidebarOnlyUntilTheSidebarIsSeen) {
  CGameList list;
  EXPECT_TRUE(list.IsSideBar(0));
  EXPECT_FALSE(list.IsSideBar(GetCurrentProcessId()));
  zephtest::GuiApp sidebar;
  ASSERT_TRUE(sidebar.Start(L"sidebar.exe"));
  EXPECT_TRUE(list.IsSideBar(sidebar.Pid()));
  EXPECT_FALSE(list.IsSideBar(0));
  EXPECT_TRUE(list.IsSideBar(sidebar.Pid()));
}

}  // namespace
