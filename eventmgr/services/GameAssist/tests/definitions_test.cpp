// Game definitions through GameAssist.dll: matching a process's modules,
// and copies that carry the whole definition.
#include <windows.h>

#include <gtest/gtest.h>

#include "GameAssist.h"

namespace {

CGameDefinition Game(const wchar_t* name, std::initializer_list<const wchar_t*> modules, int user) {
  CGameDefinition game;
  game.SetName(name);
  for (const wchar_t* m : modules) game.ModuleNames().push_back(m);
  game.SetAsUserDefined(user);
  return game;
}

GameModuleList Modules(std::initializer_list<const wchar_t*> names) {
  GameModuleList list;
  for (const wchar_t* n : names) list.push_back(n);
  return list;
}

TEST(GameDefinitionTest, StartsEmpty) {
  CGameDefinition game;
  EXPECT_EQ(game.IsUserDefined(), 0);
  EXPECT_TRUE(game.Name().empty());
  EXPECT_TRUE(game.ModuleNames().empty());
  EXPECT_EQ(game.Match(Modules({L"", L"X.EXE"})), 0);
}

TEST(GameDefinitionTest, MatchesAnyModuleWholeWithoutCase) {
  const CGameDefinition game = Game(L"Race", {L"RACE.EXE", L"ENGINE3D.DLL"}, 1);
  const struct { const char* what; GameModuleList modules; int expected; } cases[] = {
      {"executable in lower case", Modules({L"race.exe", L"kernel32.dll"}), 1},
      {"a library the game loads", Modules({L"HOST.EXE", L"ntdll.dll", L"Engine3D.dll"}), 1},
      {"full path", Modules({L"C:\\Games\\RACE.EXE"}), 0},
      {"without extension", Modules({L"RACE"}), 0},
      {"trailing blank", Modules({L"RACE.EXE "}), 0},
      {"prefix only", Modules({L"RACE.EX"}), 0},
      {"empty list", Modules({}), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(game.Match(c.modules), c.expected);
  }
  EXPECT_EQ(Game(L"No modules", {}, 1).Match(Modules({L"No modules"})), 0);
}

TEST(GameDefinitionTest, CopiesCarryFlagNameAndModules) {
  const CGameDefinition original = Game(L"Race", {L"M2", L"M1"}, 1);
  CGameDefinition copy(original);
  CGameDefinition assigned;
  assigned = original;
  for (CGameDefinition* game : {&copy, &assigned}) {
    EXPECT_EQ(game->IsUserDefined(), 1);
    EXPECT_EQ(game->Name(), L"Race");
    EXPECT_EQ(game->ModuleNames(), original.ModuleNames());
  }
  copy.ModuleNames().push_front(L"M0");
  copy.SetName(L"Other");
  EXPECT_EQ(original.ModuleNames().size(), 2u);
  EXPECT_EQ(original.Name(), L"Race");
  EXPECT_EQ(assigned.ModuleNames().front(), L"M2");
}

}  // namespace
