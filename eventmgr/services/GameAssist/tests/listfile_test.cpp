// The game list files: order kept across a load and a save, the file form
// written exactly, and files that add nothing.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GameListFile.h"
#include "TestSupport.h"

using gameassist::ListFileState;
using gameassist::ReadGameListFile;
using gameassist::WriteUserGameListFile;
using zephtest::ReadFileBytes;

namespace {

GameModuleList Modules(std::initializer_list<const wchar_t*> names) {
  GameModuleList list;
  for (const wchar_t* n : names) list.push_back(n);
  return list;
}

const char kUserList[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "<Source>\r\n"
    "  <GameList>\r\n"
    "    <Game Name=\"A &amp; Co\">\r\n"
    "      <ModuleName ModuleName=\"M1.EXE\"/>\r\n"
    "      <ModuleName ModuleName=\"M2.DLL\"/>\r\n"
    "    </Game>\r\n"
    "    <Game Name=\"B\">\r\n"
    "      <ModuleName ModuleName=\"M1B.EXE\"/>\r\n"
    "      <ModuleName ModuleName=\"M2B.EXE\"/>\r\n"
    "    </Game>\r\n"
    "  </GameList>\r\n"
    "</Source>\r\n";

class GameListFileTest : public ::testing::Test {
 protected:
  std::wstring Path(const wchar_t* name) const { return dir_.Path() + name; }
  zephtest::TempDir dir_;
};

TEST_F(GameListFileTest, LoadReversesAndSaveRestoresTheFileOrder) {
  ASSERT_TRUE(zephtest::WriteFileBytes(Path(L"gamelist.xml"), kUserList));
  std::vector<CGameDefinition> definitions(1);  // a default game already there
  definitions[0].SetName(L"Default");
  definitions[0].ModuleNames().push_back(L"D.EXE");
  ASSERT_EQ(ReadGameListFile(Path(L"gamelist.xml").c_str(), 1, definitions), ListFileState::Read);
  ASSERT_EQ(definitions.size(), 3u);
  EXPECT_EQ(definitions[0].Name(), L"B");
  EXPECT_EQ(definitions[0].ModuleNames(), Modules({L"M2B.EXE", L"M1B.EXE"}));
  EXPECT_EQ(definitions[1].Name(), L"A & Co");
  EXPECT_EQ(definitions[1].ModuleNames(), Modules({L"M2.DLL", L"M1.EXE"}));
  EXPECT_EQ(definitions[1].IsUserDefined(), 1);
  EXPECT_EQ(definitions[2].Name(), L"Default");

  // The default game is not written; the user's come back byte for byte.
  ASSERT_TRUE(WriteUserGameListFile(Path(L"out.xml").c_str(), definitions));
  EXPECT_EQ(ReadFileBytes(Path(L"out.xml")), kUserList);
}

TEST_F(GameListFileTest, ReadsTheListWithoutWrapperAndSkipsIncompleteEntries) {
  ASSERT_TRUE(zephtest::WriteFileBytes(Path(L"game.xml"),
             "<GameList>"
             "<Game><ModuleName ModuleName='nameless.exe'/></Game>"
             "<Game Name='Race Pro'><ModuleName ModuleName='race.exe'/><ModuleName/>"
             "<ModuleName ModuleName='engine.dll'/><Other ModuleName='x.exe'/></Game>"
             "<Game Name='Empty'/>"
             "</GameList>"));
  std::vector<CGameDefinition> definitions;
  ASSERT_EQ(ReadGameListFile(Path(L"game.xml").c_str(), 0, definitions), ListFileState::Read);
  ASSERT_EQ(definitions.size(), 2u);
  EXPECT_EQ(definitions[0].Name(), L"Empty");
  EXPECT_TRUE(definitions[0].ModuleNames().empty());
  EXPECT_EQ(definitions[0].Match(Modules({L"Empty"})), 0);
  EXPECT_EQ(definitions[1].Name(), L"Race Pro");  // display name kept as written
  EXPECT_EQ(definitions[1].ModuleNames(), Modules({L"ENGINE.DLL", L"RACE.EXE"}));
  EXPECT_EQ(definitions[1].IsUserDefined(), 0);
}

TEST_F(GameListFileTest, FilesThatAddNothing) {
  ASSERT_TRUE(zephtest::WriteFileBytes(Path(L"truncated.xml"), std::string(kUserList, sizeof kUserList / 2)));
  ASSERT_TRUE(zephtest::WriteFileBytes(Path(L"nolist.xml"), "<Source><Games/></Source>"));
  ASSERT_TRUE(zephtest::WriteFileBytes(Path(L"nested.xml"), "<Other><GameList><Game Name='X'/></GameList></Other>"));
  const struct { const wchar_t* file; ListFileState state; } cases[] = {
      {L"truncated.xml", ListFileState::Unreadable},
      {L"missing.xml", ListFileState::Missing},
      {L"nofolder\\missing.xml", ListFileState::Missing},
      {L"nolist.xml", ListFileState::Read},
      {L"nested.xml", ListFileState::Read},  // the list is looked for only at the top
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(zephtest::Narrow(c.file));
    std::vector<CGameDefinition> definitions;
    EXPECT_EQ(ReadGameListFile(Path(c.file).c_str(), 1, definitions), c.state);
    EXPECT_TRUE(definitions.empty());
  }
  std::vector<CGameDefinition> definitions;
  EXPECT_EQ(ReadGameListFile(L"", 1, definitions), ListFileState::Unreadable);
  EXPECT_EQ(ReadFileBytes(Path(L"truncated.xml")), std::string(kUserList, sizeof kUserList / 2));
}

TEST_F(GameListFileTest, NoUserGamesWritesAnEmptyList) {
  std::vector<CGameDefinition> definitions(2);  // default games only
  ASSERT_TRUE(WriteUserGameListFile(Path(L"gamelist.xml").c_str(), definitions));
  EXPECT_EQ(ReadFileBytes(Path(L"gamelist.xml")),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Source>\r\n  <GameList/>\r\n</Source>\r\n");
  EXPECT_FALSE(WriteUserGameListFile(L"", definitions));
  EXPECT_FALSE(WriteUserGameListFile(Path(L"nofolder\\gamelist.xml").c_str(), definitions));
}

}  // namespace
